// Packing 16-bit values into byte pairs, high byte first and (NaCl) low
// byte first.

#include "codec/u16_pack.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(U16Pack, BothByteOrders) {
    const std::uint8_t in[4] = {0x12, 0x34, 0x56, 0x78};
    std::uint16_t values[2] = {};
    ASSERT_EQ(CharToUnsignedShort(in, 4, values), 0);
    EXPECT_EQ(values[0], 0x1234);
    EXPECT_EQ(values[1], 0x5678);
    std::uint8_t back[4] = {};
    ASSERT_EQ(UnsignedShortToChar(values, 2, back), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(back, back + 4), std::vector<std::uint8_t>(in, in + 4));

    ASSERT_EQ(CharToUnsignedShort_NaCl(in, 4, values), 0);
    EXPECT_EQ(values[0], 0x3412);
    EXPECT_EQ(values[1], 0x7856);
    ASSERT_EQ(UnsignedShortToChar_NaCl(values, 2, back), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(back, back + 4), std::vector<std::uint8_t>(in, in + 4));
}

// An odd count leaves the last byte unread and writes count / 2 values; the
// input is heap-allocated at its exact size so a sanitizer sees any overrun.
TEST(U16Pack, OddCountIgnoresTheLastByte) {
    for (bool nacl : {false, true}) {
        auto* in = new std::uint8_t[3]{0xAB, 0xCD, 0xEF};
        std::uint16_t values[2] = {0x1111, 0x1111};
        ASSERT_EQ(
            nacl ? CharToUnsignedShort_NaCl(in, 3, values) : CharToUnsignedShort(in, 3, values), 0);
        EXPECT_EQ(values[0], nacl ? 0xCDAB : 0xABCD);
        EXPECT_EQ(values[1], 0x1111);
        delete[] in;
    }
}

TEST(U16Pack, ZeroCountsAndNullPointers) {
    std::uint16_t v[1] = {7};
    std::uint8_t b[2] = {9, 9};
    EXPECT_EQ(CharToUnsignedShort(b, 1, v), 0);
    EXPECT_EQ(v[0], 7);
    EXPECT_EQ(UnsignedShortToChar(v, 0, nullptr), 0);
    EXPECT_EQ(UnsignedShortToChar(nullptr, 1, b), -1);
    EXPECT_EQ(CharToUnsignedShort(nullptr, 2, v), -1);
    EXPECT_EQ(UnsignedShortToChar_NaCl(v, 1, nullptr), -1);
    EXPECT_EQ(CharToUnsignedShort_NaCl(b, 2, nullptr), -1);
}

} // namespace
