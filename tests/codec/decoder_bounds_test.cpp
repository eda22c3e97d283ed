// Decoders on texts of every length, valid or not: input and output are heap
// blocks of exactly the size the contract allows (the input's terminating
// zero, the documented output length), so any read or write past them shows
// up under the sanitizer build; a trailing marker catches writes otherwise.

#include "codec/base32.h"
#include "codec/base64.h"
#include "codec/hex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Decoder = std::function<std::int32_t(const char*, std::uint8_t*)>;

// What FormatBeforeConvert keeps of a text.
std::string filtered(const std::string& raw) {
    std::string s;
    for (char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 34 && u <= 127) {
            s += c;
        }
    }
    return s;
}

// A group code as RFC 4648 writes it: `group` characters of `bits` bits
// each for `group * bits / 8` bytes, and `marks` the characters, counted from
// the end of a whole-group text, at which the decoder looks for padding.
struct GroupCode {
    std::size_t group;
    std::size_t bits;
    std::vector<std::size_t> marks;
};

const GroupCode kBase64{4, 6, {1, 2}};
const GroupCode kBase32{8, 5, {1, 2, 4, 5}};

// Characters that carry the bits of n bytes in an unpadded encoding.
std::size_t data_chars(const GroupCode& code, std::size_t n) {
    std::size_t chars = 0;
    while (chars * code.bits < n * 8) {
        ++chars;
    }
    return chars;
}

// The output length for a text, found by trying every byte count the last
// group could hold and asking what its encoding would look like, rather
// than by restating the decoder's table of padding cuts. A whole-group text
// holds the fewest bytes whose encoding has "=" at every marked position
// where the text has one; a partial group holds the most bytes whose
// unpadded encoding fits in its characters before any trailing "=".
std::size_t reference_length(const std::string& raw, const GroupCode& code) {
    const std::string s = filtered(raw);
    const std::size_t per_group = code.group * code.bits / 8;
    const std::size_t whole = s.size() / code.group;
    std::size_t tail = s.size() % code.group;
    if (s.empty()) {
        return 0;
    }
    if (tail != 0) {
        while (tail > 0 && s[whole * code.group + tail - 1] == '=') {
            --tail;
        }
        std::size_t n = 0;
        while (data_chars(code, n + 1) <= tail) {
            ++n;
        }
        return per_group * whole + n;
    }
    for (std::size_t n = 1; n <= per_group; ++n) {
        const std::size_t pads = code.group - data_chars(code, n);
        bool fits = true;
        for (std::size_t mark : code.marks) {
            if (mark <= pads && s[s.size() - mark] != '=') {
                fits = false;
            }
        }
        if (fits) {
            return per_group * (whole - 1) + n;
        }
    }
    return per_group * whole; // unreachable: a full group has no padding
}

void check_bounds(const Decoder& decode, const std::string& raw, std::size_t length) {
    auto in = std::make_unique<char[]>(raw.size() + 1);
    std::memcpy(in.get(), raw.c_str(), raw.size() + 1);
    auto exact = std::make_unique<std::uint8_t[]>(length);
    ASSERT_EQ(decode(in.get(), exact.get()), 0);
    auto marked = std::make_unique<std::uint8_t[]>(length + 16);
    std::memset(marked.get(), 0xEE, length + 16);
    ASSERT_EQ(decode(in.get(), marked.get()), 0);
    for (std::size_t i = length; i < length + 16; ++i) {
        ASSERT_EQ(marked[i], 0xEE)
            << "wrote byte " << i << " of " << length << " for \"" << raw << "\"";
    }
    EXPECT_EQ(std::memcmp(exact.get(), marked.get(), length), 0);
}

std::string random_text(std::mt19937& rng, std::size_t n, const std::string& chars) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += chars[rng() % chars.size()];
    }
    return s;
}

const std::string noise = "=== \n!\x01\x80\xff";

// Every mix of "=" and a data character over the last 1 to `group`
// characters, after no whole group and after one: random texts rarely end
// in the padding shapes that decide the length.
std::vector<std::string> padding_shapes(std::size_t group) {
    std::vector<std::string> shapes;
    for (const std::string& prefix : {std::string(), std::string(group, 'Q')}) {
        for (std::size_t n = 1; n <= group; ++n) {
            for (std::size_t mask = 0; mask < (std::size_t{1} << n); ++mask) {
                std::string s = prefix;
                for (std::size_t i = 0; i < n; ++i) {
                    s += (mask >> i & 1u) != 0 ? '=' : 'Q';
                }
                shapes.push_back(s);
            }
        }
    }
    return shapes;
}

TEST(DecoderBounds, Base64AndBase64urlOnEveryLength) {
    std::mt19937 rng(11);
    const std::string chars =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/-_" + noise;
    for (std::size_t n = 0; n <= 80; ++n) {
        for (int trial = 0; trial < 8; ++trial) {
            std::string raw = random_text(rng, n, chars);
            if (trial == 0) {
                raw = std::string(n, '='); // all padding
            }
            const std::size_t length = reference_length(raw, kBase64);
            check_bounds(Base64ToChar, raw, length);
            check_bounds(Base64urlToChar, raw, length);
        }
    }
    for (const std::string& raw : padding_shapes(4)) {
        const std::size_t length = reference_length(raw, kBase64);
        check_bounds(Base64ToChar, raw, length);
        check_bounds(Base64urlToChar, raw, length);
    }
}

TEST(DecoderBounds, Base32OnEveryLength) {
    std::mt19937 rng(13);
    const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567ab" + noise;
    for (std::size_t n = 0; n <= 80; ++n) {
        for (int trial = 0; trial < 8; ++trial) {
            std::string raw = random_text(rng, n, chars);
            if (trial == 0) {
                raw = std::string(n, '=');
            }
            check_bounds(Base32ToChar, raw, reference_length(raw, kBase32));
        }
    }
    for (const std::string& raw : padding_shapes(8)) {
        check_bounds(Base32ToChar, raw, reference_length(raw, kBase32));
    }
}

TEST(DecoderBounds, HexOnEveryLength) {
    std::mt19937 rng(17);
    const std::string chars = "0123456789abcdefABCDEF:g \n\x80";
    for (std::size_t n = 0; n <= 80; ++n) {
        const std::string raw = random_text(rng, n, chars);
        std::size_t digits = 0;
        for (char c : raw) {
            digits += std::isxdigit(static_cast<unsigned char>(c)) != 0 ? 1 : 0;
        }
        check_bounds(HexaToChar, raw, (digits + 1) / 2);
    }
}

} // namespace
