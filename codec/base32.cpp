/*
 * Encodes bytes as padded upper-case Base32, five bytes to eight characters, and decodes through
 * the shared decode_groups with this alphabet, 5 bits per character, groups of 8 and padding_cut.
 */
#include "codec/base32.h"

#include "codec/group_decode.h"

#include <cstddef>

namespace {

using certivane::codec_detail::decode_groups;

constexpr char base32_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Bytes cut from a whole-group text by its padding.
std::size_t padding_cut(const char* s, std::size_t length) {
    // Called only with a length that is a non-zero multiple of 8, so indexes down to length - 5
    // stay in range. Example: "MY======" has "=" at the last, second-, fourth- and fifth-to-last
    // places, giving 4, so the group yields 5 - 4 = 1 byte.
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
        return kCodecOk;
    }
    if (bytes == nullptr || text == nullptr) {
        return kCodecNullPointer;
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
            // The shift 35 - 5 * i takes the i-th 5-bit field from the top of the 40-bit group.
            text[out + i] = i < chars ? base32_alphabet[(group >> (35 - 5 * i)) & 0x1F] : '=';
        }
        in += take;
        out += 8;
    }
    return kCodecOk;
}

std::int32_t Base32ToChar(const char* text, std::uint8_t* bytes) {
    return decode_groups(text, bytes, {base32_alphabet, 8, 5, padding_cut});
}
