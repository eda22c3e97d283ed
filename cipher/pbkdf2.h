#pragma once
// PBKDF2 (RFC 8018 5.2) with HMAC-SHA-256, or HMAC-SHA-1 for reading older
// files.

#include "cipher/kdf_limits.h"
#include "cipher/result_codes.h"
#include "hash/sha1_engine.h"
#include "hash/sha256_engine.h"

#include <cstdint>

// Derives key_length bytes into key from the password and salt (either may
// be empty, and then null) with the given iteration count; selector 256 for
// HMAC-SHA-256, 160 for HMAC-SHA-1. Result 0; -1608 for another selector;
// -1601 for a null pointer; -1606 for 0 iterations or more than
// kKdfMaxIterations; -1607 for key_length 0 or above kKdfMaxOutput. Nothing
// is written on failure.
std::int32_t PBKDF2_HMAC(std::int32_t selector, const std::uint8_t* password,
                         std::uint32_t password_length, const std::uint8_t* salt,
                         std::uint32_t salt_length, std::uint32_t iterations, std::uint8_t* key,
                         std::uint32_t key_length);

namespace certivane::cipher_detail {

// The same on a given compression, for tests that run every path; the
// arguments have been checked.
void pbkdf2_sha256(hash_detail::Sha256Compress compress, const std::uint8_t* password,
                   std::uint32_t password_length, const std::uint8_t* salt,
                   std::uint32_t salt_length, std::uint32_t iterations, std::uint8_t* key,
                   std::uint32_t key_length);
void pbkdf2_sha1(hash_detail::Sha1Compress compress, const std::uint8_t* password,
                 std::uint32_t password_length, const std::uint8_t* salt, std::uint32_t salt_length,
                 std::uint32_t iterations, std::uint8_t* key, std::uint32_t key_length);

} // namespace certivane::cipher_detail
