// Base64 and Base64url: RFC 4648 vectors, the URL alphabet, the filter
// before decoding, unpadded tails and random round trips.

#include "codec/base64.h"
#include "codec_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace codec_test;

namespace {

struct Vector {
    const char* plain;
    const char* encoded;
};

const Vector rfc4648[] = {{"", ""},
                          {"f", "Zg=="},
                          {"fo", "Zm8="},
                          {"foo", "Zm9v"},
                          {"foob", "Zm9vYg=="},
                          {"fooba", "Zm9vYmE="},
                          {"foobar", "Zm9vYmFy"}};

std::string encode64(const std::vector<std::uint8_t>& in, bool url) {
    std::vector<char> out(4 * ((in.size() + 2) / 3));
    const std::int32_t rc = url ? CharToBase64url(ptr(in), size32(in), out.data())
                                : CharToBase64(ptr(in), size32(in), out.data());
    EXPECT_EQ(rc, 0);
    return text(out);
}

// Decodes into a buffer larger than needed, marked, and returns the bytes
// up to the last one written (the marker value is not a decoded byte in
// these tests).
std::string decode64(const std::string& in, std::size_t expected_length, bool url) {
    std::vector<std::uint8_t> out(expected_length + 8, 0xEE);
    const std::int32_t rc =
        url ? Base64urlToChar(in.c_str(), out.data()) : Base64ToChar(in.c_str(), out.data());
    EXPECT_EQ(rc, 0);
    for (std::size_t i = expected_length; i < out.size(); ++i) {
        EXPECT_EQ(out[i], 0xEE) << "wrote past the output at " << i << " for \"" << in << "\"";
    }
    return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(expected_length)};
}

TEST(Base64, Rfc4648Vectors) {
    for (const Vector& v : rfc4648) {
        EXPECT_EQ(encode64(bytes(v.plain), false), v.encoded);
        EXPECT_EQ(encode64(bytes(v.plain), true), v.encoded);
        EXPECT_EQ(decode64(v.encoded, std::strlen(v.plain), false), v.plain);
        EXPECT_EQ(decode64(v.encoded, std::strlen(v.plain), true), v.plain);
    }
}

TEST(Base64, UrlAlphabetDiffersOnlyIn62And63) {
    const std::vector<std::uint8_t> in = {0xFB, 0xEF, 0xBE, 0xFF, 0xFF}; // values 62, 62, ..., 63
    EXPECT_EQ(encode64(in, false), "++++//8=");
    EXPECT_EQ(encode64(in, true), "----__8=");
    const std::string raw(in.begin(), in.end());
    EXPECT_EQ(decode64("----__8=", 5, true), raw);
    EXPECT_EQ(decode64("++++//8=", 5, false), raw);
    // Each decoder reads the other's two characters as zero bits.
    EXPECT_EQ(decode64("----__8=", 5, false), std::string("\0\0\0\0\x0f", 5));
}

TEST(Base64, FilterDropsBlanksControlsAndBang) {
    EXPECT_EQ(decode64(" Zm9v\r\nYm!!Fy\t \x01", 6, false), "foobar");
    EXPECT_EQ(decode64("Z m 9 v Y g = =\n", 4, false), "foob");
    EXPECT_EQ(decode64("\xc3\xa9Zm8=\xff", 2, false), "fo");
}

TEST(Base64, EmptyAfterFilteringWritesNothing) {
    for (const char* in : {"", " \n\t!", "\x80\x90"}) {
        EXPECT_EQ(decode64(in, 0, false), "");
    }
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(CharToBase64(nullptr, 0, out), 0);
    EXPECT_EQ(CharToBase64url(reinterpret_cast<const std::uint8_t*>("a"), 0, out), 0);
    EXPECT_EQ(std::string(out, 4), "xxxx");
}

// Lengths that are not whole groups are read as unpadded Base64.
TEST(Base64, UnpaddedTails) {
    EXPECT_EQ(decode64("Zm9vYg", 4, false), "foob");
    EXPECT_EQ(decode64("Zm9vYmE", 5, false), "fooba");
    EXPECT_EQ(decode64("Zm9vY", 3, false), "foo");    // a lone character carries no whole byte
    EXPECT_EQ(decode64("Zm9vYg=", 4, false), "foob"); // incomplete padding
    EXPECT_EQ(decode64("Zg", 1, true), "f");
}

// Padding inside the text is no end: it decodes as zero bits.
TEST(Base64, PaddingInsideDecodesAsZeroBits) {
    EXPECT_EQ(decode64("Zg==Zg==", 4, false), std::string("f\0\0f", 4));
}

TEST(Base64, RandomRoundTrips) {
    std::mt19937 rng(42);
    for (std::size_t n = 0; n < 200; ++n) {
        std::vector<std::uint8_t> in(n);
        for (auto& b : in) {
            b = static_cast<std::uint8_t>(rng());
        }
        for (bool url : {false, true}) {
            const std::string encoded = encode64(in, url);
            ASSERT_EQ(encoded.size(), 4 * ((n + 2) / 3));
            ASSERT_EQ(decode64(encoded, n, url), std::string(in.begin(), in.end()))
                << "length " << n;
        }
    }
}

TEST(Base64, NullPointers) {
    std::uint8_t out[4];
    char text_out[8];
    EXPECT_EQ(Base64ToChar(nullptr, out), -1);
    EXPECT_EQ(Base64urlToChar("Zg==", nullptr), -1);
    EXPECT_EQ(CharToBase64(nullptr, 1, text_out), -1);
    EXPECT_EQ(CharToBase64url(out, 1, nullptr), -1);
}

} // namespace
