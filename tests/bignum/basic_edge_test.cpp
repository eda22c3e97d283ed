// The behaviours of the limb-level routines that a value comparison cannot
// see: flags of zero results, stored lengths, result codes, aliasing and
// the differences of the 16-bit twins.

#include "support.h"

namespace {

using namespace bntest;

// Builds a test record from zeroed bytes, filling limbs low first from the list and setting the
// stored length separately from the limbs. For example, make({9, 0, 0}, 3) carries two leading
// zero limbs, and make({1}, 0) hides a set limb below a zero length.
template <typename R>
R make(std::initializer_list<std::uint64_t> limbs, std::uint32_t length,
       std::uint8_t negative = 0) {
    R x;
    // Limbs above the list stay zero, which the later same() and well_formed() checks need.
    std::memset(&x, 0, sizeof(x));
    std::size_t i = 0;
    for (const auto v : limbs)
        x.limb[i++] = static_cast<typename R::limb_type>(v);
    x.length = length;
    x.negative = negative;
    return x;
}

// Zero gets length 0, so n32(0) is normalised and n32(7, 1) is a one-limb -7.
intbase32 n32(std::uint32_t v, std::uint8_t negative = 0) {
    return make<intbase32>({v}, v ? 1 : 0, negative);
}

TEST(BasicEdges, AdditionOfZeroKeepsTheOtherOperandsFlag) {
    intbase32 out;
    // With a zero first operand the sum takes the second operand's flag (1 here). Two negative
    // operands, 3 and 7, give 10 with flag 0, so Add_intbase32 works on magnitudes alone.
    Add_intbase32(n32(0), n32(7, 1), &out);
    EXPECT_EQ(out.limb[0], 7u);
    EXPECT_EQ(out.negative, 1);
    Add_intbase32(n32(3, 1), n32(7, 1), &out);
    EXPECT_EQ(out.limb[0], 10u);
    EXPECT_EQ(out.negative, 0);
}

TEST(BasicEdges, SignTableOfSignedAdditionAndSubtraction) {
    // a/na and b/nb are each operand's magnitude and flag; mag and flag are the expected result.
    struct Row {
        std::uint32_t a;
        std::uint8_t na;
        std::uint32_t b;
        std::uint8_t nb;
        bool subtract;
        std::uint32_t mag;
        std::uint8_t flag;
    };
    // A non-zero result takes the sign of the larger magnitude: 4 + (-9) gives 5 with flag 1. A
    // zero result takes the flag of the second operand after subtraction has negated it: 5 + (-5)
    // gives flag 1, 5 - 5 gives flag 1, and -5 - (-5) gives flag 0.
    const Row rows[] = {
        {5, 0, 5, 1, false, 0, 1}, {5, 1, 5, 0, false, 0, 0}, {5, 0, 5, 0, true, 0, 1},
        {5, 1, 5, 1, true, 0, 0},  {9, 0, 4, 1, false, 5, 0}, {4, 0, 9, 1, false, 5, 1},
        {9, 1, 4, 0, false, 5, 1}, {4, 1, 9, 0, false, 5, 0}, {9, 1, 4, 1, false, 13, 1},
        {9, 0, 4, 0, true, 5, 0},  {4, 0, 9, 0, true, 5, 1},  {9, 0, 4, 1, true, 13, 0},
        {4, 1, 9, 0, true, 13, 1}, {9, 1, 4, 1, true, 5, 1},  {4, 1, 9, 1, true, 5, 0},
        {0, 1, 0, 1, false, 0, 1}, {0, 0, 0, 1, true, 0, 0},
    };
    for (const Row& r : rows) {
        intbase32 out;
        // Both operands have length 1 even when zero, so the zero rows feed unnormalised zeros.
        const intbase32 a = make<intbase32>({r.a}, 1, r.na), b = make<intbase32>({r.b}, 1, r.nb);
        (r.subtract ? SubtractionwithNeg_intbase32 : AddwithNeg_intbase32)(a, b, &out);
        EXPECT_EQ(out.limb[0], r.mag) << r.a << (r.subtract ? " - " : " + ") << r.b;
        EXPECT_EQ(out.negative, r.flag) << r.a << (r.subtract ? " - " : " + ") << r.b;
        // The result is normalised: length 1 for a non-zero single limb, 0 for zero.
        EXPECT_EQ(out.length, r.mag ? 1u : 0u);
    }
}

TEST(BasicEdges, ComparisonIgnoresFlagsAndLeadingZeroLimbs) {
    // Comparison returns 1 when the first magnitude is larger and 0 when they are equal. The sign
    // is ignored, so -7 beats 3. Limbs above the real width do not count, and 2^32 in two limbs
    // beats 0xFFFFFFFF.
    EXPECT_EQ(Comparison_intbase32(n32(7, 1), n32(3)), 1);
    EXPECT_EQ(Comparison_intbase32(make<intbase32>({9, 0, 0}, 3), n32(9)), 0);
    EXPECT_EQ(Equality_intbase32(make<intbase32>({9, 0, 0}, 3, 1), n32(9)), 1);
    EXPECT_EQ(Comparison_intbase32(make<intbase32>({0, 1}, 2), make<intbase32>({0xFFFFFFFF}, 1)),
              1);
}

TEST(BasicEdges, IncrementsGrowTheLengthOnlyPastTheTopLimb) {
    // Adding 1 to 0xFFFFFFFF carries out of the only stored limb, so limb 1 becomes 1 and the
    // length grows to 2.
    intbase32 x = make<intbase32>({0xFFFFFFFF}, 1);
    Increment_intbase32(&x);
    EXPECT_EQ(x.limb[0], 0u);
    EXPECT_EQ(x.limb[1], 1u);
    EXPECT_EQ(x.length, 2u);

    x = make<intbase32>({0xFFFFFFFE}, 1);
    PlusTwo_intbase32(&x);
    EXPECT_EQ(x.limb[0], 0u);
    EXPECT_EQ(x.limb[1], 1u);
    EXPECT_EQ(x.length, 2u);

    x = make<intbase32>({0xFFFFFFFF}, 3); // room above: no growth
    PlusTwo_intbase32(&x);
    EXPECT_EQ(x.limb[0], 1u);
    EXPECT_EQ(x.limb[1], 1u);
    EXPECT_EQ(x.length, 3u);

    // A zero of length 0 becomes 1 with length 1, and its flag of 1 is kept.
    x = make<intbase32>({}, 0, 1);
    Increment_intbase32(&x);
    EXPECT_EQ(x.length, 1u);
    EXPECT_EQ(x.limb[0], 1u);
    EXPECT_EQ(x.negative, 1);
    x = make<intbase32>({}, 0);
    PlusTwo_intbase32(&x);
    EXPECT_EQ(x.length, 1u);
    EXPECT_EQ(x.limb[0], 2u);
}

TEST(BasicEdges, SubtractingOneFromZeroIsMinusFive) {
    // out starts as 4 with flag 0, so every field checked below shows what Minus1 wrote: length 0,
    // a zero limb and the input's flag.
    intbase32 out = make<intbase32>({4}, 1);
    const intbase32 zero = make<intbase32>({}, 3, 1);
    EXPECT_EQ(Minus1_intbase32(zero, &out), -5);
    EXPECT_EQ(out.length, 0u);
    EXPECT_EQ(out.limb[0], 0u);
    EXPECT_EQ(out.negative, 1);
    intbase32 x = zero;
    // Decrement gives the same -5 code and leaves x, including its stored length of 3, exactly as
    // it was.
    EXPECT_EQ(Decrement_intbase32(&x), -5);
    EXPECT_TRUE(same(x, zero));

    // 2^32 - 1 borrows through limb 1, leaving it zero inside a stored length of 2.
    ASSERT_EQ(Minus1_intbase32(make<intbase32>({0, 1}, 2), &out), 0);
    EXPECT_EQ(out.limb[0], 0xFFFFFFFFu);
    EXPECT_EQ(out.limb[1], 0u);
    EXPECT_EQ(out.length, 2u); // not reduced
}

TEST(BasicEdges, WholeLimbBitShifts) {
    const intbase32 a = make<intbase32>({0x11111111, 0x22222222, 0x33333333}, 3);
    // A shift by n bits matches a shift by n / 32 whole limbs, including n = 0, and the stored
    // length stays 3 in every case.
    for (const std::uint32_t n : {0u, 32u, 64u}) {
        intbase32 bits = a, limbs = a;
        Leftshiftnbit_intbase32(&bits, n);
        Leftshiftbase_intbase32(&limbs, n / 32);
        EXPECT_TRUE(same(bits, limbs)) << n;
        EXPECT_EQ(bits.length, 3u);
    }
}

TEST(BasicEdges, ShiftingZeroUpSetsOrKeepsTheLength) {
    // A zero of length 0 gets length 100 / 32 = 3. A larger stored length of 5 is kept, and the
    // value stays zero.
    intbase32 x = make<intbase32>({}, 0);
    Rightshiftnbit_intbase32(&x, 100);
    EXPECT_EQ(x.length, 3u);
    EXPECT_TRUE(Equalzero_intbase32(x));
    x = make<intbase32>({}, 5);
    Rightshiftnbit_intbase32(&x, 100);
    EXPECT_EQ(x.length, 5u);
    EXPECT_TRUE(Equalzero_intbase32(x));
    x = make<intbase32>({}, 0);
    Rightshiftonebit_intbase32(&x);
    EXPECT_EQ(x.length, 0u);
}

TEST(BasicEdges, SingleBitsRaiseTheLengthDifferently) {
    intbase32 x = n32(5);
    // Clearing bit 100 still raises the length to 100 / 32 = 3 without setting any limb.
    Bittozero_intbase32(&x, 100);
    EXPECT_EQ(x.length, 3u);
    EXPECT_EQ(x.limb[0], 5u);
    x = n32(5);
    // Setting bit 100 raises the length to 4, one past its limb 100 / 32 = 3, and sets bit 100 %
    // 32 = 4 of that limb, which is 16.
    Bittoone_intbase32(&x, 100);
    EXPECT_EQ(x.length, 4u);
    EXPECT_EQ(x.limb[3], 16u);
    EXPECT_EQ(Testbit_intbase32(x, 100), 1);
    x.length = 3; // a bit above the stored length does not count
    EXPECT_EQ(Testbit_intbase32(x, 100), 0);
}

TEST(BasicEdges, EqualoneLooksAtLimbZeroWhateverTheLength) {
    // A limb 0 of 1 reads as one even with length 0. A set limb 2 inside length 3 makes the value
    // not one.
    EXPECT_EQ(Equalone_intbase32(make<intbase32>({1}, 5)), 1);
    EXPECT_EQ(Equalone_intbase32(make<intbase32>({1}, 0)), 1);
    EXPECT_EQ(Equalone_intbase32(make<intbase32>({1, 0, 1}, 3)), 0);
    EXPECT_EQ(Equalzero_intbase32(make<intbase32>({}, 0)), 1);
}

TEST(BasicEdges, SubtractionWrapsWhenTheSecondIsLarger) {
    intbase32 out;
    // Without signs, 3 - 5 wraps modulo 2^32 to 0xFFFFFFFE and keeps length 1.
    Subtraction_intbase32(n32(3), n32(5), &out);
    EXPECT_EQ(out.limb[0], 0xFFFFFFFEu);
    EXPECT_EQ(out.length, 1u);
}

TEST(BasicEdges, LengthsOfCopyTruncateAndRecopy) {
    intbase32 x = make<intbase32>({1, 2, 3, 0, 0}, 5, 1), out;
    // Copy stores the real length, 3 of the 5, and copies the flag.
    Copy_intbase32(x, &out);
    EXPECT_EQ(out.length, 3u);
    EXPECT_EQ(out.negative, 1);
    Recopynewlength_intbase32(&out, 7);
    EXPECT_EQ(out.length, 7u);
    Recopynewlength_intbase32(&out, 2); // never shortens
    EXPECT_EQ(out.length, 7u);
    EXPECT_EQ(out.limb[2], 3u);
    // Truncate clears the limbs from the new length up, so limb 2, which held 3, becomes 0.
    Truncate_intbase32(&x, 2);
    EXPECT_EQ(x.length, 2u);
    EXPECT_EQ(x.limb[2], 0u);
    EXPECT_TRUE(well_formed(x));
    // Clears the limbs only: the length of 2 and the flag of 1 remain, while Init below resets
    // both.
    Memsetzero_intbase32(&x);
    EXPECT_EQ(x.length, 2u);
    EXPECT_EQ(x.negative, 1);
    EXPECT_EQ(x.limb[0], 0u);
    Init_intbase32(&x, 9);
    EXPECT_EQ(x.length, 9u);
    EXPECT_EQ(x.negative, 0);
}

TEST(BasicEdges, NotKeepsTheRealWidthAndFlag) {
    intbase32 out;
    // Inverts limbs over the input's real width of 2, not its stored 3, and copies the flag.
    // 0xFFFFFFFF inverts to a zero limb that still keeps length 1.
    Not_intbase32(make<intbase32>({0xF0F0F0F0, 0x1, 0}, 3, 1), &out);
    EXPECT_EQ(out.limb[0], 0x0F0F0F0Fu);
    EXPECT_EQ(out.limb[1], 0xFFFFFFFEu);
    EXPECT_EQ(out.length, 2u); // real width of the input, not re-normalised
    EXPECT_EQ(out.negative, 1);
    Not_intbase32(make<intbase32>({0xFFFFFFFF}, 1), &out);
    EXPECT_EQ(out.length, 1u);
    EXPECT_EQ(out.limb[0], 0u);
}

TEST(BasicEdges, ReversalMirrorsTheStoredWidth) {
    intbase32 x = make<intbase32>({1, 0}, 2, 1);
    // Mirrors bits over the stored 64: bit 0 moves to bit 63, which is limb 1's 0x80000000. The
    // flag is cleared.
    Reversebits_intbase32(&x);
    EXPECT_EQ(x.limb[1], 0x80000000u);
    EXPECT_EQ(x.limb[0], 0u);
    EXPECT_EQ(x.length, 2u);
    EXPECT_EQ(x.negative, 0);
}

TEST(BasicEdges, ShiftWithoutExtendOfAWideStoredNumber) {
    // The first mirror uses the real width, the second the stored one.
    intbase32 out;
    // The same low limb with stored length 2 spreads into both limbs. With length 1 it comes back
    // as a plain one-bit shift, 0x40000000.
    Rightshiftnbitwithoutextend_intbase32(make<intbase32>({0x80000001, 0}, 2), &out, 1);
    EXPECT_EQ(out.length, 2u);
    EXPECT_EQ(out.limb[1], 0x40000000u);
    EXPECT_EQ(out.limb[0], 0x80000000u);
    Rightshiftnbitwithoutextend_intbase32(make<intbase32>({0x80000001}, 1), &out, 1);
    EXPECT_EQ(out.length, 1u);
    EXPECT_EQ(out.limb[0], 0x40000000u);
}

TEST(BasicEdges, WordRotationsOnWholeLimbsTakeTheOtherDirection) {
    const intbase32 a = make<intbase32>({0x00000001, 0x80000000}, 2);
    intbase32 word, whole;
    // Over a 64-bit word, rotating 0x80000000_00000001 left by 4 gives 0x18, the same as rotating
    // the whole two-limb number.
    Circularleftshiftwordnbits_intbase32(a, &word, 4, 64);
    Circularleftshift_intbase32(a, &whole, 4);
    EXPECT_TRUE(same(word, whole));
    EXPECT_EQ(word.limb[0], 0x18u);
    EXPECT_EQ(word.limb[1], 0u);
    Circularrightshiftwordnbits_intbase32(a, &word, 4, 32);
    Circularrightshift_intbase32(a, &whole, 4);
    EXPECT_TRUE(same(word, whole));

    intbase16 b = make<intbase16>({0x0001, 0x8000}, 2), w16, h16;
    // The 16-bit twin rotating over a 16-bit word also matches its whole-number rotation.
    Circularleftshiftwordnbits_intbase16(b, &w16, 4, 16);
    Circularleftshift_intbase16(b, &h16, 4);
    EXPECT_TRUE(same(w16, h16));
}

TEST(BasicEdges, OutputsMayAliasInputs) {
    intbase32 x = make<intbase32>({0xFFFFFFFF, 7}, 2);
    // x + x into x: 0x7_FFFFFFFF doubled is 0xF_FFFFFFFE, with the carry crossing limbs in place.
    Add_intbase32(x, x, &x);
    EXPECT_EQ(x.limb[0], 0xFFFFFFFEu);
    EXPECT_EQ(x.limb[1], 15u);
    // x - x gives zero with flag 1, as in the sign table's 5 - 5 row.
    SubtractionwithNeg_intbase32(x, x, &x);
    EXPECT_TRUE(Equalzero_intbase32(x));
    EXPECT_EQ(x.negative, 1);
    intbase32 y = make<intbase32>({0x12345678, 0x9ABCDEF0}, 2);
    // A rotation by 8 over 64 bits in place takes 0x9ABCDEF0_12345678 to 0xBCDEF012_3456789A.
    Circularleftshift_intbase32(y, &y, 8);
    EXPECT_EQ(y.limb[0], 0x3456789Au);
    EXPECT_EQ(y.limb[1], 0xBCDEF012u);
}

TEST(BasicEdges, TwinsWorkOnSixteenBitLimbs) {
    intbase16 x = make<intbase16>({0xFFFF}, 1);
    Increment_intbase16(&x);
    EXPECT_EQ(x.limb[0], 0u);
    EXPECT_EQ(x.limb[1], 1u);
    EXPECT_EQ(x.length, 2u);

    x = make<intbase16>({}, 0);
    // The magnitude 0x12345 splits into 16-bit limbs 0x2345 and 0x1, with flag 1.
    Sum_intbase16_int32(&x, -0x12345);
    EXPECT_EQ(x.limb[0], 0x2345u);
    EXPECT_EQ(x.limb[1], 0x1u);
    EXPECT_EQ(x.negative, 1);
    // Adding INT32_MIN to -0x12345 gives a magnitude of 0x80012345, so the most negative int32 is
    // taken without overflow.
    Sum_intbase16_int32(&x, INT32_MIN);
    EXPECT_EQ(x.limb[0], 0x2345u);
    EXPECT_EQ(x.limb[1], 0x8001u);

    x = make<intbase16>({}, 0);
    Rightshiftnbit_intbase16(&x, 100);
    // The Rightshiftnbit_intbase16 call gives a length of 6 on a zero.
    EXPECT_EQ(x.length, 6u); // 100 / 16
    x = make<intbase16>({0xABCD, 0x1234, 0x5678}, 3);
    // Moves the value toward limb 0 by 20 bits: 0x5678_1234_ABCD becomes 0x0567_8123 while the
    // stored length stays 3.
    Leftshiftnbit_intbase16(&x, 20);
    EXPECT_EQ(x.limb[0], 0x8123u);
    EXPECT_EQ(x.limb[1], 0x0567u);
    EXPECT_EQ(x.length, 3u);
    // 48 is 3 stored limbs of 16 bits, although the value itself has only 27 bits.
    EXPECT_EQ(Numberbits_intbase16(x), 48u);

    intbase32 y = make<intbase32>({}, 0);
    // The magnitude 2^63 lands in limb 1's top bit, with flag 1.
    Sum_intbase32_int64(&y, INT64_MIN);
    EXPECT_EQ(y.limb[0], 0u);
    EXPECT_EQ(y.limb[1], 0x80000000u);
    EXPECT_EQ(y.negative, 1);
}

TEST(ByteStrings, XorRunsOverTheLongerString) {
    // Xor runs over the longer length, 5. Digits of a above its length 3 are read as absent,
    // digits of out above 5 are cleared, and a may be its own output.
    intbase8 a, b, out;
    Init_intbase8(&a, 3);
    Init_intbase8(&b, 5);
    a.digit[0] = 0x0F;
    a.digit[2] = 0xAA;
    a.digit[4] = 0x77; // above a's length: ignored
    b.digit[0] = 0xFF;
    b.digit[4] = 0x11;
    Init_intbase8(&out, 9);
    out.digit[7] = 5;
    Xor_intbase8(a, b, &out);
    EXPECT_EQ(out.length, 5u);
    EXPECT_EQ(out.digit[0], 0xF0);
    EXPECT_EQ(out.digit[2], 0xAA);
    EXPECT_EQ(out.digit[4], 0x11);
    EXPECT_EQ(out.digit[7], 0);
    Xor_intbase8(a, b, &a);
    EXPECT_EQ(a.length, 5u);
    EXPECT_EQ(a.digit[0], 0xF0);

    // Truncate clears the digits above the new length of 1. Copy restores b's length of 5 and its
    // digits.
    Truncate_intbase8(&a, 1);
    EXPECT_EQ(a.length, 1u);
    EXPECT_EQ(a.digit[2], 0);
    Copy_intbase8(b, &a);
    EXPECT_EQ(a.length, 5u);
    EXPECT_EQ(a.digit[4], 0x11);
}

} // namespace
