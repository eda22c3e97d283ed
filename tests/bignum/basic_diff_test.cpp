// Differential tests of the limb-level routines against GMP, on both limb
// widths, with random operands of every size up to capacity, both signs and
// stored lengths above the real ones.

#include "support.h"

namespace {

using namespace bntest;

// Random cases per test and limb width; ReversalAndRotations runs a third of them, as its
// reference reversal walks every bit.
constexpr int kCases = 1500;

template <typename Ops> class BasicDiff : public ::testing::Test {};
// Every test below runs once for each type in BothWidths, named by WidthName.
TYPED_TEST_SUITE(BasicDiff, BothWidths, WidthName);

// Sets bit n of a new Mpz; BitwiseOperations subtracts 1 from the result to get a mask of n
// one-bits.
template <typename R> Mpz pow2(unsigned long n) {
    Mpz m;
    mpz_setbit(m.get(), n);
    return m;
}

TYPED_TEST(BasicDiff, AddAndSubtractMagnitudes) {
    using Ops = TypeParam;
    using R = typename Ops::R;
    Gen g(1);
    for (int t = 0; t < kCases; ++t) {
        SCOPED_TRACE(seed_note() + " case " + std::to_string(t));
        // Operands stop four limbs short of capacity, leaving room for the carry limb of the sum.
        const R a = g.number<R>(R::capacity - 4), b = g.number<R>(R::capacity - 4);
        R out;
        ASSERT_EQ(Ops::Add(a, b, &out), 0);
        Mpz sum;
        mpz_add(sum.get(), mag(a).get(), mag(b).get());
        EXPECT_EQ(mag(out), sum);
        EXPECT_EQ(out.length, real_len(out));
        EXPECT_TRUE(well_formed(out));
        // Expected flag: when a is zero the sum carries b's flag, when only b is zero it carries
        // a's, and otherwise it is 0.
        const std::uint8_t flag = real_len(a) == 0 ? b.negative : real_len(b) == 0 ? a.negative : 0;
        EXPECT_EQ(out.negative, flag);

        R alias = a;
        Ops::Add(alias, b, &alias);
        EXPECT_EQ(mag(alias), sum);

        // Ordered so that Subtraction never has to go below zero.
        const bool a_big = mpz_cmp(mag(a).get(), mag(b).get()) >= 0;
        const R& hi = a_big ? a : b;
        const R& lo = a_big ? b : a;
        ASSERT_EQ(Ops::Subtraction(hi, lo, &out), 0);
        Mpz diff;
        mpz_sub(diff.get(), mag(hi).get(), mag(lo).get());
        EXPECT_EQ(mag(out), diff);
        EXPECT_EQ(out.length, real_len(out));
        EXPECT_TRUE(well_formed(out));
        EXPECT_EQ(out.negative, real_len(lo) == 0 ? hi.negative : 0);
    }
}

// The flag that the sign table gives a zero result.
template <typename R> std::uint8_t zero_flag(const R& a, const R& b, bool subtract) {
    const bool na = a.negative, nb = b.negative;
    // Addition keeps a shared flag and otherwise takes b's: flags (1, 0) give 0.
    if (!subtract)
        return na == nb ? na : nb;
    // Subtraction flips b's flag first: differing flags give a's, equal flags give the opposite of
    // a's, so 5 - 5 with both flags 0 gives 1.
    return na != nb ? na : !na;
}

TYPED_TEST(BasicDiff, SignedAdditionAndSubtraction) {
    using Ops = TypeParam;
    using R = typename Ops::R;
    Gen g(2);
    for (int t = 0; t < kCases; ++t) {
        SCOPED_TRACE(seed_note() + " case " + std::to_string(t));
        const R a = g.number<R>(R::capacity - 4);
        R b = g.number<R>(R::capacity - 4);
        // Here b takes a's limbs, a stored length raised by g.below(3) limbs and capped at
        // capacity - 4, and a random flag, so zero results and padded operands both arise.
        if (g.below(4) == 0) { // equal magnitudes, possibly another stored length
            b = a;
            b.length = std::min<std::uint32_t>(a.length + static_cast<std::uint32_t>(g.below(3)),
                                               R::capacity - 4);
            b.negative = g.coin();
        }
        for (const bool subtract : {false, true}) {
            R out;
            ASSERT_EQ((subtract ? Ops::SubtractionwithNeg : Ops::AddwithNeg)(a, b, &out), 0);
            Mpz want;
            (subtract ? mpz_sub : mpz_add)(want.get(), signed_value(a).get(),
                                           signed_value(b).get());
            EXPECT_EQ(signed_value(out), want) << (subtract ? "a - b" : "a + b");
            EXPECT_EQ(out.length, real_len(out));
            EXPECT_TRUE(well_formed(out));
            // Only a zero result has its flag checked against zero_flag; for any other result the
            // signed comparison above covers the sign.
            if (mpz_sgn(want.get()) == 0) {
                EXPECT_EQ(out.negative, zero_flag(a, b, subtract));
            }
        }
    }
}

TYPED_TEST(BasicDiff, SumOfSignedScalar) {
    using Ops = TypeParam;
    using R = typename Ops::R;
    using S = typename Ops::Scalar;
    Gen g(3);
    for (int t = 0; t < kCases; ++t) {
        SCOPED_TRACE(seed_note() + " case " + std::to_string(t));
        R x = g.number<R>(R::capacity / 8);
        S v = static_cast<S>(g.next());
        // Case 0 forces the most negative scalar, whose magnitude S cannot hold, and case 1 forces
        // zero.
        if (t == 0)
            v = std::numeric_limits<S>::min();
        if (t == 1)
            v = 0;
        Mpz want = signed_value(x), mv;
        mpz_set_si(mv.get(), static_cast<long>(v));
        mpz_add(want.get(), want.get(), mv.get());
        ASSERT_EQ(Ops::Sum(&x, v), 0);
        EXPECT_EQ(signed_value(x), want);
        EXPECT_TRUE(well_formed(x));
    }
}

TYPED_TEST(BasicDiff, StepsByOneAndTwo) {
    using Ops = TypeParam;
    using R = typename Ops::R;
    Gen g(4);
    for (int t = 0; t < kCases; ++t) {
        SCOPED_TRACE(seed_note() + " case " + std::to_string(t));
        const R a = g.number<R>(R::capacity - 4);
        const Mpz m = mag(a);
        // Expected stored length after the step: a zero-length number becomes one limb, and any
        // other grows by one limb only when the result outgrows its width; with 32-bit limbs, 2^64
        // - 1 in two limbs plus 1 needs 65 bits and so three limbs.
        const auto grown_length = [&](const Mpz& v) {
            if (a.length == 0)
                return std::uint32_t{1};
            return a.length +
                   (mpz_sizeinbase(v.get(), 2) > std::size_t(a.length) * Ops::bits ? 1u : 0u);
        };
        for (const unsigned step : {1u, 2u}) {
            R x = a;
            ASSERT_EQ((step == 1 ? Ops::Increment : Ops::PlusTwo)(&x), 0);
            Mpz want;
            mpz_add_ui(want.get(), m.get(), step);
            EXPECT_EQ(mag(x), want) << "plus " << step;
            EXPECT_EQ(x.length, grown_length(want)) << "plus " << step;
            // The step changes the magnitude and keeps the sign flag.
            EXPECT_EQ(x.negative, a.negative);
            EXPECT_TRUE(well_formed(x));
        }
        R out;
        R x = a;
        // Stepping below a zero magnitude returns -5 from both routines, and Decrement leaves x
        // unchanged.
        if (mpz_sgn(m.get()) == 0) {
            EXPECT_EQ(Ops::Minus1(a, &out), -5);
            EXPECT_EQ(Ops::Decrement(&x), -5);
            EXPECT_TRUE(same(x, a));
            continue;
        }
        Mpz want;
        mpz_sub_ui(want.get(), m.get(), 1);
        ASSERT_EQ(Ops::Minus1(a, &out), 0);
        EXPECT_EQ(mag(out), want);
        // Minus1 gives the length real_len(a) and Decrement keeps a.length, even when the result
        // needs fewer limbs: with 32-bit limbs, 2^32 minus 1 fits one limb yet keeps length 2.
        EXPECT_EQ(out.length, real_len(a));
        EXPECT_EQ(out.negative, a.negative);
        ASSERT_EQ(Ops::Decrement(&x), 0);
        EXPECT_EQ(mag(x), want);
        EXPECT_EQ(x.length, a.length);
        EXPECT_TRUE(well_formed(x));
    }
}

TYPED_TEST(BasicDiff, LimbShifts) {
    using Ops = TypeParam;
    using R = typename Ops::R;
    Gen g(5);
    for (int t = 0; t < kCases; ++t) {
        SCOPED_TRACE(seed_note() + " case " + std::to_string(t));
        // Half-capacity operands, with k below the other half less three, keep the shifted value
        // within capacity.
        const R a = g.number<R>(R::capacity / 2);
        const std::uint32_t r = real_len(a);
        const auto k = static_cast<std::uint32_t>(g.below(R::capacity - (R::capacity / 2) - 3));
        R x = a;
        ASSERT_EQ(Ops::Rightshiftbase(&x, k), 0);
        Mpz want;
        mpz_mul_2exp(want.get(), mag(a).get(), k * Ops::bits);
        EXPECT_EQ(mag(x), want);
        // Rightshiftbase is checked as multiplication by 2^(k*bits); the length becomes
        // max(a.length, k + r), so a.length 5, r 3 and k 4 give 7.
        EXPECT_EQ(x.length, std::max(a.length, k + r));
        EXPECT_TRUE(well_formed(x));

        // d can exceed r, where Leftshiftbase, checked as floor division, must give zero while
        // keeping a.length.
        const auto d = static_cast<std::uint32_t>(g.below(r + 2));
        x = a;
        ASSERT_EQ(Ops::Leftshiftbase(&x, d), 0);
        mpz_fdiv_q_2exp(want.get(), mag(a).get(), d * Ops::bits);
        EXPECT_EQ(mag(x), want);
        EXPECT_EQ(x.length, a.length);
        EXPECT_TRUE(well_formed(x));
    }
}

TYPED_TEST(BasicDiff, BitShifts) {
    using Ops = TypeParam;
    using R = typename Ops::R;
    const unsigned B = Ops::bits;
    Gen g(6);
    for (int t = 0; t < kCases; ++t) {
        SCOPED_TRACE(seed_note() + " case " + std::to_string(t));
        const R a = g.number<R>(R::capacity / 2);
        const std::uint32_t r = real_len(a);
        auto n = static_cast<std::uint32_t>(g.below((R::capacity / 2 - 2) * B));
        // Some cases use a shift that is a multiple of B, so whole-limb shifts are covered.
        if (g.below(4) == 0)
            n = static_cast<std::uint32_t>(g.below(3) * B);

        R x = a;
        ASSERT_EQ(Ops::Rightshiftnbit(&x, n), 0);
        Mpz want;
        mpz_mul_2exp(want.get(), mag(a).get(), n);
        EXPECT_EQ(mag(x), want);
        // Expected length: a zero-length operand gets n / B limbs, any other max(a.length, n / B +
        // r), plus one when the bits still overflow; with B 32, a = 2^31 in one limb and n 1,
        // max(1, 1) = 1, then 33 bits make it 2.
        std::uint32_t len = a.length == 0 ? n / B : std::max(a.length, n / B + r);
        if (a.length != 0 && mpz_sizeinbase(want.get(), 2) > std::size_t(len) * B &&
            mpz_sgn(want.get()))
            ++len;
        EXPECT_EQ(x.length, len);
        EXPECT_TRUE(well_formed(x));

        x = a;
        // The shift is at most (r + 1) * B bits, so shifts that empty the number are included.
        ASSERT_EQ(Ops::Leftshiftnbit(&x, n % (r * B + B + 1)), 0);
        mpz_fdiv_q_2exp(want.get(), mag(a).get(), n % (r * B + B + 1));
        EXPECT_EQ(mag(x), want);
        EXPECT_EQ(x.length, a.length);
        EXPECT_TRUE(well_formed(x));

        x = a;
        ASSERT_EQ(Ops::Rightshiftonebit(&x), 0);
        mpz_mul_2exp(want.get(), mag(a).get(), 1);
        EXPECT_EQ(mag(x), want);
        // A nonzero stored length grows by one limb only when doubling overflows it; a zero length
        // stays zero.
        EXPECT_EQ(x.length,
                  a.length + (a.length && mpz_sizeinbase(want.get(), 2) > std::size_t(a.length) * B
                                  ? 1u
                                  : 0u));
        EXPECT_TRUE(well_formed(x));

        x = a;
        ASSERT_EQ(Ops::Leftshiftonebit(&x), 0);
        mpz_fdiv_q_2exp(want.get(), mag(a).get(), 1);
        EXPECT_EQ(mag(x), want);
        EXPECT_EQ(x.length, a.length);

        // Within the width of a normalised number this is a plain division.
        R norm = a, out;
        norm.length = r;
        // m can reach two bits past the real width, where the quotient is zero, and the output's
        // flag must be 0 whatever a's was.
        const std::uint32_t m = n % (r * B + 3);
        ASSERT_EQ(Ops::Rightshiftnbitwithoutextend(norm, &out, m), 0);
        mpz_fdiv_q_2exp(want.get(), mag(a).get(), m);
        EXPECT_EQ(mag(out), want);
        EXPECT_EQ(out.length, real_len(out));
        EXPECT_EQ(out.negative, 0);
        EXPECT_TRUE(well_formed(out));
    }
}

TYPED_TEST(BasicDiff, BitwiseOperations) {
    using Ops = TypeParam;
    using R = typename Ops::R;
    Gen g(7);
    for (int t = 0; t < kCases; ++t) {
        SCOPED_TRACE(seed_note() + " case " + std::to_string(t));
        const R a = g.number<R>(R::capacity), b = g.number<R>(R::capacity);
        struct Case {
            // Pairs each routine with its GMP counterpart, so one loop checks And, Or and Xor,
            // each expected to trim the length and clear the flag.
            std::int32_t (*op)(typename Ops::R, typename Ops::R, typename Ops::R*);
            void (*ref)(mpz_ptr, mpz_srcptr, mpz_srcptr);
        };
        for (const Case c :
             {Case{Ops::And, mpz_and}, Case{Ops::Or, mpz_ior}, Case{Ops::Xor, mpz_xor}}) {
            R out;
            ASSERT_EQ(c.op(a, b, &out), 0);
            Mpz want;
            c.ref(want.get(), mag(a).get(), mag(b).get());
            EXPECT_EQ(mag(out), want);
            EXPECT_EQ(out.length, real_len(out));
            EXPECT_EQ(out.negative, 0);
            EXPECT_TRUE(well_formed(out));
        }
        R out;
        ASSERT_EQ(Ops::Not(a, &out), 0);
        const std::uint32_t r = real_len(a);
        // Not flips exactly the bits of the r limbs in use, so the reference is (2^(r*bits) - 1)
        // xor a: with 32-bit limbs, a = 1 gives 0xFFFFFFFE in one limb, and zero gives zero with
        // length 0.
        Mpz ones = pow2<R>(r * Ops::bits), want;
        mpz_sub_ui(ones.get(), ones.get(), 1);
        mpz_xor(want.get(), ones.get(), mag(a).get());
        EXPECT_EQ(mag(out), want);
        EXPECT_EQ(out.length, r);
        EXPECT_EQ(out.negative, a.negative);
    }
}

TYPED_TEST(BasicDiff, InspectionAndComparison) {
    using Ops = TypeParam;
    using R = typename Ops::R;
    Gen g(8);
    for (int t = 0; t < kCases; ++t) {
        SCOPED_TRACE(seed_note() + " case " + std::to_string(t));
        const R a = g.number<R>(R::capacity);
        R b = g.coin() ? g.number<R>(R::capacity) : a;
        // Sometimes b gets two extra stored limbs, so comparisons must ignore padding.
        if (g.below(3) == 0)
            b.length = std::min<std::uint32_t>(b.length + 2, R::capacity);
        const Mpz ma = mag(a), mb = mag(b);
        const int cmp = mpz_cmp(ma.get(), mb.get());
        EXPECT_EQ(Ops::Comparison(a, b), (cmp > 0) - (cmp < 0));
        EXPECT_EQ(Ops::Equality(a, b), cmp == 0);
        // mpz_sizeinbase gives 1 for zero, so the product with the sign test makes the expected
        // limb count 0 there.
        EXPECT_EQ(Ops::Reallength(a), (mpz_sizeinbase(ma.get(), 2) + Ops::bits - 1) / Ops::bits *
                                          (mpz_sgn(ma.get()) != 0));
        EXPECT_EQ(Ops::Realnumberbits(a), mpz_sgn(ma.get()) ? mpz_sizeinbase(ma.get(), 2) : 0u);
        // Numberbits counts the stored width, padding included, not the real bits.
        EXPECT_EQ(Ops::Numberbits(a), a.length * Ops::bits);
        EXPECT_EQ(Ops::Equalzero(a), mpz_sgn(ma.get()) == 0);
        EXPECT_EQ(Ops::Equalone(a), mpz_cmp_ui(ma.get(), 1) == 0);
        for (int k = 0; k < 8; ++k) {
            // Indices run up to 64 bits past the capacity, where Testbit must report 0 as
            // mpz_tstbit does.
            const auto i = static_cast<std::uint32_t>(g.below(R::capacity * Ops::bits + 64));
            EXPECT_EQ(Ops::Testbit(a, i), mpz_tstbit(ma.get(), i)) << "bit " << i;
        }
    }
}

TYPED_TEST(BasicDiff, SingleBits) {
    using Ops = TypeParam;
    using R = typename Ops::R;
    Gen g(9);
    for (int t = 0; t < kCases; ++t) {
        SCOPED_TRACE(seed_note() + " case " + std::to_string(t));
        const R a = g.number<R>(R::capacity / 2);
        const auto i = static_cast<std::uint32_t>(g.below(R::capacity * Ops::bits));
        const std::uint32_t k = i / Ops::bits;
        R x = a;
        ASSERT_EQ(Ops::Bittoone(&x, i), 0);
        Mpz want = mag(a);
        mpz_setbit(want.get(), i);
        EXPECT_EQ(mag(x), want);
        // Setting bit i extends the length to k + 1 when needed, and clearing extends it to k:
        // with 32-bit limbs, a.length 1 and i 70 give k 2, so lengths 3 and 2.
        EXPECT_EQ(x.length, std::max(a.length, k + 1));
        EXPECT_TRUE(well_formed(x));

        x = a;
        ASSERT_EQ(Ops::Bittozero(&x, i), 0);
        want = mag(a);
        mpz_clrbit(want.get(), i);
        EXPECT_EQ(mag(x), want);
        EXPECT_EQ(x.length, std::max(a.length, k));
        EXPECT_TRUE(well_formed(x));
    }
}

TYPED_TEST(BasicDiff, ReversalAndRotations) {
    using Ops = TypeParam;
    using R = typename Ops::R;
    Gen g(10);
    for (int t = 0; t < kCases / 3; ++t) {
        SCOPED_TRACE(seed_note() + " case " + std::to_string(t));
        const R a = g.number<R>(R::capacity);
        const Mpz m = mag(a);
        const unsigned long W = a.length * Ops::bits;

        R x = a;
        ASSERT_EQ(Ops::Reversebits(&x), 0);
        Mpz want;
        // Reference reversal over the stored width: bit i moves to W - 1 - i, so padding limbs
        // move the value down; the result is then trimmed and its flag cleared.
        for (unsigned long i = 0; i < W; ++i)
            if (mpz_tstbit(m.get(), i))
                mpz_setbit(want.get(), W - 1 - i);
        EXPECT_EQ(mag(x), want);
        EXPECT_EQ(x.length, real_len(x));
        EXPECT_EQ(x.negative, 0);
        if (W == 0)
            continue;

        // Rotations within the stored width.
        const unsigned long s = g.below(W);
        Mpz lo, hi, mod;
        R out;
        ASSERT_EQ(Ops::Circularleftshift(a, &out, static_cast<std::uint32_t>(s)), 0);
        // Left rotation by s is ((m << s) mod 2^W) xor (m >> (W - s)); the parts never overlap, so
        // with W 8, m 10000001 and s 1 the result is 00000011.
        mpz_mul_2exp(lo.get(), m.get(), s);
        mpz_fdiv_r_2exp(lo.get(), lo.get(), W);
        mpz_fdiv_q_2exp(hi.get(), m.get(), W - s);
        mpz_xor(want.get(), lo.get(), hi.get());
        EXPECT_EQ(mag(out), want) << "left by " << s;
        EXPECT_EQ(out.length, a.length);

        ASSERT_EQ(Ops::Circularrightshift(a, &out, static_cast<std::uint32_t>(s)), 0);
        // Right rotation by s is (m >> s) xor ((m mod 2^s) << (W - s)).
        mpz_fdiv_q_2exp(lo.get(), m.get(), s);
        mpz_fdiv_r_2exp(hi.get(), m.get(), s);
        mpz_mul_2exp(hi.get(), hi.get(), W - s);
        mpz_xor(want.get(), lo.get(), hi.get());
        EXPECT_EQ(mag(out), want) << "right by " << s;
        EXPECT_EQ(out.length, a.length);

        // Rotations within w bits, w not a whole number of limbs, of a < 2^w.
        const unsigned long w = W - 1 - g.below(std::min<unsigned long>(W - 1, Ops::bits - 1));
        if (w % Ops::bits == 0 || w == 0)
            continue;
        R small;
        mpz_fdiv_r_2exp(mod.get(), m.get(), w);
        // small holds m mod 2^w at a's stored length, meeting the rule that the value is below
        // 2^w.
        small = from_mpz<R>(mod, a.length);
        const unsigned long gw = g.below(w);
        ASSERT_EQ(Ops::Circularleftshiftwordnbits(small, &out, static_cast<std::uint32_t>(gw),
                                                  static_cast<std::uint32_t>(w)),
                  0);
        // Expected: (mod >> gw) | ((mod mod 2^gw) << (w - gw)); with w 5, mod 00011 and gw 1 this
        // gives 10001.
        mpz_fdiv_q_2exp(lo.get(), mod.get(), gw);
        mpz_fdiv_r_2exp(hi.get(), mod.get(), gw);
        mpz_mul_2exp(hi.get(), hi.get(), w - gw);
        mpz_ior(want.get(), lo.get(), hi.get());
        EXPECT_EQ(mag(out), want) << "word rotation toward bit 0 by " << gw << " in " << w;
        EXPECT_EQ(out.length, a.length);

        ASSERT_EQ(Ops::Circularrightshiftwordnbits(small, &out, static_cast<std::uint32_t>(gw),
                                                   static_cast<std::uint32_t>(w)),
                  0);
        // Expected: the value shifted up by gw with the bits above w wrapped to the bottom; with w
        // 5, mod 10001 and gw 1, 100010 splits into 00010 and 1, giving 00011.
        mpz_mul_2exp(lo.get(), mod.get(), gw);
        mpz_fdiv_q_2exp(hi.get(), lo.get(), w);
        mpz_fdiv_r_2exp(lo.get(), lo.get(), w);
        mpz_ior(want.get(), lo.get(), hi.get());
        EXPECT_EQ(mag(out), want) << "word rotation toward the top by " << gw << " in " << w;
        EXPECT_EQ(out.length, a.length);
    }
}

} // namespace
