// Modular exponentiation, Montgomery products and Barrett reduction against
// GMP, on both limb sizes, plus the cases GMP cannot judge: result codes,
// stored lengths, flags and the special cases.

#include <gtest/gtest.h>

#include <vector>

#include "bignum/detail/expmod_impl.h"
#include "bignum/mont_select.h"
#include "modarith_api.h"
#include "modarith_support.h"

namespace modarith_test {
namespace {

// Every case on both limb sizes and on each Montgomery kernel in turn
// (those this processor lacks are skipped).
template <typename R, MontKernel K> struct on_kernel {
    using record = R;
    static constexpr MontKernel kernel = K;
};

template <typename C> class ExpModTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!MontKernelForce(C::kernel))
            GTEST_SKIP() << "this processor lacks the kernel";
    }
    void TearDown() override { MontKernelReset(); }
};
using Configs = ::testing::Types<
    on_kernel<intbase32, MontKernel::portable>, on_kernel<intbase32, MontKernel::mulx>,
    on_kernel<intbase32, MontKernel::ifma>, on_kernel<intbase16, MontKernel::portable>,
    on_kernel<intbase16, MontKernel::mulx>, on_kernel<intbase16, MontKernel::ifma>>;
TYPED_TEST_SUITE(ExpModTest, Configs);

template <typename R> using exp_fn = std::int32_t (*)(R, R, R, R*);

// A result record that a routine must overwrite.
template <typename R> R dirty() {
    R x;
    for (std::size_t i = 0; i < R::capacity; ++i)
        x.limb[i] = static_cast<typename R::limb_type>(0);
    x.limb[0] = 0x5A5A;
    x.limb[3] = 0x1234;
    x.length = 4;
    x.negative = 1;
    return x;
}

// fn(base, e, n) is `expect`, normalised, flag 0, nothing above the length.
template <typename R>
::testing::AssertionResult gives(exp_fn<R> fn, const R& base, const R& e, const R& n,
                                 mpz_srcptr expect) {
    R out = dirty<R>();
    const std::int32_t rc = fn(base, e, n, &out);
    if (rc != 0)
        return ::testing::AssertionFailure() << "code " << rc;
    mpz got = magnitude(out);
    if (mpz_cmp(got, expect) != 0)
        return ::testing::AssertionFailure()
               << "got " << hex(got) << " want " << hex(expect) << " base " << hex(magnitude(base))
               << " e " << hex(magnitude(e)) << " n " << hex(magnitude(n));
    if (out.length != real_length(out) || out.negative != 0 || !tail_clear(out))
        return ::testing::AssertionFailure()
               << "length " << out.length << " flag " << int(out.negative);
    return ::testing::AssertionSuccess();
}

// Modulus sizes in bits: many small ones, limb edges, and a few RSA sizes.
std::vector<unsigned> modulus_bits(random_source& rnd, unsigned count, unsigned max_bits) {
    std::vector<unsigned> v;
    for (unsigned b :
         {2u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 127u, 128u, 129u, 192u, 512u, 1024u})
        if (b <= max_bits)
            v.push_back(b);
    while (v.size() < count)
        v.push_back(rnd.pick(2, max_bits));
    return v;
}

TYPED_TEST(ExpModTest, OddModuliMatchGmp) {
    using R = typename TypeParam::record;
    using A = api<R>;
    random_source rnd(11 + A::limb_bits);
    for (unsigned bits : modulus_bits(rnd, 700, 700)) {
        mpz n = rnd.bits(bits);
        mpz_setbit(n, 0);
        const mpz base = (bits & 1) ? rnd.below(n) : rnd.bits(rnd.pick(1, bits - 1));
        const mpz e = (bits % 3 == 0) ? rnd.bits(rnd.pick(1, bits + 40))
                                      : rnd.below_power(rnd.pick(2, bits + 40));
        mpz want;
        mpz_powm(want, base, e, n);
        if (mpz_sgn(base.v) == 0 && mpz_sgn(e.v) != 0)
            continue; // zero keeps the output's length: see the special cases
        const R rb = record<R>(base), re = record<R>(e), rn = record<R>(n);
        ASSERT_TRUE(gives<R>(A::exp_mod, rb, re, rn, want));
        ASSERT_TRUE(gives<R>(A::exp_mod_alw, rb, re, rn, want));
        ASSERT_TRUE(gives<R>(A::exp_mod_odd, rb, re, rn, want));
        ASSERT_TRUE(gives<R>(A::exp_mod_odd_alw, rb, re, rn, want));
    }
}

// Large odd moduli, one table: the RSA sizes, and the sizes that take the
// unrolled kernels (16, 24 and 32 words of 64 bits) beside neighbours that
// take the loops.
TYPED_TEST(ExpModTest, LargeModuliMatchGmp) {
    using R = typename TypeParam::record;
    using A = api<R>;
    struct Row {
        unsigned bits;
        const char* why;
    };
    const Row rows[] = {
        {1024, "RSA 1024, unrolled 16 words"}, {1056, "one word over 1024"},
        {2048, "RSA 2048, unrolled 32 words"}, {4096, "RSA 4096"},
        {1000, "below an unrolled size"},      {970, "below an unrolled size"},
        {1536, "unrolled 24 words"},           {1500, "below an unrolled size"},
        {2000, "below an unrolled size"},      {1990, "below an unrolled size"},
    };
    random_source rnd(29 + A::limb_bits);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        mpz n = rnd.bits(row.bits);
        mpz_setbit(n, 0);
        const mpz base = rnd.below(n), e = rnd.below_power(row.bits);
        mpz want;
        mpz_powm(want, base, e, n);
        const R rb = record<R>(base), re = record<R>(e), rn = record<R>(n);
        ASSERT_TRUE(gives<R>(A::exp_mod, rb, re, rn, want)) << row.bits;
        ASSERT_TRUE(gives<R>(A::exp_mod_alw, rb, re, rn, want)) << row.bits;
    }
}

TYPED_TEST(ExpModTest, EvenModuliMatchGmp) {
    using R = typename TypeParam::record;
    using A = api<R>;
    random_source rnd(41 + A::limb_bits);
    for (unsigned bits : modulus_bits(rnd, 160, 200)) {
        mpz n = rnd.bits(bits);
        mpz_clrbit(n, 0);
        if (mpz_sgn(n.v) == 0)
            continue;
        // The base may exceed the modulus as long as it has no more limbs.
        const mpz base = (bits & 1) ? rnd.below(n) : rnd.below_power(bits);
        const mpz e = rnd.below_power(rnd.pick(2, 70));
        mpz want;
        mpz_powm(want, base, e, n);
        const R rb = record<R>(base), re = record<R>(e), rn = record<R>(n);
        if (mpz_sgn(base.v) == 0 || mpz_cmp_ui(e.v, 1) <= 0 || mpz_cmp_ui(base.v, 1) == 0)
            continue; // special cases have their own table
        ASSERT_TRUE(gives<R>(A::exp_mod, rb, re, rn, want));
        ASSERT_TRUE(gives<R>(A::exp_mod_alw, rb, re, rn, want));
        ASSERT_TRUE(gives<R>(A::exp_mod_even, rb, re, rn, want));
        ASSERT_TRUE(gives<R>(A::exp_mod_even_alw, rb, re, rn, want));
        if (bits < 64) { // the even routines take any modulus
            mpz_setbit(n, 0);
            mpz_powm(want, base, e, n);
            ASSERT_TRUE(gives<R>(A::exp_mod_even, rb, re, record<R>(n), want));
            ASSERT_TRUE(gives<R>(A::exp_mod_even_alw, rb, re, record<R>(n), want));
        }
    }
}

TYPED_TEST(ExpModTest, StoredLengthsDoNotMatter) {
    using R = typename TypeParam::record;
    using A = api<R>;
    random_source rnd(53 + A::limb_bits);
    for (int i = 0; i < 60; ++i) {
        mpz n = rnd.bits(rnd.pick(20, 300));
        if (i % 2 == 0)
            mpz_setbit(n, 0);
        else
            mpz_clrbit(n, 0);
        const mpz base = rnd.below(n), e = rnd.bits(rnd.pick(2, 40));
        if (mpz_cmp_ui(base.v, 1) <= 0)
            continue;
        mpz want;
        mpz_powm(want, base, e, n);
        // Leading zero limbs in every operand.
        const R rb = record<R>(base, real_length(record<R>(base)) + 2);
        const R re = record<R>(e, real_length(record<R>(e)) + 3);
        const R rn = record<R>(n, real_length(record<R>(n)) + 1);
        for (exp_fn<R> fn : {A::exp_mod, A::exp_mod_alw})
            ASSERT_TRUE(gives<R>(fn, rb, re, rn, want));
    }
}

TYPED_TEST(ExpModTest, OddRoutinesUseOnlyTheLimbsOfTheModulusLength) {
    // The base enters the Montgomery form through its limbs below the
    // modulus's length; callers keep it that short.
    using R = typename TypeParam::record;
    using A = api<R>;
    random_source rnd(61 + A::limb_bits);
    for (int i = 0; i < 40; ++i) {
        mpz n = rnd.bits(A::limb_bits * rnd.pick(1, 6));
        mpz_setbit(n, 0);
        const std::size_t k = real_length(record<R>(n));
        const mpz base = rnd.bits(static_cast<unsigned long>(A::limb_bits * (k + 1)));
        const mpz e = rnd.bits(rnd.pick(2, 50));
        mpz low, want;
        mpz_fdiv_r_2exp(low, base, A::limb_bits * k);
        mpz_powm(want, low, e, n);
        if (mpz_sgn(low.v) == 0)
            continue;
        for (exp_fn<R> fn : {A::exp_mod_odd, A::exp_mod_odd_alw})
            ASSERT_TRUE(gives<R>(fn, record<R>(base), record<R>(e), record<R>(n), want));
    }
}

TYPED_TEST(ExpModTest, SpecialCases) {
    using R = typename TypeParam::record;
    using A = api<R>;
    const exp_fn<R> all[] = {A::exp_mod,      A::exp_mod_alw,     A::exp_mod_odd,
                             A::exp_mod_even, A::exp_mod_odd_alw, A::exp_mod_even_alw};
    const exp_fn<R> odd[] = {A::exp_mod, A::exp_mod_alw, A::exp_mod_odd, A::exp_mod_odd_alw};
    const exp_fn<R> even[] = {A::exp_mod, A::exp_mod_alw, A::exp_mod_even, A::exp_mod_even_alw};
    const mpz want445(445), want376(376);
    for (exp_fn<R> fn : odd)
        EXPECT_TRUE(gives<R>(fn, small<R>(4), small<R>(13), small<R>(497), want445));
    for (exp_fn<R> fn : even)
        EXPECT_TRUE(gives<R>(fn, small<R>(4), small<R>(13), small<R>(498), want376));

    for (exp_fn<R> fn : all) {
        // Exponent zero: 1 with length 1, whatever the base and the modulus.
        for (const R& n : {small<R>(497), small<R>(498), small<R>(0, 3)}) {
            R out = dirty<R>();
            if (fn == A::exp_mod || fn == A::exp_mod_alw) {
                if (real_length(n) == 0)
                    continue; // the dispatchers test the modulus first
            }
            ASSERT_EQ(fn(small<R>(0), small<R>(0, 2), n, &out), 0);
            EXPECT_EQ(out.limb[0], 1u);
            EXPECT_EQ(out.length, 1u);
            EXPECT_EQ(out.negative, 0);
            EXPECT_TRUE(tail_clear(out));
        }
        // Zero modulus: -8, out untouched.
        R out = dirty<R>();
        EXPECT_EQ(fn(small<R>(3), small<R>(5), small<R>(0, 2), &out), -8);
        EXPECT_EQ(out.limb[0], dirty<R>().limb[0]);
        EXPECT_EQ(out.length, 4u);
        // Base zero: limbs cleared, length and flag kept.
        out = dirty<R>();
        ASSERT_EQ(fn(small<R>(0, 2), small<R>(5), small<R>(497), &out), 0);
        EXPECT_EQ(real_length(out), 0u);
        EXPECT_EQ(out.length, 4u);
        EXPECT_EQ(out.negative, 1);
        // Base one: 1, even modulo 1.
        out = dirty<R>();
        ASSERT_EQ(fn(small<R>(1, 3), small<R>(5), small<R>(1), &out), 0);
        EXPECT_EQ(out.limb[0], 1u);
        EXPECT_EQ(out.length, 1u);
    }
    // The dispatchers test the modulus before the exponent.
    R out = dirty<R>();
    EXPECT_EQ(A::exp_mod(small<R>(3), small<R>(0), small<R>(0), &out), -8);
    EXPECT_EQ(A::exp_mod_alw(small<R>(3), small<R>(0), small<R>(0), &out), -8);

    // Modulus 1: the plain odd routine has it as a special case (limbs
    // cleared, length kept); the ladder computes it (length 0).
    out = dirty<R>();
    ASSERT_EQ(A::exp_mod_odd(small<R>(5), small<R>(3), small<R>(1), &out), 0);
    EXPECT_EQ(real_length(out), 0u);
    EXPECT_EQ(out.length, 4u);
    out = dirty<R>();
    ASSERT_EQ(A::exp_mod_odd_alw(small<R>(5), small<R>(3), small<R>(1), &out), 0);
    EXPECT_EQ(out.length, 0u);
    EXPECT_EQ(out.negative, 0);
    EXPECT_TRUE(tail_clear(out));

    // Base n - 1 with an even exponent gives 1.
    const mpz one(1);
    for (exp_fn<R> fn : odd)
        EXPECT_TRUE(gives<R>(fn, small<R>(496), small<R>(10), small<R>(497), one));
    for (exp_fn<R> fn : even)
        EXPECT_TRUE(gives<R>(fn, small<R>(497), small<R>(10), small<R>(498), one));

    // Exponent one: the plain odd routine divides, the others reduce by
    // Barrett, which refuses a base of more than 2k + 1 limbs.
    mpz big;
    mpz_ui_pow_ui(big, 7, 200);
    mpz big_mod;
    mpz_mod_ui(big_mod, big, 497);
    EXPECT_TRUE(gives<R>(A::exp_mod_odd, record<R>(big), small<R>(1), small<R>(497), big_mod));
    out = dirty<R>();
    EXPECT_EQ(A::exp_mod_odd_alw(record<R>(big), small<R>(1), small<R>(497), &out), -11);
    EXPECT_EQ(A::exp_mod_even(record<R>(big), small<R>(1), small<R>(498), &out), -11);
    EXPECT_EQ(A::exp_mod_even_alw(record<R>(big), small<R>(1), small<R>(498), &out), -11);
    EXPECT_EQ(out.length, 4u);
    mpz_set_ui(big, 600);
    mpz_set_ui(big_mod, 600 % 497);
    EXPECT_TRUE(gives<R>(A::exp_mod_odd_alw, record<R>(big), small<R>(1), small<R>(497), big_mod));
}

// The word-by-word Montgomery rounds, modelled in GMP for any operands.
template <typename R>
mpz montgomery_model(const mpz& x, const mpz& y, const mpz& n, unsigned long np) {
    const unsigned lb = api<R>::limb_bits;
    const std::size_t k = real_length(record<R>(n));
    mpz t, xj;
    const unsigned long mask = (lb == 32) ? 0xFFFFFFFFul : 0xFFFFul;
    const unsigned long y0 = mpz_get_ui(y) & mask;
    const unsigned long y0np = (y0 * (np & mask)) & mask;
    for (std::size_t j = 0; j < k; ++j) {
        mpz_fdiv_q_2exp(xj, x, lb * j);
        const unsigned long xjv = mpz_get_ui(xj) & mask;
        const unsigned long t0 = mpz_get_ui(t) & mask;
        const unsigned long u = (t0 * (np & mask) + xjv * y0np) & mask;
        mpz_addmul_ui(t, y, xjv);
        mpz_addmul_ui(t, n, u);
        mpz_fdiv_q_2exp(t, t, lb);
    }
    if (mpz_cmp(t, n) >= 0)
        mpz_sub(t, t, n);
    return t;
}

TYPED_TEST(ExpModTest, MontgomeryMatchesItsRounds) {
    using R = typename TypeParam::record;
    using A = api<R>;
    random_source rnd(71 + A::limb_bits);
    const unsigned lb = A::limb_bits;
    for (int i = 0; i < 1500; ++i) {
        // Mostly small; then the unrolled sizes (32, 48, 64 limbs of 32 bits
        // or twice as many of 16) and a few large ones.
        const auto unrolled = static_cast<unsigned>(i % 3 + 2) * 16 * 32 / lb;
        const unsigned k = (i < 1400) ? rnd.pick(1, 12) : (i < 1460) ? unrolled : rnd.pick(60, 140);
        mpz n = rnd.bits(lb * k - rnd.pick(0, lb - 1));
        const bool odd = i % 10 != 0;
        if (odd)
            mpz_setbit(n, 0);
        else
            mpz_clrbit(n, 0);
        if (mpz_sgn(n.v) == 0)
            continue;
        // n' from the low limb; a few calls carry garbage in the high bits.
        mpz binv, b;
        mpz_setbit(b, lb);
        unsigned long np = rnd.pick(0, 0xFFFF);
        if (odd && mpz_invert(binv, n, b) != 0) {
            mpz_sub(binv, b, binv);
            np = mpz_get_ui(binv);
        }
        typename A::nprime_t np_arg = static_cast<typename A::nprime_t>(np);
        if (i % 7 == 0)
            np_arg |= static_cast<typename A::nprime_t>(rnd.pick(1, 0xFFFF)) << lb;
        // Inside the contract x, y < n; some x and y reach up to the limb
        // width of n, where the rounds still define the result.
        const std::size_t kk = real_length(record<R>(n));
        const mpz x = (i % 5 == 0) ? rnd.below_power(lb * kk) : rnd.below(n);
        const mpz y = (i % 6 == 0) ? rnd.below_power(lb * kk) : rnd.below(n);
        const mpz want = montgomery_model<R>(x, y, n, np);
        R out = dirty<R>();
        ASSERT_EQ(A::montgomery(record<R>(x), record<R>(y), record<R>(n), np_arg, &out), 0);
        ASSERT_EQ(mpz_cmp(magnitude(out), want), 0) << "k " << kk << " i " << i;
        ASSERT_EQ(out.length, real_length(out));
        ASSERT_EQ(out.negative, 0);
        ASSERT_TRUE(tail_clear(out));
    }
}

TYPED_TEST(ExpModTest, MontgomeryOfRSquaredAndOne) {
    using R = typename TypeParam::record;
    using A = api<R>;
    random_source rnd(83 + A::limb_bits);
    const unsigned lb = A::limb_bits;
    for (int i = 0; i < 50; ++i) {
        mpz n = rnd.bits(rnd.pick(8, 600));
        mpz_setbit(n, 0);
        const std::size_t k = real_length(record<R>(n));
        mpz radix, r2, b, binv, x = rnd.below(n), xr, back;
        mpz_setbit(radix, lb * k);
        mpz_mul(r2, radix, radix);
        mpz_mod(r2, r2, n);
        mpz_setbit(b, lb);
        mpz_invert(binv, n, b);
        mpz_sub(binv, b, binv);
        const auto np = static_cast<typename A::nprime_t>(mpz_get_ui(binv));
        R out;
        ASSERT_EQ(A::montgomery(record<R>(x), record<R>(r2), record<R>(n), np, &out), 0);
        mpz_mul(xr, x, radix);
        mpz_mod(xr, xr, n);
        ASSERT_EQ(mpz_cmp(magnitude(out), xr), 0);
        ASSERT_EQ(A::montgomery(out, small<R>(1), record<R>(n), np, &out), 0);
        ASSERT_EQ(mpz_cmp(magnitude(out), x), 0);
    }
}

TYPED_TEST(ExpModTest, BarrettMatchesGmp) {
    using R = typename TypeParam::record;
    using A = api<R>;
    random_source rnd(97 + A::limb_bits);
    const unsigned lb = A::limb_bits;
    for (int i = 0; i < 1200; ++i) {
        const mpz n = rnd.bits(i < 1150 ? rnd.pick(1, 400) : rnd.pick(1000, 4096));
        const std::size_t k = real_length(record<R>(n));
        R mu;
        ASSERT_EQ(A::mu(record<R>(n), &mu), 0);
        mpz want_mu;
        mpz_setbit(want_mu, 2 * lb * k);
        mpz_fdiv_q(want_mu, want_mu, n);
        ASSERT_EQ(mpz_cmp(magnitude(mu), want_mu), 0);
        ASSERT_EQ(mu.length, real_length(mu));

        mpz x;
        switch (i % 4) {
        case 0:
            x = rnd.below_power(lb * (2 * k + 1));
            break;
        case 1:
            x = rnd.bits(lb * (2 * k + 1));
            break;
        case 2:
            mpz_mul(x, n, rnd.below_power(lb * (k + 1)));
            break; // exact multiple
        default:
            x = rnd.below_power(rnd.pick(1, static_cast<unsigned>(lb * (2 * k + 1))));
            break;
        }
        mpz want;
        mpz_mod(want, x, n);
        R out = dirty<R>();
        ASSERT_EQ(A::barrett(record<R>(x), record<R>(n), mu, &out), 0);
        ASSERT_EQ(mpz_cmp(magnitude(out), want), 0) << hex(x) << " mod " << hex(n);
        ASSERT_EQ(out.length, real_length(out));
        ASSERT_TRUE(tail_clear(out));
        if (mpz_sgn(want.v) != 0) {
            ASSERT_EQ(out.negative, 0);
        }

        // One limb too many.
        mpz too_long = rnd.bits(lb * (2 * k + 2));
        out = dirty<R>();
        ASSERT_EQ(A::barrett(record<R>(too_long), record<R>(n), mu, &out), -11);
        ASSERT_EQ(out.length, 4u);
    }
}

TYPED_TEST(ExpModTest, BarrettEdges) {
    using R = typename TypeParam::record;
    using A = api<R>;
    R mu, out = dirty<R>();
    EXPECT_EQ(A::mu(small<R>(0, 3), &mu), -7);
    EXPECT_EQ(A::barrett(small<R>(5), small<R>(0, 2), small<R>(1), &out), -11);
    EXPECT_EQ(A::barrett(small<R>(0), small<R>(0), small<R>(1), &out), -11);
    ASSERT_EQ(A::mu(small<R>(497), &mu), 0);
    // x < n comes back as it is; x = n gives zero.
    ASSERT_EQ(A::barrett(small<R>(300, 3), small<R>(497), mu, &out), 0);
    EXPECT_EQ(out.limb[0], 300u);
    EXPECT_EQ(out.length, 1u);
    EXPECT_EQ(out.negative, 0);
    ASSERT_EQ(A::barrett(small<R>(497), small<R>(497), mu, &out), 0);
    EXPECT_EQ(real_length(out), 0u);
    EXPECT_EQ(out.length, 0u);
}

// The portable word product against the default one through whole
// exponentiations, so that both stay correct on this machine.
TYPED_TEST(ExpModTest, BothWordProductsAgree) {
    using R = typename TypeParam::record;
    namespace ma = bignum::detail::modarith;
    random_source rnd(101 + api<R>::limb_bits);
    for (int i = 0; i < 80; ++i) {
        mpz n = rnd.bits(i < 78 ? rnd.pick(2, 700) : 2048);
        mpz_setbit(n, 0);
        const mpz base = rnd.below(n), e = rnd.below_power(mpz_sizeinbase(n, 2) + 3);
        mpz want;
        mpz_powm(want, base, e, n);
        for (auto kind : {ma::exp_kind::plain, ma::exp_kind::uniform}) {
            R out = small<R>(0);
            ASSERT_EQ(ma::expmod_odd<ma::mac_portable>(record<R>(base), record<R>(e), record<R>(n),
                                                       out, kind),
                      0);
            if (mpz_cmp_ui(base.v, 1) > 0 && mpz_cmp_ui(e.v, 1) > 0) {
                ASSERT_EQ(mpz_cmp(magnitude(out), want), 0);
            }
#ifdef CERTIVANE_MONT_ASM
            R out2 = small<R>(0);
            ASSERT_EQ(ma::expmod_odd<ma::mac_asm>(record<R>(base), record<R>(e), record<R>(n), out2,
                                                  kind),
                      0);
            ASSERT_EQ(mpz_cmp(magnitude(out), magnitude(out2)), 0);
#endif
        }
    }
}

} // namespace
} // namespace modarith_test
