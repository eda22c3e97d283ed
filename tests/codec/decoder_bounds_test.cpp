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

namespace {

using Decoder = std::function<std::int32_t(const char*, std::uint8_t*)>;

// The output length that the contract gives for a text, computed from the
// text after the filter.
std::size_t documented_length(const std::string& raw, std::size_t group, std::size_t bits) {
    std::string s;
    for (char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 34 && u <= 127) {
            s += c;
        }
    }
    const std::size_t l = s.size();
    const std::size_t per_group = group * bits / 8;
    if (l == 0) {
        return 0;
    }
    if (l % group != 0) {
        std::size_t tail = l % group;
        while (tail > 0 && s[l - (l % group) + tail - 1] == '=') {
            --tail;
        }
        return per_group * (l / group) + tail * bits / 8;
    }
    std::size_t cut = 0;
    if (group == 4) {
        cut = s[l - 1] == '=' ? (s[l - 2] == '=' ? 2 : 1) : 0;
    } else if (s[l - 1] == '=') {
        cut = s[l - 2] != '=' ? 1 : s[l - 4] != '=' ? 2 : s[l - 5] != '=' ? 3 : 4;
    }
    return per_group * (l / group) - cut;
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
            const std::size_t length = documented_length(raw, 4, 6);
            check_bounds(Base64ToChar, raw, length);
            check_bounds(Base64urlToChar, raw, length);
        }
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
            check_bounds(Base32ToChar, raw, documented_length(raw, 8, 5));
        }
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
