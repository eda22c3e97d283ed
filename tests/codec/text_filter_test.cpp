// The filter applied before decoding: keeps bytes 34 to 127 and nothing else.

#include "codec/text_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Bytes 1 to 255 are fed in order. Everything up to 33, including space and the control bytes, and
// everything from 128 up is dropped, and a NUL follows the kept bytes at once.
TEST(FormatBeforeConvert, KeepsExactlyBytes34To127) {
    std::string all;
    for (int c = 1; c < 256; ++c) {
        all += static_cast<char>(c);
    }
    std::vector<char> out(all.size() + 1, 'x');
    ASSERT_EQ(FormatBeforeConvert(all.c_str(), out.data()), 0);
    std::string expected;
    for (int c = 34; c <= 127; ++c) {
        expected += static_cast<char>(c);
    }
    EXPECT_EQ(std::string(out.data()), expected);
    EXPECT_EQ(out[expected.size()], '\0');
}

TEST(FormatBeforeConvert, EmptyAndInPlace) {
    char out[1] = {'x'};
    ASSERT_EQ(FormatBeforeConvert("", out), 0);
    EXPECT_EQ(out[0], '\0');
    // Input and output may be the same buffer. Space, CR, LF and '!' (33) are all below 34, so
    // only the letters are left.
    char buf[] = " a b\r\n!c ";
    ASSERT_EQ(FormatBeforeConvert(buf, buf), 0);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(FormatBeforeConvert(nullptr, out), -1);
    EXPECT_EQ(FormatBeforeConvert("a", nullptr), -1);
}

} // namespace
