// Division and product cases that random operands almost never reach, and
// the flags, lengths and codes of the reductions.

#include "bignum/muldiv.h"
#include "support.h"

namespace {

using namespace bntest;

// Parses a base-16 string into a GMP integer; the parse status is not checked, so every row must
// be valid hex.
Mpz hex(const char* s) {
    Mpz m;
    mpz_set_str(m.get(), s, 16);
    return m;
}

// Runs one division on records built from non-negative a and b, and compares both results with
// GMP's floor quotient and remainder; the remainder's flag must be 1 exactly when it is zero.
template <typename R>
void expect_division(const Mpz& a, const Mpz& b, std::int32_t (*div)(R, R, R*, R*)) {
    R q, r;
    ASSERT_EQ(div(from_mpz<R>(a), from_mpz<R>(b), &q, &r), 0);
    Mpz wq, wr;
    mpz_fdiv_qr(wq.get(), wr.get(), a.get(), b.get());
    EXPECT_EQ(mag(q), wq) << a << " / " << b;
    EXPECT_EQ(mag(r), wr) << a << " / " << b;
    EXPECT_EQ(r.negative, mpz_sgn(wr.get()) == 0 ? 1 : 0);
}

TEST(DivisionEdges, CorrectionsOfTheTrialDigit) {
    struct Row {
        const char* a;
        const char* b;
        const char* why;
    };
    // Each row is a hard case for long division, named by its why field, which SCOPED_TRACE prints
    // on failure.
    const Row rows[] = {
        // Trial digit one too large even after the three-word test: the add-back step.
        {"1000000000000000000000000000000000000000000000000",
         "800000000000000000000000000000000000000000000001", "add back"},
        {"3000000000000000000000000000000000000000000000000",
         "800000000000000000000000000000000000000000000001", "add back"},
        // Top word of the running remainder equal to the divisor's: digit 2^64 - 1.
        {"80000000000000000000000000000006ffffffffffffffff", "80000000000000000000000000000007",
         "full digit"},
        {"80000000000000007ffffffffffffffffffffffffffffffe", "80000000000000008000000000000000",
         "full digit"},
        // Divisors whose top limb is 1: the largest normalisation shifts.
        {"ffffffffffffffffffffffffffffffffffffffffffff", "100000001", "shift 31"},
        {"ffffffffffffffffffffffffffffffffffffffffffff", "10000000000000001", "shift 63"},
        {"123456789abcdef0fedcba9876543210", "1", "one-limb divisor"},
        {"123456789abcdef0fedcba9876543210", "fedcba98", "one-limb divisor"},
        {"ffffffffffffffffffffffff", "ffffffffffffffffffffffff", "equal"},
    };
    // Every row runs on both limb widths, so a 64-bit word in the row comments spans two 32-bit or
    // four 16-bit limbs.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        expect_division<intbase32>(hex(r.a), hex(r.b), Integerdivision_intbase32);
        expect_division<intbase16>(hex(r.a), hex(r.b), Integerdivision_intbase16);
    }
}

// Builds a one-limb record holding v with the given flag; zero gets stored length 0.
intbase32 n32(std::uint32_t v, std::uint8_t negative = 0) {
    intbase32 x;
    Init_intbase32(&x, v ? 1 : 0);
    x.limb[0] = v;
    x.negative = negative;
    return x;
}

// A divisor whose limbs are all zero counts as zero even with stored length 4, and each call
// returns -7 without writing its outputs, as the preset values 11, 12 and 5 show.
TEST(DivisionEdges, ZeroDivisorWritesNothing) {
    intbase32 q = n32(11), r = n32(12);
    intbase32 zero = n32(0);
    zero.length = 4;
    EXPECT_EQ(Integerdivision_intbase32(n32(7), zero, &q, &r), -7);
    EXPECT_EQ(q.limb[0], 11u);
    EXPECT_EQ(r.limb[0], 12u);
    EXPECT_EQ(ClassicalModulo_intbase32(n32(7, 1), zero, &q), -7);
    EXPECT_EQ(QuotientwithUpperBound_intbase32(n32(7), zero, &q), -7);
    EXPECT_EQ(q.limb[0], 11u);
    intbase16 z16, q16;
    Init_intbase16(&z16, 2);
    // Both operands are the same record here, and so are both outputs.
    EXPECT_EQ(Integerdivision_intbase16(z16, z16, &q16, &q16), -7);
    std::uint32_t m = 5;
    EXPECT_EQ(ModuloLittleMod_intbase32(n32(7), 0, &m), -7);
    EXPECT_EQ(m, 5u);
}

// -3 / 5: the remainder is 3 and keeps the dividend's flag, and the quotient keeps length 6 and
// its flag while the 9 planted in limb 3 must be cleared.
TEST(DivisionEdges, SmallerDividendLeavesTheQuotientsLengthAndFlag) {
    intbase32 q, r;
    Init_intbase32(&q, 6);
    q.limb[3] = 9;
    q.negative = 1;
    ASSERT_EQ(Integerdivision_intbase32(n32(3, 1), n32(5), &q, &r), 0);
    EXPECT_EQ(r.limb[0], 3u);
    EXPECT_EQ(r.negative, 1);
    EXPECT_EQ(q.length, 6u);
    EXPECT_EQ(q.negative, 1);
    EXPECT_EQ(Equalzero_intbase32(q), 1);

    // 77 / 77 takes the equal case: a quotient of 1 with length 1, and a remainder of length 0.
    ASSERT_EQ(Integerdivision_intbase32(n32(77), n32(77), &q, &r), 0);
    EXPECT_EQ(q.limb[0], 1u);
    EXPECT_EQ(q.length, 1u);
    EXPECT_EQ(r.length, 0u);
    EXPECT_EQ(r.negative, 1); // zero from a subtraction of equal magnitudes
}

// 100 / 7 = 14 remainder 2, with the quotient and the remainder written over the operands in both
// orders.
TEST(DivisionEdges, OutputsMayAliasTheOperands) {
    intbase32 a = n32(100), b = n32(7);
    Integerdivision_intbase32(a, b, &a, &b);
    EXPECT_EQ(a.limb[0], 14u);
    EXPECT_EQ(b.limb[0], 2u);
    a = n32(100);
    b = n32(7);
    Integerdivision_intbase32(a, b, &b, &a);
    EXPECT_EQ(b.limb[0], 14u);
    EXPECT_EQ(a.limb[0], 2u);
}

// Each row holds a, its flag, m, the expected remainder and the expected flag of the result.
TEST(ModuloEdges, SignedModuloTable) {
    struct Row {
        std::uint32_t a;
        std::uint8_t negative;
        std::uint32_t m;
        std::uint32_t want;
        std::uint8_t flag;
    };
    // Negative dividends give floor remainders (-10 mod 3 = 2, -2 mod 3 = 1); a zero remainder
    // carries flag 1 when the dividend's flag is clear and 0 when it is set, even for a flagged 0.
    const Row rows[] = {
        {10, 1, 3, 2, 0}, {9, 1, 3, 0, 0}, {2, 0, 3, 2, 0},
        {2, 1, 3, 1, 0},  {9, 0, 3, 0, 1}, // exact division: the remainder's flag shows through
        {0, 1, 3, 0, 0},  {3, 1, 3, 0, 0}, {7, 0, 7, 0, 1},
    };
    for (const Row& r : rows) {
        intbase32 out;
        ASSERT_EQ(ClassicalModulo_intbase32(n32(r.a, r.negative), n32(r.m), &out), 0);
        EXPECT_EQ(out.limb[0], r.want) << (r.negative ? "-" : "") << r.a << " mod " << r.m;
        // A zero remainder has length 0, and any other remainder has one limb.
        EXPECT_EQ(out.length, r.want ? 1u : 0u);
        EXPECT_EQ(out.negative, r.flag) << (r.negative ? "-" : "") << r.a << " mod " << r.m;
    }
}

TEST(ModuloEdges, RoundedUpQuotients) {
    struct Row {
        std::uint32_t a, b, want;
    };
    // 65 / 32 rounds up to 3 while 64 / 32 stays 2; the scalar version returns 0 for a zero
    // divisor, and that row skips the record version, whose zero-divisor code is tested above.
    for (const Row r :
         {Row{64, 32, 2}, Row{65, 32, 3}, Row{0, 8, 0}, Row{1, 8, 1},
          Row{0xFFFFFFFF, 1, 0xFFFFFFFF}, Row{0xFFFFFFFF, 2, 0x80000000}, Row{7, 0, 0}}) {
        EXPECT_EQ(QuotientwithUpperBound_int32(r.a, r.b), r.want) << r.a << " / " << r.b;
        if (r.b == 0)
            continue;
        intbase32 out;
        ASSERT_EQ(QuotientwithUpperBound_intbase32(n32(r.a), n32(r.b), &out), 0);
        EXPECT_EQ(out.limb[0], r.want) << r.a << " / " << r.b;
    }
    // a = 2^33 - 1 in two limbs; halving gives 2^32 - 1 rounded up to 2^32, so the result's limbs
    // are 0 and 1.
    intbase32 a, b, out;
    Init_intbase32(&a, 2);
    a.limb[0] = 0xFFFFFFFF;
    a.limb[1] = 1;
    Init_intbase32(&b, 1);
    b.limb[0] = 2; // quotient 2^32 - 1 with remainder 1: the carry grows the length
    ASSERT_EQ(QuotientwithUpperBound_intbase32(a, b, &out), 0);
    EXPECT_EQ(out.limb[0], 0u);
    EXPECT_EQ(out.limb[1], 1u);
    EXPECT_EQ(out.length, 2u);
}

TEST(ModuloEdges, PowerOfTwoKeepsWholeAndPartialLimbs) {
    intbase32 a;
    Init_intbase32(&a, 3);
    a.limb[0] = 0xAAAAAAAA;
    a.limb[1] = 0xFFFFFFFF;
    a.limb[2] = 0x12345678;
    intbase32 out;
    Init_intbase32(&out, 0);
    // Modulo 2^64 keeps limbs 0 and 1 whole, leaves limb 2 at zero and sets the length to 2.
    ModuloPower2_intbase32(a, 64, &out);
    EXPECT_EQ(out.length, 2u);
    EXPECT_EQ(out.limb[1], 0xFFFFFFFFu);
    EXPECT_EQ(out.limb[2], 0u);
    // Modulo 2^33 keeps limb 0 and only the low bit of limb 1.
    ModuloPower2_intbase32(a, 33, &out);
    EXPECT_EQ(out.length, 2u);
    EXPECT_EQ(out.limb[0], 0xAAAAAAAAu);
    EXPECT_EQ(out.limb[1], 1u);
    // The low bit of 0xAAAAAAAA is clear, so modulo 2 leaves zero, written back into a itself.
    ModuloPower2_intbase32(a, 1, &a);
    EXPECT_EQ(a.length, 0u);

    intbase16 b;
    Init_intbase16(&b, 2);
    b.limb[0] = 0xABCD;
    b.limb[1] = 0xFFFF;
    intbase16 o16;
    // 0xFFFFABCD modulo 2^20 keeps 0xABCD and the low four bits of the top limb, 0xF.
    ModuloPower2_intbase16(b, 20, &o16);
    EXPECT_EQ(o16.limb[1], 0xFu);
    EXPECT_EQ(o16.length, 2u);
}

TEST(ModuloEdges, AddModSetsTheLengthAndTestLengthSeesStrayLimbs) {
    intbase32 a, b, out;
    Init_intbase32(&a, 2);
    a.limb[0] = a.limb[1] = 0xFFFFFFFF;
    Init_intbase32(&b, 1);
    b.limb[0] = 1;
    // (2^64 - 1) + 1 modulo 2^64 is zero, yet the length is 2 because AddMod sets it to n; no
    // carry is stored above.
    AddMod_intbase32(a, b, &out, 2);
    EXPECT_EQ(out.length, 2u);
    EXPECT_EQ(Equalzero_intbase32(out), 1);
    EXPECT_EQ(out.limb[2], 0u);
    // With n = 5 the same carry lands in limb 2.
    AddMod_intbase32(a, b, &out, 5);
    EXPECT_EQ(out.length, 5u);
    EXPECT_EQ(out.limb[2], 1u);

    // TestLength is expected to give 1 while no limb above the stored length is set, 0 once limb 1
    // lies above a length of 1, and 1 again after Init with length 0.
    EXPECT_EQ(TestLength(a), 1);
    a.length = 1;
    EXPECT_EQ(TestLength(a), 0);
    Init_intbase32(&a, 0);
    EXPECT_EQ(TestLength(a), 1);

    intbase16 c, d, o16;
    Init_intbase16(&c, 1);
    c.limb[0] = 0xFFFF;
    Init_intbase16(&d, 1);
    d.limb[0] = 2;
    // 0xFFFF + 2 = 0x10001, so modulo one 16-bit limb the result is 1 and nothing is stored above
    // it.
    AddMod_intbase16(c, d, &o16, 1);
    EXPECT_EQ(o16.limb[0], 1u);
    EXPECT_EQ(o16.limb[1], 0u);
}

TEST(ProductEdges, FlagsAndSmallFactors) {
    intbase32 out;
    // A zero factor gives length 0, and the flag is the exclusive or of the flags, here 1.
    Mult_intbase32(n32(3, 1), n32(0), &out);
    EXPECT_EQ(out.length, 0u);
    EXPECT_EQ(out.negative, 1);
    Karatsuba_intbase32(n32(3, 1), n32(5, 1), &out);
    EXPECT_EQ(out.limb[0], 15u);
    EXPECT_EQ(out.negative, 0);
    // (2^32 - 1)^2 = 0xFFFFFFFE00000001, so limb 0 is 1 and limb 1 is 0xFFFFFFFE; LittleMult
    // clears the flag of a negative operand.
    LittleMult_intbase32(n32(0xFFFFFFFF, 1), 0xFFFFFFFF, &out);
    EXPECT_EQ(out.limb[0], 1u);
    EXPECT_EQ(out.limb[1], 0xFFFFFFFEu);
    EXPECT_EQ(out.negative, 0);
    LittleMult_intbase32(n32(12345), 0, &out);
    EXPECT_EQ(out.length, 0u);

    intbase16 a;
    Init_intbase16(&a, 1);
    a.limb[0] = 0xFFFF;
    intbase16 o16;
    LittleMult_intbase16(a, 0xFFFF, &o16);
    EXPECT_EQ(o16.limb[0], 1u);
    EXPECT_EQ(o16.limb[1], 0xFFFEu);
    std::uint16_t r = 0;
    // The two-limb 16-bit product is reduced by a scalar modulus and checked against native
    // arithmetic on the same factors.
    ModuloLittleMod_intbase16(o16, 0xFFF1, &r);
    EXPECT_EQ(r, (0xFFFFu * 0xFFFFu) % 0xFFF1u);
}

} // namespace
