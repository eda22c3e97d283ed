#pragma once
// SHA-256 (FIPS 180-4) of a byte string in memory, and its single-block
// compression.

#include "hash/result_codes.h"

#include <cstdint>

// Writes the 32-byte digest of length bytes at message. Result 0, or -101
// when digest is null or message is null with a non-zero length (a null
// message with length 0 is the empty string). Every length up to 4 GiB - 1
// gets the standard digest.
std::int32_t SHA256_BufferHash(const std::uint8_t* message, std::uint32_t length,
                               std::uint8_t* digest);

// One compression: state (eight words H0..H7) absorbs the 64-byte block
// using the 64 round constants of Constants_sha2. Does nothing when a
// pointer is null.
void SHA256_BlockHash(const std::uint8_t* block, const std::uint32_t* constants,
                      std::uint32_t* state);
