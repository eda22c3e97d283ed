#pragma once
// SHA-512 (FIPS 180-4) of a byte string in memory, and its single-block
// compression.

#include "hash/result_codes.h"

#include <cstdint>

// Writes the 64-byte digest of length bytes at message. Result 0, or -101
// when digest is null or message is null with a non-zero length (a null
// message with length 0 is the empty string). Every length up to 4 GiB - 1
// gets the standard digest.
std::int32_t SHA512_BufferHash(const std::uint8_t* message, std::uint32_t length,
                               std::uint8_t* digest);

// One compression: state (eight words H0..H7) absorbs the 128-byte block
// using the 80 round constants of Constants_sha512. Does nothing when a
// pointer is null.
void SHA512_BlockHash(const std::uint8_t* block, const std::uint64_t* constants,
                      std::uint64_t* state);
