#include "codec/base64.h"

#include "codec/filtered_text.h"

#include <cstddef>

namespace {

using certivane::codec_detail::FilteredText;
using certivane::codec_detail::trailing_pads;

constexpr char base64_alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char base64url_alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::int32_t encode(const std::uint8_t* bytes, std::uint32_t count, char* text,
                    const char* alphabet) {
    if (count == 0) {
        return CODEC_OK;
    }
    if (bytes == nullptr || text == nullptr) {
        return CODEC_ERR_NULL_POINTER;
    }
    std::size_t in = 0;
    std::size_t out = 0;
    while (in < count) {
        const std::size_t take = count - in < 3 ? count - in : 3;
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            group = (group << 8) | (i < take ? bytes[in + i] : 0U);
        }
        // take bytes fill take + 1 characters; the rest of the four are "=".
        for (std::size_t i = 0; i < 4; ++i) {
            text[out + i] = i <= take ? alphabet[(group >> (18 - 6 * i)) & 0x3F] : '=';
        }
        in += take;
        out += 4;
    }
    return CODEC_OK;
}

std::int32_t decode(const char* text, std::uint8_t* bytes, const char* alphabet) {
    if (text == nullptr || bytes == nullptr) {
        return CODEC_ERR_NULL_POINTER;
    }
    const FilteredText filtered(text);
    if (!filtered.allocated()) {
        return CODEC_ERR_NO_MEMORY;
    }
    const char* s = filtered.data();
    const std::size_t length = filtered.length();
    if (length == 0) {
        return CODEC_OK;
    }

    std::uint8_t value[256] = {};
    for (std::uint8_t i = 0; i < 64; ++i) {
        value[static_cast<unsigned char>(alphabet[i])] = i;
    }

    const std::size_t whole = length / 4;
    std::size_t used = length; // characters that carry bits
    std::size_t output = 3 * whole;
    if (length % 4 == 0) {
        output -= trailing_pads(s, length, 2);
    } else {
        const std::size_t tail = length % 4;
        const std::size_t tail_chars = tail - trailing_pads(s, length, tail);
        used = 4 * whole + tail_chars;
        output += 6 * tail_chars / 8;
    }

    std::size_t written = 0;
    for (std::size_t at = 0; at < used && written < output; at += 4) {
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::size_t k = at + i;
            group = (group << 6) | (k < used ? value[static_cast<unsigned char>(s[k])] : 0U);
        }
        for (std::size_t i = 0; i < 3 && written < output; ++i) {
            bytes[written++] = static_cast<std::uint8_t>(group >> (16 - 8 * i));
        }
    }
    return CODEC_OK;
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
