/*
 * Decodes UTF-8 one character at a time. utf8_next checks and decodes a single sequence.
 * utf8_length runs it from the start to the end of the text and fails on the first malformed
 * sequence, and is_utf8 asks only whether that count exists.
 */
#include "codec/utf8.h"

#include <cstdint>

bool utf8_next(std::string_view text, std::size_t* pos, char32_t* point) {
    const std::size_t at = *pos;
    if (at >= text.size())
        return false;
    const auto lead = static_cast<std::uint8_t>(text[at]);
    std::size_t extra = 0;
    char32_t value = 0, least = 0;
    if (lead < 0x80) {
        *point = lead;
        *pos = at + 1;
        return true;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, value = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, value = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, value = lead & 0x07u, least = 0x10000;
    } else {
        return false;
    }
    // The lead byte and its extra continuation bytes must all remain: with three bytes left, a
    // four-byte lead fails here before any read.
    if (text.size() - at <= extra)
        return false;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<std::uint8_t>(text[at + k]);
        if ((next & 0xC0u) != 0x80u)
            return false;
        // Each continuation byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
        value = (value << 6) | (next & 0x3Fu);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    *point = value;
    *pos = at + extra + 1;
    return true;
}

bool is_utf8(std::string_view text) {
    return utf8_length(text).has_value();
}

std::optional<std::size_t> utf8_length(std::string_view text) {
    std::size_t pos = 0, count = 0;
    char32_t point = 0;
    while (pos < text.size()) {
        if (!utf8_next(text, &pos, &point))
            return std::nullopt;
        ++count;
    }
    return count;
}
