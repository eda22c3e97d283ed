#pragma once
// HMAC (FIPS 198-1, RFC 2104) with SHA-256, SHA-384 or SHA-512, and its check;
// HMAC with SHA-1 for the integrity checks of files written by older programs.

#include "hash/result_codes.h"

#include <cstdint>

// Writes the untruncated tag (selector / 8 bytes: 32, 48 or 64) to tag.
// Result 0; -104 for a selector other than 256, 384 or 512; -101 when tag is
// null or key or message is null with a non-zero length. Keys longer than
// the block (64 bytes for SHA-256, 128 for the others) are hashed first;
// empty keys and messages are valid.
std::int32_t SHA2_HMAC(const std::uint8_t* message, std::uint32_t message_length,
                       const std::uint8_t* key, std::uint32_t key_length, std::int32_t selector,
                       std::uint8_t* tag);

// Computes the HMAC and compares it with the selector / 8 bytes at
// expected_tag, in time independent of where they differ. Result 0 when
// equal, -106 when not, -101 when expected_tag is null, or SHA2_HMAC's code.
std::int32_t SHA2_VerifyHMAC(const std::uint8_t* message, std::uint32_t message_length,
                             const std::uint8_t* key, std::uint32_t key_length,
                             std::int32_t selector, const std::uint8_t* expected_tag);

// HMAC-SHA-1: writes the 20-byte tag. Result 0, or -101 when tag is null or
// key or message is null with a non-zero length.
std::int32_t SHA1_HMAC(const std::uint8_t* message, std::uint32_t message_length,
                       const std::uint8_t* key, std::uint32_t key_length, std::uint8_t* tag);
