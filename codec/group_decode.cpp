/*
 * Decodes one filtered text for either Base32 or Base64: it builds a value table from the
 * alphabet, works out how many bytes the padding or a short tail leaves, then unpacks each group
 * of characters into bytes without writing past that count.
 */
#include "codec/group_decode.h"

#include "codec/filtered_text.h"
#include "codec/result_codes.h"

namespace certivane::codec_detail {

std::int32_t decode_groups(const char* text, std::uint8_t* bytes, const GroupAlphabet& form) {
    if (text == nullptr || bytes == nullptr) {
        return kCodecNullPointer;
    }
    const FilteredText filtered(text);
    if (!filtered.allocated()) {
        return kCodecNoMemory;
    }
    const char* s = filtered.data();
    const std::size_t length = filtered.length();
    if (length == 0) {
        return kCodecOk;
    }

    const std::size_t symbols = std::size_t{1} << form.bits;
    // Characters absent from the alphabet keep the value 0, which is why "=" and foreign
    // characters count as zero bits.
    std::uint8_t value[256] = {};
    for (std::size_t i = 0; i < symbols; ++i) {
        value[static_cast<unsigned char>(form.alphabet[i])] = static_cast<std::uint8_t>(i);
    }

    const std::size_t group_chars = form.group_chars;
    const std::size_t group_bits = group_chars * form.bits;
    const std::size_t group_bytes = group_bits / 8;
    const std::size_t whole = length / group_chars;
    std::size_t used = length; // characters that carry bits
    std::size_t output = group_bytes * whole;
    // Example for Base64: "TWE" has length 3, so whole is 0, tail 3 with no "=", and output
    // becomes 6 * 3 / 8 = 2 bytes. "TQ==" is whole, so output is 3 less padding_cut's 2.
    if (length % group_chars == 0) {
        output -= form.padding_cut(s, length);
    } else {
        const std::size_t tail = length % group_chars;
        const std::size_t tail_chars = tail - trailing_pads(s, length, tail);
        used = group_chars * whole + tail_chars;
        output += form.bits * tail_chars / 8;
    }

    std::size_t written = 0;
    // Stopping on written < output keeps padding and the tail's spare bits from producing extra
    // bytes.
    for (std::size_t at = 0; at < used && written < output; at += group_chars) {
        std::uint64_t group = 0;
        for (std::size_t i = 0; i < group_chars; ++i) {
            const std::size_t k = at + i;
            group =
                (group << form.bits) | (k < used ? value[static_cast<unsigned char>(s[k])] : 0U);
        }
        for (std::size_t i = 0; i < group_bytes && written < output; ++i) {
            // Bytes are taken from the top of the group: for Base32, group_bits 40 gives shifts
            // 32, 24, 16, 8, 0.
            bytes[written++] = static_cast<std::uint8_t>(group >> (group_bits - 8 - 8 * i));
        }
    }
    return kCodecOk;
}

} // namespace certivane::codec_detail
