#pragma once
// Packing 16-bit values into byte pairs and back, in either byte order.

#include "codec/result_codes.h"

#include <cstdint>

// Writes 2 * n bytes, each value most significant byte first. Result 0, or
// -1 when a pointer is null and n is not 0.
std::int32_t UnsignedShortToChar(const std::uint16_t* values, std::uint32_t n, std::uint8_t* bytes);

// Writes count / 2 values, each from a byte pair read most significant byte
// first. An odd last byte is ignored (never read). Result 0, or -1 when a
// pointer is null and count is above 1.
std::int32_t CharToUnsignedShort(const std::uint8_t* bytes, std::uint32_t count,
                                 std::uint16_t* values);

// As above with the least significant byte first: the values' own memory
// order on little-endian processors.
std::int32_t UnsignedShortToChar_NaCl(const std::uint16_t* values, std::uint32_t n,
                                      std::uint8_t* bytes);
std::int32_t CharToUnsignedShort_NaCl(const std::uint8_t* bytes, std::uint32_t count,
                                      std::uint16_t* values);
