// The one UTF-8 decoder: every malformed form refused, characters counted,
// and nothing read past the text it is given.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "codec/utf8.h"

namespace {

struct Utf8Case {
    const char* label;
    std::string text;
    std::optional<std::size_t> characters; // nullopt: not UTF-8
};

TEST(Utf8, LengthsAndMalformedForms) {
    const Utf8Case cases[] = {
        {"empty", "", 0},
        {"ASCII", "plain", 5},
        {"two bytes", "Z\xC3\xBCrich", 6},
        {"three bytes", "\xE2\x82\xAC", 1},
        {"four bytes", "\xF0\x9F\x98\x80!", 2},
        {"highest", "\xF4\x8F\xBF\xBF", 1},
        {"NUL is a character", std::string("a\0b", 3), 3},
        {"stray continuation", "a\x80", std::nullopt},
        {"C0 lead", "\xC0\x80", std::nullopt},
        {"C1 lead", "\xC1\xBF", std::nullopt},
        {"overlong three", "\xE0\x9F\xBF", std::nullopt},
        {"overlong four", "\xF0\x8F\xBF\xBF", std::nullopt},
        {"surrogate", "\xED\xA0\x80", std::nullopt},
        {"above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
        {"F5 lead", "\xF5\x80\x80\x80", std::nullopt},
        {"cut short at the end", "ab\xE2\x82", std::nullopt},
        {"continuation missing", "\xC3(", std::nullopt},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(utf8_length(c.text), c.characters);
        EXPECT_EQ(is_utf8(c.text), c.characters.has_value());
    }
}

TEST(Utf8, NextStepsOneCharacterAndStaysInsideTheView) {
    const std::string bytes = "\xC3\xBC\xE2\x82\xAC";
    std::size_t pos = 0;
    char32_t point = 0;
    ASSERT_TRUE(utf8_next(bytes, &pos, &point));
    EXPECT_EQ(point, U'\u00FC');
    EXPECT_EQ(pos, 2u);
    ASSERT_TRUE(utf8_next(bytes, &pos, &point));
    EXPECT_EQ(point, U'\u20AC');
    EXPECT_EQ(pos, 5u);
    EXPECT_FALSE(utf8_next(bytes, &pos, &point));

    // The view ends inside a sequence whose other bytes follow in memory:
    // refused, and the position left where it was.
    for (std::size_t cut = 3; cut < 5; ++cut) {
        pos = 2;
        point = 0;
        EXPECT_FALSE(utf8_next(std::string_view(bytes.data(), cut), &pos, &point)) << cut;
        EXPECT_EQ(pos, 2u);
        EXPECT_EQ(point, 0u);
    }
}

} // namespace
