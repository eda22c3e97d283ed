#pragma once
// Hexadecimal text: upper-case digits when writing, both cases when reading.

#include "codec/result_codes.h"

#include <cstdint>

// Writes 2 * count upper-case digits, high half of each byte first, with no
// terminating zero. A count of 0 writes nothing. Result 0, or -1 when a
// pointer is null and count is not 0.
std::int32_t CharToHexa(const std::uint8_t* bytes, std::uint32_t count, char* text);

// Reads the zero-terminated text and writes one byte per pair of digits.
// Characters other than 0-9, A-F and a-f are skipped wherever they stand,
// so blanks or colons between or inside byte pairs change nothing. An odd
// last digit is written as the high half of one more byte (low half zero).
// The number of bytes written is not reported: it is the number of digits
// divided by two, rounded up. Result 0, or -1 when a pointer is null.
std::int32_t HexaToChar(const char* text, std::uint8_t* bytes);
