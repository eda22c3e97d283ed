// Hexadecimal: upper-case writing, and reading that skips non-digits and
// keeps an odd last digit as a high half.

#include "codec/hex.h"
#include "codec_test_util.h"

#include <gtest/gtest.h>

#include <random>

using namespace codec_test;

namespace {

TEST(Hex, WritesUpperCaseHighHalfFirst) {
    const std::vector<std::uint8_t> in = {0x00, 0x0A, 0xFF};
    std::vector<char> out(6);
    ASSERT_EQ(CharToHexa(in.data(), 3, out.data()), 0);
    EXPECT_EQ(text(out), "000AFF");
}

// A zero count with a null input still returns 0, and the two 'x' sentinels show that nothing at
// all is written to the output.
TEST(Hex, ZeroCountWritesNothing) {
    char out[2] = {'x', 'x'};
    EXPECT_EQ(CharToHexa(nullptr, 0, out), 0);
    EXPECT_EQ(std::string(out, 2), "xx");
}

// The four texts differ only in case and in the characters around the digits (colons, spaces,
// tabs, newlines, dashes, dots), and all decode to the same five bytes.
TEST(Hex, ReadingSkipsNonDigitsAnywhere) {
    const char* texts[] = {"deadBEEF01", "de:ad:be:ef:01", "d e a d b e e f 0 1",
                           " DE\tAD\nBE-EF.01 "};
    for (const char* t : texts) {
        // The four extra 0xEE bytes after the five expected ones show that reading writes one byte
        // per digit pair and nothing past the last one.
        std::vector<std::uint8_t> out(5 + 4, 0xEE);
        ASSERT_EQ(HexaToChar(t, out.data()), 0);
        EXPECT_EQ(out,
                  (std::vector<std::uint8_t>{0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0xEE, 0xEE, 0xEE, 0xEE}))
            << t;
    }
}

// Digits pair up across skipped characters: in "12 3" the 1 and 2 give 0x12, and the lone 3 is
// stored as the high half, giving 0x30.
TEST(Hex, OddLastDigitBecomesAHighHalf) {
    std::vector<std::uint8_t> out(4, 0xEE);
    ASSERT_EQ(HexaToChar("12 3", out.data()), 0);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0x12, 0x30, 0xEE, 0xEE}));
    ASSERT_EQ(HexaToChar("zz", out.data()), 0); // no digit: nothing written
    EXPECT_EQ(out[0], 0x12);
}

// Lengths 0 to 99 with a fixed seed are tried. The 0xEE at back[n] shows that decoding 2 * n
// digits writes exactly n bytes.
TEST(Hex, RandomRoundTrips) {
    std::mt19937 rng(3);
    for (std::size_t n = 0; n < 100; ++n) {
        std::vector<std::uint8_t> in(n);
        for (auto& b : in) {
            b = static_cast<std::uint8_t>(rng());
        }
        std::vector<char> encoded(2 * n);
        ASSERT_EQ(CharToHexa(ptr(in), size32(in), encoded.data()), 0);
        // The reader takes no length, so it finds the end of the text by a terminator, which the 2
        // * n encoded characters do not include.
        encoded.push_back('\0');
        std::vector<std::uint8_t> back(n + 1, 0xEE);
        ASSERT_EQ(HexaToChar(encoded.data(), back.data()), 0);
        EXPECT_EQ(back[n], 0xEE);
        back.pop_back();
        ASSERT_EQ(back, in);
    }
}

// Each null pointer gives -1. For the writer this is shown with a count of 1, since a zero count
// with a null input returned 0 above.
TEST(Hex, NullPointers) {
    std::uint8_t out[1];
    char t[2];
    EXPECT_EQ(HexaToChar(nullptr, out), -1);
    EXPECT_EQ(HexaToChar("00", nullptr), -1);
    EXPECT_EQ(CharToHexa(out, 1, nullptr), -1);
    EXPECT_EQ(CharToHexa(nullptr, 1, t), -1);
}

} // namespace
