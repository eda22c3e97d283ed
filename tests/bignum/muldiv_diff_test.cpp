// Differential tests of products, division and the reductions against GMP,
// on both limb widths.

#include "bignum/muldiv.h"
#include "support.h"

namespace {

using namespace bntest;

// Extends the basic table Ops_T of one limb width with the product, division and reduction entry
// points, and names the limb type so that scalar operands can be cast to the width under test.
#define BNTEST_MULDIV_OPS(T, LIMB)                                                                 \
    struct MulDiv_##T : Ops_##T {                                                                  \
        using Limb = LIMB;                                                                         \
        static constexpr auto Mult = &Mult_##T;                                                    \
        static constexpr auto LittleMult = &LittleMult_##T;                                        \
        static constexpr auto Karatsuba = &Karatsuba_##T;                                          \
        static constexpr auto Integerdivision = &Integerdivision_##T;                              \
        static constexpr auto ClassicalModulo = &ClassicalModulo_##T;                              \
        static constexpr auto QuotientwithUpperBound = &QuotientwithUpperBound_##T;                \
        static constexpr auto ModuloPower2 = &ModuloPower2_##T;                                    \
        static constexpr auto ModuloLittleMod = &ModuloLittleMod_##T;                              \
        static constexpr auto AddMod = &AddMod_##T;                                                \
    }
BNTEST_MULDIV_OPS(intbase32, std::uint32_t);
BNTEST_MULDIV_OPS(intbase16, std::uint16_t);

// Cases per width in each test; the division test runs twice as many because its dividends are
// split over three kinds.
constexpr int kCases = 1500;

template <typename Ops> class MulDivDiff : public ::testing::Test {};
using Widths = ::testing::Types<MulDiv_intbase32, MulDiv_intbase16>;
// WidthName gives each instantiation the table's name, so a failure shows which limb width broke.
TYPED_TEST_SUITE(MulDivDiff, Widths, WidthName);

TYPED_TEST(MulDivDiff, Products) {
    using Ops = TypeParam;
    using R = typename Ops::R;
    // Each test salts the fixed seed differently, so the tests draw independent but reproducible
    // streams; the trace below prints the seed and the case index for replay.
    Gen g(30);
    for (int t = 0; t < kCases; ++t) {
        SCOPED_TRACE(seed_note() + " case " + std::to_string(t));
        // a gets between 1 and capacity - 3 limbs, counting any slack length.
        const R a = g.number<R>(g.below(R::capacity - 3) + 1);
        // b gets at most capacity - a.length - 3 limbs, so the two stored lengths, which bound the
        // product's limb count, sum to at most capacity - 3; when a already takes that room, b
        // draws zero limbs but may still carry a slack length.
        const R b = g.number<R>(a.length + 3 < R::capacity ? R::capacity - a.length - 3 : 0);
        Mpz want;
        // The signed GMP product is made once; each method's magnitude is compared with its
        // absolute value, and the sign is checked on its own.
        mpz_mul(want.get(), signed_value(a).get(), signed_value(b).get());
        for (const bool kara : {false, true}) {
            R out;
            ASSERT_EQ((kara ? Ops::Karatsuba : Ops::Mult)(a, b, &out), 0);
            Mpz m = want;
            mpz_abs(m.get(), m.get());
            EXPECT_EQ(mag(out), m) << (kara ? "Karatsuba" : "Mult");
            // The flag is the exclusive or of the input flags even when the product is zero, as
            // ProductEdges pins for a zero factor.
            EXPECT_EQ(out.negative, (a.negative != 0) != (b.negative != 0));
            // Equal stored and real lengths mean the result reports no leading zero limbs.
            EXPECT_EQ(out.length, real_len(out));
            EXPECT_TRUE(well_formed(out));
        }
        R sq = a;
        // The square runs only when twice a's stored length fits the capacity, and its output
        // aliases both inputs.
        if (2 * a.length <= R::capacity) {
            Ops::Mult(sq, sq, &sq);
            mpz_mul(want.get(), mag(a).get(), mag(a).get());
            EXPECT_EQ(mag(sq), want) << "aliased square";
        }
        // The scalar is a full random draw cut to the limb width.
        const auto m = static_cast<typename Ops::Limb>(g.next());
        R lm;
        // c has at most capacity - 1 limbs, so its product with one limb always fits.
        const R c = g.number<R>(R::capacity - 1);
        ASSERT_EQ(Ops::LittleMult(c, m, &lm), 0);
        mpz_mul_ui(want.get(), mag(c).get(), m);
        EXPECT_EQ(mag(lm), want);
        // The flag is expected clear whatever c's sign, so only magnitudes are compared.
        EXPECT_EQ(lm.negative, 0);
        EXPECT_EQ(lm.length, real_len(lm));
        EXPECT_TRUE(well_formed(lm));
    }
}

// A dividend built as q*b + r, with quotient limbs that provoke the
// corrections of long division: full limbs, equal top limbs, zero limbs.
template <typename R> R crafted_dividend(Gen& g, const R& b, bool exact) {
    // rb is b's real length, so slack limbs of b do not shrink the room left for q.
    const std::uint32_t rb = real_len(b);
    // q is non-negative, has no slack and has at most capacity - rb - 1 limbs, so q*b fits in
    // capacity - 1 limbs.
    R q = g.number<R>(R::capacity - rb - 1, false, false);
    Mpz v;
    mpz_mul(v.get(), mag(q).get(), mag(b).get());
    if (!exact) {
        Mpz r;
        // r is a random rb-limb value reduced below b; since q*b + r < (q + 1)*b, the quotient
        // stays q and the sum still fits in capacity - 1 limbs.
        mpz_fdiv_r(r.get(), mag(g.number<R>(rb, false, false)).get(), mag(b).get());
        mpz_add(v.get(), v.get(), r.get());
    }
    // Half the time one zero limb of slack is added above the real length, clipped at capacity on
    // the next line.
    const std::uint32_t len = real_len(from_mpz<R>(v)) + static_cast<std::uint32_t>(g.below(2));
    return from_mpz<R>(v, std::min<std::uint32_t>(len, R::capacity));
}

TYPED_TEST(MulDivDiff, DivisionWithRemainder) {
    using Ops = TypeParam;
    using R = typename Ops::R;
    Gen g(31);
    for (int t = 0; t < kCases * 2; ++t) {
        SCOPED_TRACE(seed_note() + " case " + std::to_string(t));
        // Divisors are non-negative and drawn either up to half the capacity or up to four limbs,
        // so both long and short divisors occur.
        R b = g.number<R>(g.coin() ? R::capacity / 2 : 4, false);
        // A zero divisor becomes one, because its error code is covered by the edge tests; the
        // length is raised only if it was 0.
        if (real_len(b) == 0)
            b.limb[0] = 1, b.length = std::max<std::uint32_t>(b.length, 1);
        if (g.below(5) == 0)
            b.limb[real_len(b) - 1] = 1; // largest normalisation shift
        // Kind 0 is a random dividend, kind 1 an exact multiple of b, and kind 2 a multiple plus a
        // remainder below b.
        const unsigned kind = static_cast<unsigned>(g.below(3));
        const R a =
            kind == 0 ? g.number<R>(R::capacity - 1, false) : crafted_dividend(g, b, kind == 1);
        R q, r;
        // A quotient preset to 77 limbs with its flag set shows whether the call touches the
        // quotient's length and flag.
        Ops::Init(&q, 77);
        q.negative = 1;
        ASSERT_EQ(Ops::Integerdivision(a, b, &q, &r), 0);
        Mpz wq, wr;
        mpz_fdiv_qr(wq.get(), wr.get(), mag(a).get(), mag(b).get());
        EXPECT_EQ(mag(r), wr);
        EXPECT_EQ(r.length, real_len(r));
        EXPECT_TRUE(well_formed(r));
        // When |a| < |b|, the quotient keeps its preset length 77 and its flag while every limb
        // reads zero, and r takes a's flag.
        if (mpz_cmp(mag(a).get(), mag(b).get()) < 0) {
            EXPECT_EQ(q.length, 77u);
            EXPECT_EQ(q.negative, 1);
            EXPECT_EQ(Ops::Equalzero(q), 1);
            EXPECT_EQ(r.negative, a.negative);
        } else {
            EXPECT_EQ(mag(q), wq);
            EXPECT_EQ(q.length, real_len(q));
            EXPECT_EQ(q.negative, 0);
            // Otherwise the quotient flag is cleared, and r's flag is 1 exactly when the remainder
            // is zero.
            EXPECT_EQ(r.negative, mpz_sgn(wr.get()) == 0 ? 1 : 0);
        }
        EXPECT_TRUE(well_formed(q));

        R up;
        // The rounded-up quotient is compared with GMP's ceiling division of the magnitudes.
        ASSERT_EQ(Ops::QuotientwithUpperBound(a, b, &up), 0);
        mpz_cdiv_q(wq.get(), mag(a).get(), mag(b).get());
        EXPECT_EQ(mag(up), wq);
        EXPECT_EQ(up.length, real_len(up));
    }
}

TYPED_TEST(MulDivDiff, SignedModulo) {
    using Ops = TypeParam;
    using R = typename Ops::R;
    Gen g(32);
    for (int t = 0; t < kCases; ++t) {
        SCOPED_TRACE(seed_note() + " case " + std::to_string(t));
        // Moduli are non-negative; a zero modulus becomes 3 just below.
        R m = g.number<R>(g.coin() ? R::capacity / 2 : 3, false);
        if (real_len(m) == 0)
            m.limb[0] = 3, m.length = std::max<std::uint32_t>(m.length, 1);
        R a = g.coin() ? g.number<R>(R::capacity - 1) : crafted_dividend(g, m, g.coin());
        // The sign is drawn separately, so crafted exact multiples are also tried negative.
        a.negative = g.coin();
        R out;
        ASSERT_EQ(Ops::ClassicalModulo(a, m, &out), 0);
        Mpz want;
        // GMP's floor remainder of the signed dividend by a positive modulus lies in [0, m), so a
        // = -10 with m = 3 expects 2.
        mpz_fdiv_r(want.get(), signed_value(a).get(), mag(m).get());
        EXPECT_EQ(mag(out), want);
        EXPECT_EQ(out.length, real_len(out));
        EXPECT_TRUE(well_formed(out));
        // The flag of a zero result is left to SignedModuloTable, where it depends on the
        // dividend's flag.
        if (mpz_sgn(want.get()) != 0) {
            EXPECT_EQ(out.negative, 0);
        }
        // With the output aliasing the dividend, the same remainder must come out.
        R alias = a;
        Ops::ClassicalModulo(alias, m, &alias);
        EXPECT_EQ(mag(alias), want);
    }
}

TYPED_TEST(MulDivDiff, PowerOfTwoAndSmallModuli) {
    using Ops = TypeParam;
    using R = typename Ops::R;
    using Limb = typename Ops::Limb;
    Gen g(33);
    for (int t = 0; t < kCases; ++t) {
        SCOPED_TRACE(seed_note() + " case " + std::to_string(t));
        const R a = g.number<R>(R::capacity - 2);
        // k ranges up to two limbs past a's real bits, so 2^k often exceeds |a| and the result
        // must then equal |a|.
        const auto k = static_cast<std::uint32_t>(g.below((real_len(a) + 2) * Ops::bits));
        R out;
        // Presetting length 5 and the flag shows that ModuloPower2 rewrites the length but, by the
        // check below, leaves the flag as it was.
        Ops::Init(&out, 5);
        out.negative = 1;
        ASSERT_EQ(Ops::ModuloPower2(a, k, &out), 0);
        Mpz want;
        mpz_fdiv_r_2exp(want.get(), mag(a).get(), k);
        EXPECT_EQ(mag(out), want) << "mod 2^" << k;
        EXPECT_EQ(out.length, real_len(out));
        EXPECT_EQ(out.negative, 1);
        EXPECT_TRUE(well_formed(out));

        // Shifting a random draw right by a random amount mixes small and full-width moduli; zero
        // becomes 1 because a zero modulus is an error.
        Limb m = static_cast<Limb>(g.next() >> g.below(Ops::bits));
        if (m == 0)
            m = 1;
        Limb r = 0;
        ASSERT_EQ(Ops::ModuloLittleMod(a, m, &r), 0);
        EXPECT_EQ(r, mpz_fdiv_ui(mag(a).get(), m)) << "mod " << m;

        const R b = g.number<R>(R::capacity - 2);
        // n is a limb count in [0, capacity); the sum is taken modulo 2^(n*bits), so n = 0 expects
        // zero.
        const auto n = static_cast<std::uint32_t>(g.below(R::capacity));
        ASSERT_EQ(Ops::AddMod(a, b, &out, n), 0);
        mpz_add(want.get(), mag(a).get(), mag(b).get());
        mpz_fdiv_r_2exp(want.get(), want.get(), n * Ops::bits);
        EXPECT_EQ(mag(out), want);
        // The stored length is exactly n, even when the top limbs of the result are zero.
        EXPECT_EQ(out.length, n);
        EXPECT_TRUE(well_formed(out));
    }
}

} // namespace
