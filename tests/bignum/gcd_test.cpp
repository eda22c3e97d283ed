// Greatest common divisor, extended Euclid and modular inverse against GMP,
// on both limb sizes, and the scalar routines against their stated values.

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

#include "modarith_api.h"
#include "modarith_support.h"

namespace modarith_test {
namespace {

// Empty fixture; TYPED_TEST_SUITE runs every GcdTest case once for intbase32 and once for
// intbase16, each reaching its routines through api<R>.
template <typename R> class GcdTest : public ::testing::Test {};
using Records = ::testing::Types<intbase32, intbase16>;
TYPED_TEST_SUITE(GcdTest, Records);

// Operand pairs: unrelated, sharing a large factor, far apart in size,
// consecutive, and with extra stored length.
template <typename R>
void operand_pair(random_source& rnd, int i, mpz& a, mpz& b, std::size_t& extra) {
    // The loops below call this with i from 0 to 599, so the last 40 pairs (i of 560 and above)
    // draw sizes up to 2048 bits and the rest up to 300.
    const unsigned big = i < 560 ? 300 : 2048;
    // Every ninth pair asks for two zero limbs above a's real length; only GcdMatchesGmp passes
    // them on, so padding must not change the gcd.
    extra = (i % 9 == 0) ? 2 : 0;
    // As 5 and 2 share no factor, each case comes both swapped and unswapped within ten calls: i =
    // 1 is case 1 swapped, i = 6 is case 1 as drawn.
    switch (i % 5) {
    case 0:
        a = rnd.bits(rnd.pick(1, big));
        b = rnd.bits(rnd.pick(1, big));
        break;
    case 1: {
        // f has its top bit set, so it is nonzero and divides both products, making the gcd a
        // multiple of f.
        const mpz f = rnd.bits(rnd.pick(1, big / 2));
        mpz_mul(a, f, rnd.bits(rnd.pick(1, big / 2)));
        mpz_mul(b, f, rnd.bits(rnd.pick(1, big / 2)));
        break;
    }
    case 2:
        // At least big / 2 bits against at most 40 bits, so the operands differ by many limbs.
        a = rnd.bits(rnd.pick(big / 2, big));
        b = rnd.bits(rnd.pick(1, 40));
        break;
    case 3:
        // The uniform draw may be 0, in which case b is 1; the gcd of consecutive values is always
        // 1.
        a = rnd.below_power(rnd.pick(1, big));
        mpz_add_ui(b, a, 1);
        break;
    default:
        // Either may be zero, reaching gcd(x, 0) and gcd(0, 0) on the random path.
        a = rnd.below_power(rnd.pick(1, big));
        b = rnd.below_power(rnd.pick(1, big));
        break;
    }
    if (i % 2 == 1)
        mpz_swap(a, b);
}

TYPED_TEST(GcdTest, GcdMatchesGmp) {
    using R = TypeParam;
    using A = api<R>;
    // The seed depends on limb width, so the two record types draw different operands: 39 for
    // 32-bit limbs, 23 for 16-bit.
    random_source rnd(7 + A::limb_bits);
    for (int i = 0; i < 600; ++i) {
        mpz a, b;
        std::size_t extra;
        operand_pair<R>(rnd, i, a, b, extra);
        mpz want;
        mpz_gcd(want, a, b);
        R out;
        // Only a carries the extra stored length; a zero a with extra 2 is a record of length 2
        // holding no set limb.
        const R ra = record<R>(a, real_length(record<R>(a)) + extra), rb = record<R>(b);
        ASSERT_EQ(A::gcd(ra, rb, &out), 0);
        ASSERT_EQ(mpz_cmp(magnitude(out), want), 0) << hex(a) << " " << hex(b);
        // The result must be normalised, with no zero top limb, and tail_clear requires every limb
        // above that length to be zero.
        ASSERT_EQ(out.length, real_length(out));
        ASSERT_EQ(out.negative, 0);
        ASSERT_TRUE(tail_clear(out));
    }
}

TYPED_TEST(GcdTest, GcdEdges) {
    using R = TypeParam;
    using A = api<R>;
    R out;
    // gcd(0, 0) is accepted and gives an empty result of stored length 0.
    ASSERT_EQ(A::gcd(small<R>(0), small<R>(0), &out), 0);
    EXPECT_EQ(real_length(out), 0u);
    EXPECT_EQ(out.length, 0u);
    // A zero with stored length 2 (or 3 below) still counts as zero, so the other operand comes
    // back as the gcd.
    ASSERT_EQ(A::gcd(small<R>(12345), small<R>(0, 2), &out), 0);
    EXPECT_EQ(out.limb[0], 12345u);
    ASSERT_EQ(A::gcd(small<R>(0, 3), small<R>(777), &out), 0);
    EXPECT_EQ(out.limb[0], 777u);
    EXPECT_EQ(out.length, 1u);
    // The output may be an input.
    R a = small<R>(84), b = small<R>(36);
    // 84 and 36 give 12, written into a while a is also the first input.
    ASSERT_EQ(A::gcd(a, b, &a), 0);
    EXPECT_EQ(a.limb[0], 12u);
}

TYPED_TEST(GcdTest, ExtendedEuclidGivesBezout) {
    using R = TypeParam;
    using A = api<R>;
    random_source rnd(17 + A::limb_bits);
    for (int i = 0; i < 600; ++i) {
        mpz a, b;
        std::size_t extra;
        operand_pair<R>(rnd, i, a, b, extra);
        R g, s = small<R>(0, 1), t = small<R>(0);
        ASSERT_EQ(A::euclid(record<R>(a), record<R>(b), &g, &s, &t), 0);
        // Coefficients come back as magnitude plus a negative flag; the flags rebuild the signed
        // values before checking a s + b t = gcd.
        mpz want, ss = magnitude(s), tt = magnitude(t), sum, prod;
        mpz_gcd(want, a, b);
        ASSERT_EQ(mpz_cmp(magnitude(g), want), 0);
        ASSERT_EQ(g.length, real_length(g));
        if (s.negative)
            mpz_neg(ss, ss);
        if (t.negative)
            mpz_neg(tt, tt);
        mpz_mul(sum, a, ss);
        mpz_mul(prod, b, tt);
        mpz_add(sum, sum, prod);
        ASSERT_EQ(mpz_cmp(sum, want), 0) << hex(a) << " " << hex(b);
        // Euclid's coefficients stay below the other operand.
        if (mpz_sgn(want.v) != 0 && mpz_cmp_ui(b.v, 1) > 0) {
            ASSERT_LE(mpz_cmpabs(ss, b), 0);
        }
    }
}

TYPED_TEST(GcdTest, ExtendedEuclidWithZero) {
    using R = TypeParam;
    using A = api<R>;
    R g, s = small<R>(0, 1), t = small<R>(0);
    // With b = 0 the gcd is a itself, s is +1 and t zero, so 99 * 1 + 0 * 0 = 99.
    ASSERT_EQ(A::euclid(small<R>(99), small<R>(0), &g, &s, &t), 0);
    EXPECT_EQ(g.limb[0], 99u);
    EXPECT_EQ(g.length, 1u);
    EXPECT_EQ(s.limb[0], 1u);
    EXPECT_EQ(s.negative, 0);
    EXPECT_EQ(real_length(t), 0u);
}

TYPED_TEST(GcdTest, InverseMatchesGmp) {
    using R = TypeParam;
    using A = api<R>;
    random_source rnd(23 + A::limb_bits);
    int refused = 0;
    for (int i = 0; i < 800; ++i) {
        // Of the 800 moduli, the first 760 have 2 to 300 bits and the last 40 have 1000 to 2048.
        const unsigned bits = i < 760 ? rnd.pick(2, 300) : rnd.pick(1000, 2048);
        mpz m = rnd.bits(bits);
        // Every third modulus is forced odd; the others keep their drawn low bit, so even moduli
        // meet even bases and give refusals.
        if (i % 3 == 0)
            mpz_setbit(m, 0);
        // Every fourth base is drawn below 2^(bits + 20) and may exceed m, so the base must be
        // reduced; the rest lie below m.
        const mpz a = (i % 4 == 0) ? rnd.below_power(bits + 20) : rnd.below(m);
        mpz want;
        // mpz_invert returns nonzero only when an inverse exists; a modulus of 1 counts as
        // invertible with result 0, as InverseEdges also expects.
        const bool exists = mpz_invert(want, a, m) != 0 || mpz_cmp_ui(m.v, 1) == 0;
        if (mpz_cmp_ui(m.v, 1) == 0)
            mpz_set_ui(want, 0);
        // Preset to 5 with length 2 so a refusal can be seen to leave the output unwritten.
        R out = small<R>(5, 2);
        const std::int32_t rc = A::inverse(record<R>(a), record<R>(m), &out);
        if (!exists) {
            ++refused;
            ASSERT_EQ(rc, -10);
            ASSERT_EQ(out.limb[0], 5u); // untouched
            ASSERT_EQ(out.length, 2u);
            continue;
        }
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(mpz_cmp(magnitude(out), want), 0) << hex(a) << " mod " << hex(m);
        ASSERT_EQ(out.negative, 0);
        ASSERT_EQ(out.length, real_length(out));
    }
    // Over 50 of the 800 cases must be refused, so the -10 path is exercised on both limb sizes.
    EXPECT_GT(refused, 50);
}

TYPED_TEST(GcdTest, InverseEdges) {
    using R = TypeParam;
    using A = api<R>;
    R out;
    // 3 * 5 = 15 = 2 * 7 + 1.
    ASSERT_EQ(A::inverse(small<R>(3), small<R>(7), &out), 0);
    EXPECT_EQ(out.limb[0], 5u);
    EXPECT_EQ(out.negative, 0);
    // gcd(6, 9) = 3 and gcd(0, 9) = 9, so neither has an inverse.
    EXPECT_EQ(A::inverse(small<R>(6), small<R>(9), &out), -10);
    EXPECT_EQ(A::inverse(small<R>(0), small<R>(9), &out), -10);
    ASSERT_EQ(A::inverse(small<R>(10), small<R>(7), &out), 0); // base above the modulus
    EXPECT_EQ(out.limb[0], 5u);
    // Every value is congruent to 0 modulo 1, so the inverse of 8 is the empty value.
    ASSERT_EQ(A::inverse(small<R>(8), small<R>(1), &out), 0);
    EXPECT_EQ(real_length(out), 0u);
}

TEST(ScalarGcd, InverseValues) {
    struct row {
        std::uint64_t a, m;
        std::int64_t want;
    };
    // want is signed: 3 mod 7 gives -2, since -2 * 3 = -6 = 1 mod 7, and 10 gives the same as 3.
    // The scalar routines return 0 even without an inverse, giving 0 for 14 mod 7 and 1 when m is
    // 0.
    const row rows[] = {{3, 7, -2}, {14, 7, 0}, {5, 0, 1}, {1, 5, 1}, {10, 7, -2}, {0, 0, 1}};
    for (const row& r : rows) {
        // Both start at 99 so each routine is seen to overwrite its output.
        std::int32_t v32 = 99;
        std::int64_t v64 = 99;
        ASSERT_EQ(InverseModulo_int32(static_cast<std::uint32_t>(r.a),
                                      static_cast<std::uint32_t>(r.m), &v32),
                  0);
        ASSERT_EQ(InverseModulo_int64(r.a, r.m, &v64), 0);
        EXPECT_EQ(v32, r.want) << r.a << " " << r.m;
        EXPECT_EQ(v64, r.want) << r.a << " " << r.m;
    }
}

TEST(ScalarGcd, InverseRandom) {
    random_source rnd(5);
    for (int i = 0; i < 3000; ++i) {
        // A right shift of 0 to 62 spreads moduli over all sizes; results of 0 or 1 only reach the
        // return-code check.
        const std::uint64_t m64 =
            (static_cast<std::uint64_t>(rnd.gen()) << 32 | rnd.gen()) >> rnd.pick(0, 62);
        const std::uint64_t a64 = static_cast<std::uint64_t>(rnd.gen()) << 32 | rnd.gen();
        std::int64_t v64;
        ASSERT_EQ(InverseModulo_int64(a64, m64, &v64), 0);
        if (m64 > 1 && std::gcd(a64, m64) == 1) {
            const unsigned __int128 mm = m64;
            const unsigned __int128 pos =
                v64 < 0 ? mm - static_cast<std::uint64_t>(-v64) : static_cast<std::uint64_t>(v64);
            // pos and a % m both lie below 2^64, so their product fits in 128 bits.
            ASSERT_EQ((pos * (a64 % m64)) % mm, 1u) << a64 << " " << m64;
            ASSERT_LT(static_cast<unsigned __int128>(v64 < 0 ? -static_cast<__int128>(v64) : v64),
                      mm);
        }
        const auto m32 = static_cast<std::uint32_t>(rnd.gen() >> rnd.pick(0, 30));
        const auto a32 = static_cast<std::uint32_t>(rnd.gen());
        std::int32_t v32;
        ASSERT_EQ(InverseModulo_int32(a32, m32, &v32), 0);
        if (m32 > 1 && std::gcd(a32, m32) == 1) {
            // Computed in 64 bits so m32 + v32 cannot overflow; v32 = -2 with m32 = 7 gives 5.
            const std::int64_t pos = v32 < 0 ? std::int64_t(m32) + v32 : v32;
            ASSERT_EQ((static_cast<std::uint64_t>(pos) * (a32 % m32)) % m32, 1u)
                << a32 << " " << m32;
        }
    }
}

TEST(ScalarGcd, EuclidValues) {
    std::uint32_t g = 0;
    std::int32_t x = 5, y = 0;
    // 7 * 1 + 3 * (-2) = 1.
    ASSERT_EQ(EuclideEtendu_int32(7, 3, &g, &x, &y), 0);
    EXPECT_EQ(g, 1u);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, -2);
    // b = 0: g = a, x = 1, y untouched.
    y = 42;
    ASSERT_EQ(EuclideEtendu_int32(9, 0, &g, &x, &y), 0);
    EXPECT_EQ(g, 9u);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 42);
    std::uint64_t g64 = 0;
    std::int64_t x64 = 0, y64 = 0;
    // Only the gcd and the identity are checked, not particular coefficients.
    ASSERT_EQ(EuclideEtendu_int64(240, 46, &g64, &x64, &y64), 0);
    EXPECT_EQ(g64, 2u);
    EXPECT_EQ(240 * x64 + 46 * y64, 2);
}

TEST(ScalarGcd, EuclidRandom) {
    random_source rnd(9);
    for (int i = 0; i < 3000; ++i) {
        // Shifts of 0 to 63 give values of every size, 0 and 1 included.
        const std::uint64_t a =
            (static_cast<std::uint64_t>(rnd.gen()) << 32 | rnd.gen()) >> rnd.pick(0, 63);
        const std::uint64_t b =
            (static_cast<std::uint64_t>(rnd.gen()) << 32 | rnd.gen()) >> rnd.pick(0, 63);
        std::uint64_t g;
        std::int64_t x, y = 0;
        ASSERT_EQ(EuclideEtendu_int64(a, b, &g, &x, &y), 0);
        ASSERT_EQ(g, std::gcd(a, b));
        // __int128 holds a * x, which can pass 64 bits.
        const __int128 lhs = static_cast<__int128>(a) * x + static_cast<__int128>(b) * y;
        // With b = 0 the routine leaves y as it was before the call, so the identity is asserted
        // only for nonzero b.
        if (b != 0) {
            ASSERT_EQ(lhs, static_cast<__int128>(g)) << a << " " << b;
        }
        // b32 takes b's high half, which is 0 whenever b is below 2^32, so the zero-b path is
        // common here.
        const std::uint32_t a32 = static_cast<std::uint32_t>(a),
                            b32 = static_cast<std::uint32_t>(b >> 32);
        std::uint32_t g32;
        std::int32_t x32, y32 = 0;
        ASSERT_EQ(EuclideEtendu_int32(a32, b32, &g32, &x32, &y32), 0);
        ASSERT_EQ(g32, std::gcd(a32, b32));
        // Coefficients wrap to 32 bits; the identity holds modulo 2^32.
        ASSERT_EQ(static_cast<std::uint32_t>(a32 * static_cast<std::uint32_t>(x32) +
                                             b32 * static_cast<std::uint32_t>(y32)),
                  b32 != 0 ? g32 : a32);
    }
}

} // namespace
} // namespace modarith_test
