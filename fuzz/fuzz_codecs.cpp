// The text codecs. The first input byte chooses the entry point, the rest is
// its input:
//   0-3: hex, Base32, Base64, Base64url decoding of the rest as a text;
//   4:   the filter that runs before Base32 and Base64 decoding;
//   5:   the rest as bytes, encoded by each codec and decoded back.
// Every output buffer is a heap block of exactly the largest size the
// decoder may write, so a write past it is reported; where the text is a
// canonical encoding, encoding the result must give the text back.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "codec/base32.h"
#include "codec/base64.h"
#include "codec/hex.h"
#include "codec/text_filter.h"

namespace {

using Decoder = std::int32_t (*)(const char*, std::uint8_t*);
using Encoder = std::int32_t (*)(const std::uint8_t*, std::uint32_t, char*);

void require(bool condition) {
    if (!condition)
        __builtin_trap();
}

std::unique_ptr<std::uint8_t[]> exact_bytes(std::size_t size) {
    return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size == 0 ? 1 : size]);
}

bool kept_by_filter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 34 && u <= 127;
}

std::string filtered(const std::string& text) {
    std::string out;
    for (char c : text)
        if (kept_by_filter(c))
            out.push_back(c);
    return out;
}

std::string encode(Encoder encoder, const std::uint8_t* bytes, std::size_t count,
                   std::size_t text_length) {
    std::unique_ptr<char[]> text(new char[text_length == 0 ? 1 : text_length]);
    require(encoder(bytes, static_cast<std::uint32_t>(count), text.get()) == 0);
    return std::string(text.get(), text_length);
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

void hex(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (is_hex_digit(c))
            digits.push_back(static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c));
    if (digits.size() % 2 != 0)
        digits.push_back('0');
    const std::size_t count = digits.size() / 2;
    const auto bytes = exact_bytes(count);
    require(HexaToChar(text.c_str(), bytes.get()) == 0);
    require(encode(CharToHexa, bytes.get(), count, 2 * count) == digits);
}

struct Group {
    Decoder decode;
    Encoder encode;
    const char* alphabet;
    std::size_t chars; // per group
    std::size_t bytes; // per group
};

constexpr char kBase32[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase64url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
const Group kGroups[] = {
    {Base32ToChar, CharToBase32, kBase32, 8, 5},
    {Base64ToChar, CharToBase64, kBase64, 4, 3},
    {Base64urlToChar, CharToBase64url, kBase64url, 4, 3},
};

void group_decode(const Group& g, const std::string& text) {
    const std::string clean = filtered(text);
    // Whole groups and a partial one never give more than this.
    const std::size_t most = clean.size() * g.bytes / g.chars;
    const auto bytes = exact_bytes(most);
    require(g.decode(text.c_str(), bytes.get()) == 0);
    const bool canonical =
        clean.size() % g.chars == 0 && clean.find_first_not_of(g.alphabet) == std::string::npos;
    if (canonical)
        require(encode(g.encode, bytes.get(), most, clean.size()) == clean);
}

void filter(const std::string& text) {
    std::unique_ptr<char[]> out(new char[text.size() + 1]);
    require(FormatBeforeConvert(text.c_str(), out.get()) == 0);
    require(filtered(text) == out.get());
    std::string in_place = text;
    require(FormatBeforeConvert(in_place.data(), in_place.data()) == 0);
    require(filtered(text) == in_place.c_str());
}

void round_trip(const std::uint8_t* data, std::size_t size) {
    const std::string as_hex = encode(CharToHexa, data, size, 2 * size);
    const auto back = exact_bytes(size);
    require(HexaToChar(as_hex.c_str(), back.get()) == 0);
    require(std::memcmp(back.get(), data, size) == 0);
    for (const Group& g : kGroups) {
        const std::string text =
            encode(g.encode, data, size, (size + g.bytes - 1) / g.bytes * g.chars);
        const auto decoded = exact_bytes(size);
        require(g.decode(text.c_str(), decoded.get()) == 0);
        require(std::memcmp(decoded.get(), data, size) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t selector = data[0] % 6;
    // The decoders read zero-terminated texts: a zero byte ends the input.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string as_c_text = text.c_str();
    switch (selector) {
    case 0:
        hex(as_c_text);
        break;
    case 1:
    case 2:
    case 3:
        group_decode(kGroups[selector - 1], as_c_text);
        break;
    case 4:
        filter(as_c_text);
        break;
    default:
        round_trip(data + 1, size - 1);
    }
    return 0;
}
