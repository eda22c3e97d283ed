#pragma once
// The one signature verification of certificates and requests: an
// algorithm of the table, the signed bytes, the signature and the signer's
// public key. Weak hashes (MD5, SHA-1) are never verified.

#include <cstdint>
#include <span>

#include "der/sig_algs.h"
#include "x509/read/cert_record.h"

namespace x509 {

// key's spans point into key_bytes (the record the key was read from).
// 0 when the signature is valid; kVerifyAlgorithmNotSupported for an
// algorithm the verifier does not check; kVerifyKeyMismatch for a key of
// another kind than the algorithm needs; kVerifyKeyNotSupported for a key
// size or curve it does not compute with; kVerifySignatureMismatch for a
// signature that does not match; or the hash's code.
std::int32_t verify_signature(SigAlg algorithm, std::span<const std::uint8_t> signed_bytes,
                              std::span<const std::uint8_t> signature, const PublicKey& key,
                              std::span<const std::uint8_t> key_bytes);

// The certificate's signature under the issuer record's key.
std::int32_t verify_certificate_signature(const Certificate& cert, const Certificate& issuer);

// The request's signature under its own key.
std::int32_t verify_request_signature(const Request& request);

} // namespace x509
