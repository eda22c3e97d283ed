#pragma once
// SHA-384 (FIPS 180-4) of a byte string in memory: the SHA-512 compression
// with its own initial values, truncated to 48 bytes.

#include "hash/result_codes.h"

#include <cstdint>

// Writes the 48-byte digest of length bytes at message. Result 0, or -101
// when digest is null or message is null with a non-zero length (a null
// message with length 0 is the empty string).
std::int32_t SHA384_BufferHash(const std::uint8_t* message, std::uint32_t length,
                               std::uint8_t* digest);
