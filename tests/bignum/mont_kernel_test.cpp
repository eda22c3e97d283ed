// The Montgomery kernels one by one against GMP, at every size each takes:
// the portable loops and unrolled products, the MULX products (multiples of
// four words) and the IFMA exponentiations (8 to 64 words), on random
// operands and on the edges (0, 1, n - 1, moduli of all ones or just above
// a power of two). Kernels this processor lacks are skipped.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bignum/detail/mont_fixed.h"
#include "bignum/detail/mont_ifma.h"
#include "bignum/mont_select.h"
#include "modarith_support.h"

namespace modarith_test {
namespace {

namespace ma = bignum::detail::modarith;
using bignum::detail::max_words;
using bignum::detail::word;

mpz from_words(const word* w, std::size_t n) {
    mpz z;
    mpz_import(z, n, -1, sizeof(word), 0, 0, w);
    return z;
}

void to_words(mpz_srcptr z, word* w, std::size_t n) {
    std::memset(w, 0, n * sizeof(word));
    std::size_t count = 0;
    mpz_export(w, &count, -1, sizeof(word), 0, 0, z);
}

// Moduli of `words` words: random, all ones, 2^(64 w - 1) + 1, and one with
// a short top word.
std::vector<mpz> moduli(random_source& rnd, std::size_t words) {
    std::vector<mpz> v;
    const auto bits = static_cast<unsigned long>(64 * words);
    mpz n = rnd.below_power(bits);
    mpz_setbit(n, bits - 1);
    mpz_setbit(n, 0);
    v.push_back(n);
    mpz ones;
    mpz_setbit(ones, bits);
    mpz_sub_ui(ones, ones, 1);
    v.push_back(ones);
    mpz low;
    mpz_setbit(low, bits - 1);
    mpz_add_ui(low, low, 1);
    v.push_back(low);
    if (words > 1) {
        mpz shorter = rnd.bits(bits - 60);
        mpz_setbit(shorter, 0);
        v.push_back(shorter);
    }
    return v;
}

// Operands below n: the edges, then random ones.
std::vector<mpz> operands(random_source& rnd, const mpz& n, int random_count) {
    std::vector<mpz> v{mpz(0), mpz(1)};
    mpz top;
    mpz_sub_ui(top, n, 1);
    v.push_back(top);
    for (int i = 0; i < random_count; ++i)
        v.push_back(rnd.below(n));
    return v;
}

// a b / 2^(64 w) mod n, as every product kernel must give it.
mpz expected_product(const mpz& a, const mpz& b, const mpz& n, std::size_t words) {
    mpz r, inv, radix;
    mpz_setbit(radix, 64 * words);
    mpz_invert(inv, radix, n);
    mpz_mul(r, a, b);
    mpz_mul(r, r, inv);
    mpz_mod(r, r, n);
    return r;
}

using product_fn = void (*)(word*, const word*, const word*, const word*, word, std::size_t);
using square_fn = void (*)(word*, const word*, const word*, word, std::size_t);

void check_kernels(product_fn mul, square_fn sqr, std::size_t words, random_source& rnd,
                   int random_count) {
    for (const mpz& n : moduli(rnd, words)) {
        word nw[max_words], aw[max_words], bw[max_words], rw[max_words];
        to_words(n, nw, words);
        const word n0 = ma::mont_neg_inverse(nw[0]);
        const std::vector<mpz> ops = operands(rnd, n, random_count);
        for (std::size_t i = 0; i < ops.size(); ++i) {
            const mpz& a = ops[i];
            const mpz& b = ops[(i * 7 + 3) % ops.size()];
            to_words(a, aw, words);
            to_words(b, bw, words);
            mul(rw, aw, bw, nw, n0, words);
            ASSERT_EQ(from_words(rw, words), expected_product(a, b, n, words))
                << words << " words, n " << hex(n) << " a " << hex(a) << " b " << hex(b);
            // In place, as the exponentiations call them.
            mul(aw, aw, bw, nw, n0, words);
            ASSERT_EQ(from_words(aw, words), expected_product(a, b, n, words)) << words;
            to_words(a, aw, words);
            sqr(rw, aw, nw, n0, words);
            ASSERT_EQ(from_words(rw, words), expected_product(a, a, n, words))
                << words << " words, square of " << hex(a);
        }
        // The product also takes a first operand of all-ones words (above n),
        // whose rows carry into the total's top word.
        mpz ones;
        mpz_setbit(ones, 64 * words);
        mpz_sub_ui(ones, ones, 1);
        to_words(ones, aw, words);
        for (const mpz& b : {ops[1], ops[2], ops.back()}) {
            to_words(b, bw, words);
            mul(rw, aw, bw, nw, n0, words);
            ASSERT_EQ(from_words(rw, words), expected_product(ones, b, n, words))
                << words << " words, all ones times " << hex(b) << " mod " << hex(n);
        }
    }
}

TEST(MontKernel, PortableLoopsAtEverySize) {
    random_source rnd(1);
    for (std::size_t words = 1; words <= max_words; words += (words < 40 ? 1 : 7))
        check_kernels(&ma::mont_mul<ma::mac_portable>, &ma::mont_sqr<ma::mac_portable>, words, rnd,
                      4);
}

TEST(MontKernel, DefaultKernelsAtEverySize) {
    // The unrolled 16, 24 and 32 words and the loops, with the default word
    // product, whichever kernel is in force.
    random_source rnd(2);
    for (MontKernel k : {MontKernel::portable, MontKernel::mulx}) {
        if (!MontKernelForce(k))
            continue;
        for (std::size_t words = 1; words <= max_words; words += (words < 40 ? 1 : 5))
            check_kernels(&ma::mont_mul_any<ma::mac_default>, &ma::mont_sqr_any<ma::mac_default>,
                          words, rnd, 3);
    }
    MontKernelReset();
}

#if defined(CERTIVANE_MONT_MULX)
TEST(MontKernel, MulxAtEverySize) {
    if (!MontKernelAvailable(MontKernel::mulx))
        GTEST_SKIP() << "no BMI2 and ADX here";
    random_source rnd(3);
    for (std::size_t words = 4; words <= max_words; words += 4)
        check_kernels(&ma::mont_mul_mulx, &ma::mont_sqr_mulx, words, rnd, 6);
}
#endif

#if defined(CERTIVANE_MONT_IFMA)
// The exponentiation kernels against mpz_powm from 8 to 64 words (every
// register count and the sizes around the RSA ones), with bases on the
// edges and exponents of many lengths.
TEST(MontKernel, IfmaPowersAtEverySize) {
    if (!MontKernelAvailable(MontKernel::ifma))
        GTEST_SKIP() << "no AVX-512 IFMA here";
    random_source rnd(4);
    for (std::size_t words : {8u,  9u,  10u, 11u, 12u, 13u, 15u, 16u, 17u, 20u, 23u,
                              24u, 25u, 31u, 32u, 40u, 47u, 48u, 56u, 63u, 64u}) {
        for (const mpz& n : moduli(rnd, words)) {
            ma::mont_modulus m;
            const intbase32 rn = record<intbase32>(n);
            ma::mont_prepare<ma::mac_default>(rn, real_length(rn), m);
            const std::vector<mpz> bases = operands(rnd, n, 1);
            for (std::size_t i = 0; i < bases.size(); ++i) {
                const std::size_t ewords = 1 + (i * 5 + words) % words;
                const mpz e = rnd.below_power(64 * ewords);
                word bw[max_words], ew[max_words], out[max_words], out2[max_words];
                to_words(bases[i], bw, m.words);
                to_words(e, ew, ewords);
                mpz want;
                mpz_powm(want, bases[i], e, n);
                ma::ifma_power_public(out, bw, ew, ewords, mpz_sizeinbase(e, 2), m);
                if (mpz_sgn(e.v) != 0) { // the callers never ask for x^0
                    ASSERT_EQ(from_words(out, m.words), want) << words << " words, public";
                }
                ma::ifma_power_secret(out, bw, ew, ewords, m);
                ASSERT_EQ(from_words(out, m.words), want) << words << " words, secret";
                ma::ifma_power_secret_x2(out, bw, ew, m, out2, bw, ew, m, ewords);
                ASSERT_EQ(from_words(out, m.words), want) << words << " words, pair";
                ASSERT_EQ(from_words(out2, m.words), want) << words << " words, pair";
            }
        }
    }
}
#endif

} // namespace
} // namespace modarith_test
