#pragma once
// The key derivation of PKCS#12 (RFC 7292 appendix B) and the integrity
// check it serves: HMAC over the bundle's contents with a key derived from
// the password (purpose 3). Purposes 1 and 2 give the key and IV of the
// PKCS#12-specific encryption schemes of older bundles.

#include "cipher/kdf_limits.h"
#include "cipher/result_codes.h"
#include "hash/sha256_engine.h"

#include <cstdint>

inline constexpr std::int32_t kPkcs12Key = 1;
inline constexpr std::int32_t kPkcs12Iv = 2;
inline constexpr std::int32_t kPkcs12MacKey = 3;

// The password as PKCS#12 hashes it: a BMPString (UTF-16, big-endian)
// followed by two zero bytes; characters beyond the Basic Multilingual Plane
// become surrogate pairs, as other programs write them. An empty password is
// just the two zero bytes. Writes 2 * (UTF-16 units + 1) bytes to out and
// their number to *out_length. Result 0; -1601 for a null pointer (utf8 may
// be null when length is 0); -1610 when the text is not well-formed UTF-8
// (overlong forms, surrogates and values above U+10FFFF included); -1604 when
// out is too small. Nothing is written on failure.
std::int32_t PKCS12_PasswordFromUtf8(const std::uint8_t* utf8, std::uint32_t length,
                                     std::uint8_t* out, std::uint32_t capacity,
                                     std::uint32_t* out_length);

// Derives out_length bytes for the purpose (1, 2 or 3) from the password in
// the form above and the salt; selector 256 for SHA-256, 160 for SHA-1.
// Result 0; -1608 for another selector; -1609 for another purpose; -1601
// for a null pointer (password and salt may be null when empty); -1612 when
// the password or salt is longer than kKdfMaxInput; -1606 for 0 iterations
// or more than kKdfMaxIterations; -1607 for out_length 0 or above
// kKdfMaxOutput. Nothing is written on failure.
std::int32_t PKCS12_DeriveKey(std::int32_t selector, std::int32_t purpose,
                              const std::uint8_t* password, std::uint32_t password_length,
                              const std::uint8_t* salt, std::uint32_t salt_length,
                              std::uint32_t iterations, std::uint8_t* out,
                              std::uint32_t out_length);

// The PKCS#12 MAC of data: HMAC with the selector's hash, keyed with the
// digest-sized purpose-3 key. Writes selector / 8 bytes to mac. Results as
// PKCS12_DeriveKey; data may be null when data_length is 0.
std::int32_t PKCS12_Mac(std::int32_t selector, const std::uint8_t* password,
                        std::uint32_t password_length, const std::uint8_t* salt,
                        std::uint32_t salt_length, std::uint32_t iterations,
                        const std::uint8_t* data, std::uint32_t data_length, std::uint8_t* mac);

// Computes the MAC and compares it with the expected bytes in time that does
// not depend on where they differ. Result 0 when equal; -1611 when they
// differ or expected_length is not the digest size; otherwise PKCS12_Mac's
// codes, or -1601 when expected is null.
std::int32_t PKCS12_VerifyMac(std::int32_t selector, const std::uint8_t* password,
                              std::uint32_t password_length, const std::uint8_t* salt,
                              std::uint32_t salt_length, std::uint32_t iterations,
                              const std::uint8_t* data, std::uint32_t data_length,
                              const std::uint8_t* expected, std::uint32_t expected_length);

namespace certivane::cipher_detail {

// PKCS12_DeriveKey with SHA-256 on a given compression, for tests that run
// every path; the arguments have been checked.
void pkcs12_derive_sha256(hash_detail::Sha256Compress compress, std::int32_t purpose,
                          const std::uint8_t* password, std::uint32_t password_length,
                          const std::uint8_t* salt, std::uint32_t salt_length,
                          std::uint32_t iterations, std::uint8_t* out, std::uint32_t out_length);

} // namespace certivane::cipher_detail
