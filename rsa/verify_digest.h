#pragma once
// Verification of RSA signatures over a digest the caller computed:
// RSASSA-PKCS1-v1_5 (the DigestInfo of SHA-256, SHA-384 or SHA-512) and
// RSASSA-PSS with MGF1 of the same hash and a salt of the hash's length
// (RFC 8017 8.1.2, 8.2.2, 9.1.2, 9.2). Keys and signatures are big-endian
// byte strings as certificates hold them: the modulus and the exponent
// without leading zero bytes, the signature exactly as long as the modulus.

#include <cstdint>
#include <span>

// hash_bits: 256, 384 or 512; the digest is that hash's output. 0 when the
// signature is valid; kRsaVerifyFailed when it is not (a signature of
// another length than the modulus included); kRsaBadKeySize for a modulus
// whose byte length is not one the engine computes with or an exponent over
// 32 bytes; kRsaBadEncoding for another hash or a digest of the wrong length;
// kRsaOutOfRange for a signature not below the modulus.
std::int32_t VerifyPkcs1Digest_rsa(std::span<const std::uint8_t> modulus,
                                   std::span<const std::uint8_t> exponent, std::int32_t hash_bits,
                                   std::span<const std::uint8_t> digest,
                                   std::span<const std::uint8_t> signature);

std::int32_t VerifyPssDigest_rsa(std::span<const std::uint8_t> modulus,
                                 std::span<const std::uint8_t> exponent, std::int32_t hash_bits,
                                 std::span<const std::uint8_t> digest,
                                 std::span<const std::uint8_t> signature);
