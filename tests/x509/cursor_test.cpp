// The cursor routines: length stepping, byte copies and comparisons.

#include <gtest/gtest.h>

#include <vector>

#include "der/der_element.h"
#include "x509/read/cert_cursor.h"

namespace {

// The view borrows the vector's buffer without copying it, so the vector must outlive every use of
// the view; each test keeps its bytes alive for the whole call.
CertView view_of(const std::vector<std::uint8_t>& bytes) {
    return CertView{bytes.data(), bytes.size()};
}

} // namespace

// The start is the index of the first length byte: {0x82, 0x01, 0x0A} gives 0x010A = 266 and moves
// the cursor past all three bytes to 4. One or two length bytes are read, while 0x80, three length
// bytes or 0xFF return the byte itself with the cursor left in place; a start past the end, as
// {0x05} from 3, returns 0 with the cursor set to the size.
TEST(PosUpdate, LengthForms) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint64_t start;
        std::uint64_t length;
        std::uint64_t cursor;
    };
    const Case cases[] = {
        {{0x05, 0x02}, 0, 5, 2},
        {{0x00, 0x30}, 0, 0, 2},
        {{0x7F, 0x30}, 0, 127, 2},
        {{0x81, 0x80, 0x30}, 0, 128, 3},
        {{0x82, 0x01, 0x0A, 0x30}, 0, 266, 4},
        {{0x30, 0x82, 0xFF, 0xFF, 0x02}, 1, 65535, 5},
        {{0x80, 0x00}, 0, 0x80, 0}, // indefinite: the byte itself, no step
        {{0x83, 0x01, 0x00, 0x00}, 0, 0x83, 0},
        {{0xFF}, 0, 0xFF, 0},
        // Length bytes that run past the end: nothing read, cursor at the end.
        {{0x30, 0x82, 0x01}, 1, 0, 3},
        {{0x81}, 0, 0, 1},
        {{0x05}, 3, 0, 1},
    };
    for (const Case& c : cases) {
        std::uint64_t cursor = c.start;
        // The first byte is streamed so a failing case can be told apart.
        EXPECT_EQ(pos_update(view_of(c.bytes), &cursor), c.length) << int(c.bytes[0]);
        EXPECT_EQ(cursor, c.cursor) << int(c.bytes[0]);
    }
}

// The routine answers 1 when the first n bytes match and 0 when any differs, so a count of 0
// always matches and a count of 2 ignores the differing third byte.
TEST(Mystrcmp, OneMeansEqual) {
    const std::uint8_t a[] = {1, 2, 3};
    const std::uint8_t b[] = {1, 2, 3};
    const std::uint8_t c[] = {1, 2, 4};
    EXPECT_EQ(mystrcmp(a, b, 3), 1);
    EXPECT_EQ(mystrcmp(a, c, 3), 0);
    EXPECT_EQ(mystrcmp(a, c, 2), 1);
    EXPECT_EQ(mystrcmp(a, c, 0), 1);
}

// Reading copy_pos(out, view, count, start): from 1, two bytes fit and out[2] stays 9. From 2 a
// count of 4 finds only two bytes, copies them, zero-fills the other two and returns 2. From 99
// nothing is copied, out[0] becomes 0 and 0 is returned.
TEST(CopyPos, CopiesOnlyBytesInside) {
    const std::vector<std::uint8_t> bytes = {10, 11, 12, 13};
    std::uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(copy_pos(out, view_of(bytes), 2, 1), 2u);
    EXPECT_EQ(out[0], 11);
    EXPECT_EQ(out[1], 12);
    EXPECT_EQ(out[2], 9);
    EXPECT_EQ(copy_pos(out, view_of(bytes), 4, 2), 2u);
    EXPECT_EQ(out[0], 12);
    EXPECT_EQ(out[1], 13);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(copy_pos(out, view_of(bytes), 1, 99), 0u);
    EXPECT_EQ(out[0], 0);
}

// der_element_at reads only the header: content is the offset where the content starts and length
// its size, up to four length bytes. der_fits then checks the content against the view, so {0x30,
// 0x82, 0x01, 0x00, 0x00} reads as 256 bytes at offset 4 yet does not fit. Five length bytes, the
// indefinite form, cut length bytes, a lone tag and an empty view are all refused.
TEST(DerElement, HeadersAndBounds) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        bool ok;
        std::uint64_t content;
        std::uint64_t length;
        bool fits;
    };
    const Case cases[] = {
        {{0x02, 0x01, 0x05}, true, 2, 1, true},
        {{0x04, 0x81, 0x01, 0xAA}, true, 3, 1, true},
        {{0x30, 0x84, 0x00, 0x00, 0x00, 0x01, 0x00}, true, 6, 1, true},
        {{0x30, 0x82, 0x01, 0x00, 0x00}, true, 4, 256, false}, // truncated content
        {{0x30, 0x85, 0, 0, 0, 0, 1, 0}, false, 0, 0, false},  // five length bytes
        {{0x30, 0x80, 0x00, 0x00}, false, 0, 0, false},        // indefinite
        {{0x30, 0x82, 0x01}, false, 0, 0, false},              // length bytes cut
        {{0x30}, false, 0, 0, false},
        {{}, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        DerElement element;
        const CertView view{c.bytes.data(), c.bytes.size()};
        ASSERT_EQ(der_element_at(view, 0, &element), c.ok) << c.bytes.size();
        // After a refusal the element's fields are not checked.
        if (!c.ok)
            continue;
        EXPECT_EQ(element.content, c.content);
        EXPECT_EQ(element.length, c.length);
        EXPECT_EQ(der_fits(view, element), c.fits);
    }
}
