// Base32: RFC 4648 vectors, the padding rules, the upper-case-only alphabet,
// unpadded tails and random round trips.

#include "codec/base32.h"
#include "codec_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace codec_test;

namespace {

// One RFC 4648 test pair: the plain text and its padded Base32 form.
struct Vector {
    const char* plain;
    const char* encoded;
};

const Vector rfc4648[] = {{"", ""},
                          {"f", "MY======"},
                          {"fo", "MZXQ===="},
                          {"foo", "MZXW6==="},
                          {"foob", "MZXW6YQ="},
                          {"fooba", "MZXW6YTB"},
                          {"foobar", "MZXW6YTBOI======"}};

// Output room is 8 characters for each started 5-byte group. For example, 6 bytes gives (6+4)/5 =
// 2 groups, so 16 characters, as in "MZXW6YTBOI======". The whole buffer is returned, so the
// encoder must fill every slot.
std::string encode32(const std::vector<std::uint8_t>& in) {
    std::vector<char> out(8 * ((in.size() + 4) / 5));
    EXPECT_EQ(CharToBase32(ptr(in), size32(in), out.data()), 0);
    return text(out);
}

// Fills 8 bytes past the expected length with 0xEE. Any of them changed means the decoder wrote
// too far. Only the first expected_length bytes are returned.
std::string decode32(const std::string& in, std::size_t expected_length) {
    std::vector<std::uint8_t> out(expected_length + 8, 0xEE);
    EXPECT_EQ(Base32ToChar(in.c_str(), out.data()), 0);
    for (std::size_t i = expected_length; i < out.size(); ++i) {
        EXPECT_EQ(out[i], 0xEE) << "wrote past the output at " << i << " for \"" << in << "\"";
    }
    return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(expected_length)};
}

TEST(Base32, Rfc4648Vectors) {
    for (const Vector& v : rfc4648) {
        EXPECT_EQ(encode32(bytes(v.plain)), v.encoded);
        EXPECT_EQ(decode32(v.encoded, std::strlen(v.plain)), v.plain);
    }
}

TEST(Base32, FilterDropsBlanksAndLineBreaks) {
    EXPECT_EQ(decode32(" MZXW\n6YTB\r\n OI== ====!", 6), "foobar");
}

// Lower-case letters are no alphabet characters: they decode as zero bits.
TEST(Base32, LowerCaseIsNotTheSameText) {
    EXPECT_NE(decode32("mzxw6ytb", 5), "fooba");
    // Every character here is outside the upper-case alphabet, so all 40 bits are zero, giving
    // five zero bytes.
    EXPECT_EQ(decode32("mzxwqytb", 5), std::string(5, '\0'));
}

TEST(Base32, UnpaddedTails) {
    EXPECT_EQ(decode32("MZXW6YTBOI", 6), "foobar");
    EXPECT_EQ(decode32("MZXW6YQ", 4), "foob");
    EXPECT_EQ(decode32("MZXW6YTBO", 5), "fooba"); // one character carries no whole byte
    EXPECT_EQ(decode32("MZXW6YTBOI===", 6), "foobar");
}

TEST(Base32, EmptyAndZeroCount) {
    EXPECT_EQ(decode32(" \n", 0), "");
    char out[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    // A zero count writes nothing and returns 0. A null text or a null output buffer returns -1.
    EXPECT_EQ(CharToBase32(nullptr, 0, out), 0);
    EXPECT_EQ(std::string(out, 8), "xxxxxxxx");
    std::uint8_t bytes_out[1];
    EXPECT_EQ(Base32ToChar(nullptr, bytes_out), -1);
    EXPECT_EQ(CharToBase32(bytes_out, 1, nullptr), -1);
}

TEST(Base32, RandomRoundTrips) {
    // A fixed seed keeps the inputs the same from run to run. Lengths 0 to 199 cover every
    // remainder modulo 5 many times over.
    std::mt19937 rng(5);
    for (std::size_t n = 0; n < 200; ++n) {
        std::vector<std::uint8_t> in(n);
        for (auto& b : in) {
            b = static_cast<std::uint8_t>(rng());
        }
        const std::string encoded = encode32(in);
        ASSERT_EQ(encoded.size(), 8 * ((n + 4) / 5));
        ASSERT_EQ(decode32(encoded, n), std::string(in.begin(), in.end())) << "length " << n;
    }
}

} // namespace
