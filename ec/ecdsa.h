#pragma once
// ECDSA (FIPS 186-4) over the NIST curves P-256 and P-384.
//
// Private keys are the scalar d as big-endian bytes of the curve's size
// (32 or 48), 1 <= d < n. Public keys are uncompressed SEC 1 points,
// 04 || X || Y (65 or 97 bytes). Signatures are the DER
// SEQUENCE { r INTEGER, s INTEGER } of X.509 and TLS, or raw r || s.
//
// Digests are the message's hash, computed by the caller. Signing takes
// SHA-256, SHA-384 or SHA-512 digests (32, 48 or 64 bytes): the nonce is
// derived deterministically from the key and the digest (RFC 6979) with
// HMAC over that same hash, so the same key and digest always give the same
// signature and no random source is needed. Verification takes a digest of
// any non-zero length. Longer digests than the order are cut to its bit
// length, as the standard says.
//
// Every routine returns 0 or a negative code of ec/result_codes.h and never
// throws. The private scalar, the nonce and everything computed from them
// are handled in constant time and wiped before returning.

#include "ec/result_codes.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace ec {

enum class Curve { p256, p384 };

// 32 or 48: the size of a private scalar, of r and s, of each coordinate;
// 0 for a value outside the enumeration.
std::size_t scalar_size(Curve curve);
// 65 or 97: the size of an uncompressed public point; 0 for an unknown curve.
std::size_t point_size(Curve curve);
// The longest DER signature of either curve (P-384: 2 + 2 * (2 + 49)).
inline constexpr std::size_t kMaxSignatureDer = 104;

// Verifies a DER signature of digest under public_point. 0 when valid;
// otherwise -1501 unknown curve, -1504 public_point is not 04||X||Y of the
// curve's size, -1505 a coordinate is not below p or the point is not on the
// curve, -1506 empty digest, -1507 signature not in strict DER (a length in
// long form, a non-minimal or negative INTEGER, bytes after the SEQUENCE or
// inside it after s), -1508 r or s not in [1, n-1], -1509 the signature does
// not match.
std::int32_t ecdsa_verify(Curve curve, std::span<const std::uint8_t> public_point,
                          std::span<const std::uint8_t> digest,
                          std::span<const std::uint8_t> signature_der);

// A fresh key pair: d drawn from the system's random source by rejection
// into [1, n-1], and its public point. private_scalar must hold exactly
// scalar_size bytes, public_point exactly point_size. 0; -1501; -1502 for
// buffers of other sizes; -12 when the random source fails; -1510 when it
// keeps giving numbers out of range (never seen with a working source).
// Nothing usable is left in the buffers on failure.
std::int32_t ecdsa_generate(Curve curve, std::span<std::uint8_t> private_scalar,
                            std::span<std::uint8_t> public_point);

// The public point of a private scalar. 0; -1501; -1502 when either buffer
// has the wrong size; -1503 when d is 0 or not below n.
std::int32_t ecdsa_public_from_private(Curve curve, std::span<const std::uint8_t> private_scalar,
                                       std::span<std::uint8_t> public_point);

// Checks a public point as ecdsa_verify does: 0, -1501, -1504 or -1505.
std::int32_t ecdsa_validate_public(Curve curve, std::span<const std::uint8_t> public_point);

// Signs a 32-, 48- or 64-byte digest with a deterministic nonce and writes
// the DER signature to the start of signature_der (kMaxSignatureDer bytes
// always suffice), its length to signature_length. 0; -1501; -1502 when
// private_scalar has the wrong size or the signature does not fit; -1503
// for d out of range; -1506 for a digest of another length.
std::int32_t ecdsa_sign(Curve curve, std::span<const std::uint8_t> private_scalar,
                        std::span<const std::uint8_t> digest, std::span<std::uint8_t> signature_der,
                        std::size_t& signature_length);

// The same signature as raw r || s, each scalar_size bytes big-endian;
// signature must hold exactly 2 * scalar_size bytes.
std::int32_t ecdsa_sign_raw(Curve curve, std::span<const std::uint8_t> private_scalar,
                            std::span<const std::uint8_t> digest,
                            std::span<std::uint8_t> signature);

} // namespace ec
