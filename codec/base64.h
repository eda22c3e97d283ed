#pragma once
// Base64 and Base64url (RFC 4648 sections 4 and 5), both with "=" padding.

#include "codec/result_codes.h"

#include <cstdint>

// Write 4 * ceil(count / 3) characters, no terminating zero; a count of 0
// writes nothing. Result 0, or -1 when a pointer is null and count is not 0.
std::int32_t CharToBase64(const std::uint8_t* bytes, std::uint32_t count, char* text);
std::int32_t CharToBase64url(const std::uint8_t* bytes, std::uint32_t count, char* text);

// Decode a zero-terminated text after dropping what FormatBeforeConvert
// drops. Characters outside the alphabet, "=" included, count as zero bits.
// For a filtered length L that is a multiple of 4 the output is 3 * L / 4
// bytes, less one for a final "=" and one more for a "=" before it. Other
// lengths are read as unpadded text: whole groups give 3 bytes each and the
// r characters after them (trailing "=" not counted) give 6 * r / 8 bytes.
// Nothing is read past the text nor written past that length. Result 0;
// -1 when a pointer is null; -2 when the filtered copy cannot be allocated.
std::int32_t Base64ToChar(const char* text, std::uint8_t* bytes);
std::int32_t Base64urlToChar(const char* text, std::uint8_t* bytes);
