#pragma once
// Base32 (RFC 4648 section 6) with "=" padding and the upper-case alphabet.

#include "codec/result_codes.h"

#include <cstdint>

// Writes 8 * ceil(count / 5) characters, no terminating zero; a count of 0
// writes nothing. Result 0, or -1 when a pointer is null and count is not 0.
std::int32_t CharToBase32(const std::uint8_t* bytes, std::uint32_t count, char* text);

// Decodes a zero-terminated text after dropping what FormatBeforeConvert
// drops. Only A-Z and 2-7 carry values; every other character (lower-case
// letters and "=" included) counts as zero bits. For a filtered length L
// that is a multiple of 8 the output is 5 * L / 8 bytes less 1, 2, 3 or 4
// for final groups with 1, 3, 4 or 6 "=" (judged from the last, second-,
// fourth- and fifth-to-last characters). Other lengths are read as unpadded
// text: whole groups give 5 bytes each and the r characters after them
// (trailing "=" not counted) give 5 * r / 8 bytes. Nothing is read past the
// text nor written past that length. Result 0; -1 when a pointer is null;
// -2 when the filtered copy cannot be allocated.
std::int32_t Base32ToChar(const char* text, std::uint8_t* bytes);
