#pragma once
// OCSP messages (RFC 6960) as a responder writes them, and the request a
// client sends: BasicOCSPResponse signed by the CA's key or a delegated
// responder's, and the error responses that carry no signature.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "der/revocation_reason.h"
#include "der/sig_algs.h"
#include "keys/private_key.h"

enum class ocsp_cert_status : std::uint8_t { good, revoked, unknown };

struct ocsp_single_answer {
    std::span<const std::uint8_t> cert_id; // the whole CertID as the request had it
    ocsp_cert_status status = ocsp_cert_status::unknown;
    std::int64_t revoked_at = 0;
    std::optional<der::RevocationReason> reason;
    std::int64_t this_update = 0;
    std::int64_t next_update = 0; // 0: none (fresher information is always there)
};

struct ocsp_response_parts {
    x509::SigAlg algorithm = x509::SigAlg::rsa_pkcs1_sha256;
    // ResponderID byKey: the SHA-1 of the signer's subjectPublicKey bytes.
    std::span<const std::uint8_t> responder_key_hash;
    std::int64_t produced_at = 0;
    std::span<const ocsp_single_answer> answers;
    // The request's nonce extnValue content, echoed; empty for none.
    std::span<const std::uint8_t> nonce;
    // The delegated responder's certificate (whole DER), empty when the CA signs.
    std::span<const std::uint8_t> signer_certificate;
};

// The DER OCSPResponse, successful, with its BasicOCSPResponse. 0,
// kSignSchemeUnknown, kCrlBadInput or the key's signing code.
std::int32_t build_ocsp_response(const ocsp_response_parts& parts, const keys::PrivateKey& key,
                                 std::vector<std::uint8_t>* out);

// An OCSPResponse without responseBytes: malformedRequest (1),
// internalError (2), tryLater (3), unauthorized (6).
std::vector<std::uint8_t> ocsp_error_response(std::uint8_t status);

// A CertID from its parts: SHA-1 (hash_oid) or SHA-256, the issuer's name
// and key hashes, and the serial's INTEGER content.
std::vector<std::uint8_t> build_cert_id(std::span<const std::uint8_t> hash_oid,
                                        std::span<const std::uint8_t> name_hash,
                                        std::span<const std::uint8_t> key_hash,
                                        std::span<const std::uint8_t> serial);

// An unsigned OCSPRequest for the CertIDs, with a nonce extension around
// the nonce bytes when they are given.
std::vector<std::uint8_t> build_ocsp_request(std::span<const std::vector<std::uint8_t>> cert_ids,
                                             std::span<const std::uint8_t> nonce);
