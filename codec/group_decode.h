#pragma once
// The shared skeleton of the base32 and base64 decoders: filter the text,
// map characters through the alphabet, work out how many bytes the padding
// leaves, and unpack whole groups of characters into whole groups of bytes.

#include <cstddef>
#include <cstdint>

namespace certivane::codec_detail {

struct GroupAlphabet {
    const char* alphabet;    // 1 << bits characters
    std::size_t group_chars; // characters per group; group_chars * bits is a whole number of bytes
    std::size_t bits;        // bits each character carries
    // Bytes cut from a text of whole groups by its padding (length > 0).
    std::size_t (*padding_cut)(const char* text, std::size_t length);
};

// Decodes text into bytes; returns a codec result code.
std::int32_t decode_groups(const char* text, std::uint8_t* bytes, const GroupAlphabet& form);

} // namespace certivane::codec_detail
