#pragma once
// The clean-up applied to every text before Base32 or Base64 decoding.

#include "codec/result_codes.h"

#include <cstdint>

// Copies the zero-terminated text to output, keeping only the bytes 34 to
// 127 (blanks, control characters, "!" and bytes of 128 and above are
// dropped), and ends the copy with a zero byte. output must hold the text's
// length + 1 bytes; it may be the text itself. Result 0, or -1 when either
// pointer is null.
std::int32_t FormatBeforeConvert(const char* text, char* output);
