// Byte orders and the deliberate gaps of the conversions, and the random
// source's contract.

#include <array>
#include <vector>

#include "bignum/convert.h"
#include "bignum/random.h"
#include "support.h"

namespace {

using namespace bntest;

// Packs bytes four to a limb, little-endian. The limb holding the last bytes gets zero high bytes,
// limbs past the bytes are untouched, and the length and flag are kept. The 16-bit twin packs two
// bytes to a limb.
TEST(Convert, BytesIntoLimbsLittleEndian) {
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    intbase32 x;
    Init_intbase32(&x, 4);
    x.limb[1] = 0xFFFFFFFF; // overwritten: the partial limb's missing bytes are zero
    x.limb[2] = 0xABCD;     // beyond the bytes: untouched
    x.negative = 1;
    ChartoIntbase32(bytes, &x, 5);
    EXPECT_EQ(x.limb[0], 0x04030201u);
    EXPECT_EQ(x.limb[1], 0x00000005u);
    EXPECT_EQ(x.limb[2], 0xABCDu);
    EXPECT_EQ(x.length, 4u);
    EXPECT_EQ(x.negative, 1);

    intbase16 y;
    Init_intbase16(&y, 3);
    ChartoIntbase16(bytes, &y, 5);
    EXPECT_EQ(y.limb[0], 0x0201u);
    EXPECT_EQ(y.limb[1], 0x0403u);
    EXPECT_EQ(y.limb[2], 0x0005u);
}

TEST(Convert, LimbsToBytesSkipHighBytesAboveTheValue) {
    struct Row {
        std::uint32_t limb;
        // Each entry is the expected buffer byte for this position; the -1 mark is explained on
        // this line's trailing comment.
        std::array<int, 4> bytes; // -1: left as the buffer had it
    };
    const Row rows[] = {
        {0x00000001, {1, -1, -1, -1}},
        {0x00000100, {0, 1, -1, -1}},
        {0x00010000, {0, 0, 1, -1}},
        {0x01000000, {0, 0, 0, 1}},
        {0x000000FF, {0xFF, -1, -1, -1}},
        {0x00000000, {0, -1, -1, -1}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Row& r : rows) {
        intbase32 a;
        Init_intbase32(&a, 1);
        a.limb[0] = r.limb;
        std::uint8_t buf[4];
        // 0xEE marks every byte the routine does not write.
        std::memset(buf, 0xEE, sizeof(buf));
        Intbase32tochar(a, buf);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(buf[i], r.bytes[i] < 0 ? 0xEE : r.bytes[i])
                << std::hex << r.limb << " byte " << i;
    }
    intbase32 two;
    Init_intbase32(&two, 2);
    two.limb[0] = 1;
    two.limb[1] = 0x100;
    // This buffer is zeroed, so bytes the routine skips read as zero here.
    std::uint8_t buf[8] = {0};
    Intbase32tochar(two, buf);
    const std::uint8_t want[8] = {1, 0, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(0, std::memcmp(buf, want, 8));

    intbase16 t;
    Init_intbase16(&t, 2);
    t.limb[0] = 0x7F;
    t.limb[1] = 0x1FF;
    std::uint8_t b16[4];
    std::memset(b16, 0xEE, sizeof(b16));
    Intbase16tochar(t, b16);
    // In the 16-bit case each limb writes its high byte only when it is non-zero: 0x7F leaves byte
    // 1 as the buffer had it, while 0x1FF writes 0xFF and 0x01.
    const std::uint8_t want16[4] = {0x7F, 0xEE, 0xFF, 0x01};
    EXPECT_EQ(0, std::memcmp(b16, want16, 4));
}

TEST(Convert, DigitsIntoLimbsRaiseTheLength) {
    intbase8 e;
    Init_intbase8(&e, 9);
    for (int i = 0; i < 9; ++i)
        e.digit[i] = static_cast<std::uint16_t>(0x110 + i); // low 8 bits count
    intbase32 x;
    Init_intbase32(&x, 0);
    x.negative = 1;
    // Uses the low 8 bits of each digit, four digits to a limb, little-endian. Nine digits fill
    // ceil(9 / 4) = 3 limbs, and the flag is kept.
    Intbase8toIntbase32(e, &x);
    EXPECT_EQ(x.length, 3u);
    EXPECT_EQ(x.limb[0], 0x13121110u);
    EXPECT_EQ(x.limb[1], 0x17161514u);
    EXPECT_EQ(x.limb[2], 0x18u);
    EXPECT_EQ(x.negative, 1);

    // An output length of 5, above the 3 needed, is kept, and limb 4 is left as it was.
    Init_intbase32(&x, 5);
    x.limb[4] = 77;
    Intbase8toIntbase32(e, &x);
    EXPECT_EQ(x.length, 5u);
    EXPECT_EQ(x.limb[4], 77u);

    intbase16 y;
    Init_intbase16(&y, 0);
    // Two digits to a limb: nine digits give 5 limbs, the last holding only 0x18.
    Intbase8toIntbase16(e, &y);
    EXPECT_EQ(y.length, 5u);
    EXPECT_EQ(y.limb[0], 0x1110u);
    EXPECT_EQ(y.limb[4], 0x18u);
}

TEST(Convert, LimbsIntoDigitsAndTheOneDigitTrim) {
    intbase32 a;
    Init_intbase32(&a, 2);
    a.limb[0] = 0x04030201;
    a.limb[1] = 0x00070605;
    struct Row {
        std::uint32_t entry_length;
        std::uint32_t length;
    };
    // Raised to 8 (no trim); kept at 8, 9 or 12 with the top digit zero: one digit dropped.
    for (const Row r : {Row{1, 8}, Row{8, 7}, Row{9, 8}, Row{12, 11}, Row{0, 8}}) {
        intbase8 e;
        Init_intbase8(&e, r.entry_length);
        for (auto& d : e.digit)
            d = 0x55;
        Intbase32toIntbase8(a, &e);
        EXPECT_EQ(e.length, r.length) << "entry length " << r.entry_length;
        EXPECT_EQ(e.digit[0], 1);
        EXPECT_EQ(e.digit[6], 7);
        EXPECT_EQ(e.digit[7], 0);
        // Digits are written up to the larger of the entry length and 8. Those from 8 up are zero,
        // and the next digit keeps its 0x55.
        const std::uint32_t written = std::max(r.entry_length, 8u);
        EXPECT_EQ(e.digit[written], 0x55) << "entry length " << r.entry_length;
        if (written > 8) {
            EXPECT_EQ(e.digit[written - 1], 0) << "entry length " << r.entry_length;
        }
    }
    intbase32 full;
    Init_intbase32(&full, 1);
    full.limb[0] = 0x80000000;
    intbase8 e;
    Init_intbase8(&e, 4);
    Intbase32toIntbase8(full, &e);
    EXPECT_EQ(e.length, 4u); // top digit non-zero: no trim

    intbase16 b;
    Init_intbase16(&b, 2);
    b.limb[0] = 0x0201;
    b.limb[1] = 0x0003;
    Init_intbase8(&e, 4);
    // Two 16-bit limbs give four digits with a zero top digit. An entry length of 4 is kept and
    // then trimmed to 3, while an entry length of 1 is raised to 4 with no trim.
    Intbase16toIntbase8(b, &e);
    EXPECT_EQ(e.length, 3u);
    EXPECT_EQ(e.digit[2], 3);
    Init_intbase8(&e, 1);
    Intbase16toIntbase8(b, &e);
    EXPECT_EQ(e.length, 4u);
}

TEST(Convert, RoundTripThroughDigitsAndBytes) {
    Gen g(20);
    for (int t = 0; t < 200; ++t) {
        SCOPED_TRACE(seed_note() + " case " + std::to_string(t));
        intbase32 a = g.number<intbase32>(intbase32::capacity, false, false);
        // back starts from Init with flag 0, and the conversions give the value no other sign, so
        // a must have flag 0 for same() to hold.
        a.negative = 0;
        intbase8 e;
        Init_intbase8(&e, 0);
        Intbase32toIntbase8(a, &e);
        intbase32 back;
        Init_intbase32(&back, 0);
        Intbase8toIntbase32(e, &back);
        // Compares values only, since the digit path's trim may change the stored length.
        EXPECT_EQ(mag(back), mag(a));

        // A zeroed buffer covers the top limb's high bytes that the writer may skip, so reading 4
        // * a.length bytes sees zeros there.
        std::vector<std::uint8_t> bytes(4 * intbase32::capacity, 0);
        Intbase32tochar(a, bytes.data());
        Init_intbase32(&back, a.length);
        ChartoIntbase32(bytes.data(), &back, 4 * a.length);
        EXPECT_TRUE(same(back, a));
    }
}

TEST(Convert, SmallIntegersIntoDigitsAndLimbs) {
    intbase8 e;
    Init_intbase8(&e, 4);
    for (auto& d : e.digit)
        d = 0xAA;
    // Zero bytes of the integer are skipped: 0x00010080 writes digits 0 and 2 and leaves 0xAA in
    // digits 1 and 3. A value of 0 writes nothing and keeps length 4.
    Formatint32_intbase8(&e, 0x00010080);
    EXPECT_EQ(e.digit[0], 0x80);
    EXPECT_EQ(e.digit[1], 0xAA);
    EXPECT_EQ(e.digit[2], 0x01);
    EXPECT_EQ(e.digit[3], 0xAA);
    Formatint32_intbase8(&e, 0x12345678);
    EXPECT_EQ(e.digit[0], 0x78);
    EXPECT_EQ(e.digit[1], 0x56);
    EXPECT_EQ(e.digit[2], 0x34);
    EXPECT_EQ(e.digit[3], 0x12);
    for (auto& d : e.digit)
        d = 0xAA;
    Formatint32_intbase8(&e, 0);
    EXPECT_EQ(e.digit[0], 0xAA);
    EXPECT_EQ(e.length, 4u);

    intbase32 x;
    Init_intbase32(&x, 2);
    // The magnitude 0x1_00000002 splits into limbs 2 and 1, with flag 1.
    Formatint64_intbase32(&x, -0x100000002LL);
    EXPECT_EQ(x.limb[0], 2u);
    EXPECT_EQ(x.limb[1], 1u);
    EXPECT_EQ(x.negative, 1);
    x.limb[1] = 9;
    Formatint64_intbase32(&x, 5); // high half zero: limb 1 left alone
    EXPECT_EQ(x.limb[0], 5u);
    EXPECT_EQ(x.limb[1], 9u);
    Init_intbase32(&x, 0);
    // A zero writes limb 0 and leaves the length at 0.
    Formatint64_intbase32(&x, 0);
    EXPECT_EQ(x.limb[0], 0u);
    EXPECT_EQ(x.length, 0u);

    intbase16 y;
    Init_intbase16(&y, 2);
    // The 16-bit twin splits the magnitude 0x12345 into 0x2345 and 0x1, with flag 1.
    Formatint32_intbase16(&y, -0x12345);
    EXPECT_EQ(y.limb[0], 0x2345u);
    EXPECT_EQ(y.limb[1], 0x1u);
    EXPECT_EQ(y.negative, 1);
    Init_intbase16(&y, 2);
    Formatint32_intbase16(&y, 0xFFFF);
    EXPECT_EQ(y.limb[1], 0u);
}

TEST(Random, BuffersAreFilledAndNegativeCountsRefused) {
    std::vector<std::uint8_t> buf(4096, 0);
    // A return code of 0 means success. Among 4096 random bytes about 4096 / 256 = 16 zeros are
    // expected, so 64 allows wide slack.
    ASSERT_EQ(RandomBuffer(static_cast<std::int32_t>(buf.size()), buf.data()), 0);
    int zeros = 0;
    for (const auto b : buf)
        zeros += b == 0;
    EXPECT_LT(zeros, 64); // about 16 expected
    EXPECT_EQ(RandomBuffer(0, nullptr), 0);
    std::uint8_t guard[4] = {1, 2, 3, 4};
    // A negative count returns -12 and writes nothing. The unsigned twin returns the same code as
    // 0xFFFFFFF4.
    EXPECT_EQ(RandomBuffer(-1, guard), -12);
    EXPECT_EQ(guard[0], 1);
    EXPECT_EQ(RandomUBuffer(-1, guard), 0xFFFFFFF4u);
    EXPECT_EQ(RandomUBuffer(4, guard), 0u);
}

TEST(Random, NumbersOfNLimbs) {
    intbase32 x;
    // The record is filled with 0xFF, so zero limbs give length 0 and flag 0 and must clear the
    // limbs above.
    std::memset(&x, 0xFF, sizeof(x));
    ASSERT_EQ(Rand_intbase32(&x, 0), 0);
    EXPECT_EQ(x.length, 0u);
    EXPECT_EQ(x.negative, 0);
    EXPECT_TRUE(well_formed(x));

    std::uint32_t ored = 0;
    for (int t = 0; t < 8; ++t) {
        ASSERT_EQ(Rand_intbase32(&x, 64), 0);
        // The length is exactly the number of limbs asked for, not reduced to the real width.
        EXPECT_EQ(x.length, 64u);
        EXPECT_TRUE(well_formed(x));
        ored |= x.limb[63];
    }
    EXPECT_NE(ored, 0u); // the top limb is drawn too (all zero: chance 2^-256)

    intbase16 y;
    ASSERT_EQ(Rand_intbase16(&y, intbase16::capacity), 0);
    EXPECT_EQ(y.length, intbase16::capacity);
    // Leading zero limbs are allowed, but eight zero top limbs in a row would be vanishingly
    // unlikely.
    EXPECT_GT(real_len(y), intbase16::capacity - 8);
}

TEST(Random, IntegersAreThirtyOneBits) {
    std::int32_t ored = 0;
    for (int t = 0; t < 200; ++t) {
        // Over 200 draws both routines stay below 2^31, and the OR of the signed draws sets all 31
        // low bits.
        const std::int32_t v = RandomInt();
        ASSERT_GE(v, 0);
        ored |= v;
        const std::uint32_t u = RandomUInt();
        ASSERT_LT(u, 0x80000000u);
    }
    EXPECT_EQ(ored, 0x7FFFFFFF);
}

} // namespace
