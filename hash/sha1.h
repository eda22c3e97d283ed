#pragma once
// SHA-1 (FIPS 180-4) of a byte string in memory. Only for reading files that
// older programs protected with it; new files use SHA-256.

#include "hash/result_codes.h"

#include <cstdint>

// Writes the 20-byte digest of length bytes at message. Result 0, or -101
// when digest is null or message is null with a non-zero length.
std::int32_t SHA1_BufferHash(const std::uint8_t* message, std::uint32_t length,
                             std::uint8_t* digest);
