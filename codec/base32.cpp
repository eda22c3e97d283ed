#include "codec/base32.h"

#include "codec/filtered_text.h"

#include <cstddef>

namespace {

using certivane::codec_detail::FilteredText;
using certivane::codec_detail::trailing_pads;

constexpr char base32_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Bytes cut from a whole-group text by its padding.
std::size_t padding_cut(const char* s, std::size_t length) {
    if (s[length - 1] != '=') {
        return 0;
    }
    if (s[length - 2] != '=') {
        return 1;
    }
    if (s[length - 4] != '=') {
        return 2;
    }
    if (s[length - 5] != '=') {
        return 3;
    }
    return 4;
}

} // namespace

std::int32_t CharToBase32(const std::uint8_t* bytes, std::uint32_t count, char* text) {
    if (count == 0) {
        return CODEC_OK;
    }
    if (bytes == nullptr || text == nullptr) {
        return CODEC_ERR_NULL_POINTER;
    }
    std::size_t in = 0;
    std::size_t out = 0;
    while (in < count) {
        const std::size_t take = count - in < 5 ? count - in : 5;
        std::uint64_t group = 0;
        for (std::size_t i = 0; i < 5; ++i) {
            group = (group << 8) | (i < take ? bytes[in + i] : 0U);
        }
        // take bytes are 8 * take bits: that many 5-bit characters, rounded up.
        const std::size_t chars = (8 * take + 4) / 5;
        for (std::size_t i = 0; i < 8; ++i) {
            text[out + i] = i < chars ? base32_alphabet[(group >> (35 - 5 * i)) & 0x1F] : '=';
        }
        in += take;
        out += 8;
    }
    return CODEC_OK;
}

std::int32_t Base32ToChar(const char* text, std::uint8_t* bytes) {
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
    for (std::uint8_t i = 0; i < 32; ++i) {
        value[static_cast<unsigned char>(base32_alphabet[i])] = i;
    }

    const std::size_t whole = length / 8;
    std::size_t used = length; // characters that carry bits
    std::size_t output = 5 * whole;
    if (length % 8 == 0) {
        output -= padding_cut(s, length);
    } else {
        const std::size_t tail = length % 8;
        const std::size_t tail_chars = tail - trailing_pads(s, length, tail);
        used = 8 * whole + tail_chars;
        output += 5 * tail_chars / 8;
    }

    std::size_t written = 0;
    for (std::size_t at = 0; at < used && written < output; at += 8) {
        std::uint64_t group = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            const std::size_t k = at + i;
            group = (group << 5) | (k < used ? value[static_cast<unsigned char>(s[k])] : 0U);
        }
        for (std::size_t i = 0; i < 5 && written < output; ++i) {
            bytes[written++] = static_cast<std::uint8_t>(group >> (32 - 8 * i));
        }
    }
    return CODEC_OK;
}
