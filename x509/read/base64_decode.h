#pragma once
// Base64 decoding of a PEM body.

#include <cstdint>

// Decodes at most count characters of text (standard alphabet). Decoding ends
// quietly at the first "=" or at any character outside the alphabet. Returns
// a malloc'd buffer (free it with free) holding the bytes and one extra zero
// byte that is not counted, or null when memory runs out; the count of bytes
// goes through out_length unless it is null.
std::uint8_t* base64_decode(const char* text, std::uint64_t count, std::uint64_t* out_length);

// Name kept for compatibility (see the README).
inline std::uint8_t* b64_decode_ex(const char* text, std::uint64_t count,
                                   std::uint64_t* out_length) {
    return base64_decode(text, count, out_length);
}
