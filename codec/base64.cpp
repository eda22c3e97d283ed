/*
 * Encodes bytes as padded Base64 or Base64url, three bytes to four characters, and decodes both
 * through decode_groups with 6 bits per character and groups of 4. The public functions differ
 * only in the alphabet they pass.
 */
#include "codec/base64.h"

#include "codec/filtered_text.h"
#include "codec/group_decode.h"

#include <cstddef>

namespace {

using certivane::codec_detail::decode_groups;
using certivane::codec_detail::trailing_pads;

constexpr char base64_alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char base64url_alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::int32_t encode(const std::uint8_t* bytes, std::uint32_t count, char* text,
                    const char* alphabet) {
    if (count == 0) {
        return kCodecOk;
    }
    if (bytes == nullptr || text == nullptr) {
        return kCodecNullPointer;
    }
    std::size_t in = 0;
    std::size_t out = 0;
    while (in < count) {
        // The last group may hold one or two bytes; missing bytes enter the 24-bit group as zeros.
        const std::size_t take = count - in < 3 ? count - in : 3;
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            group = (group << 8) | (i < take ? bytes[in + i] : 0U);
        }
        // take bytes fill take + 1 characters; the rest of the four are "=".
        for (std::size_t i = 0; i < 4; ++i) {
            // Example: one byte 0x4D gives group 0x4D0000, whose fields at shifts 18 and 12 are 19
            // and 16, "TQ", followed by "==".
            text[out + i] = i <= take ? alphabet[(group >> (18 - 6 * i)) & 0x3F] : '=';
        }
        in += take;
        out += 4;
    }
    return kCodecOk;
}

// A whole-group text cuts one byte per "=" in its last two characters.
std::size_t padding_cut(const char* s, std::size_t length) {
    // At most two "=" are counted, so "TQ==" cuts 2 of its 3 bytes and leaves 1.
    return trailing_pads(s, length, 2);
}

std::int32_t decode(const char* text, std::uint8_t* bytes, const char* alphabet) {
    // The same path serves both alphabets; only the table of character values changes.
    return decode_groups(text, bytes, {alphabet, 4, 6, padding_cut});
}

} // namespace

std::int32_t CharToBase64(const std::uint8_t* bytes, std::uint32_t count, char* text) {
    return encode(bytes, count, text, base64_alphabet);
}

std::int32_t CharToBase64url(const std::uint8_t* bytes, std::uint32_t count, char* text) {
    return encode(bytes, count, text, base64url_alphabet);
}

std::int32_t Base64ToChar(const char* text, std::uint8_t* bytes) {
    return decode(text, bytes, base64_alphabet);
}

std::int32_t Base64urlToChar(const char* text, std::uint8_t* bytes) {
    return decode(text, bytes, base64url_alphabet);
}
