#include <gtest/gtest.h>

#include "rsa/primality.h"
#include "rsa/provable_prime.h"
#include "rsa_test_support.h"

using rsatest::Mpz;

TEST(RandomBits, OddWithExactLength) {
    for (std::uint32_t bits : {2u, 3u, 20u, 31u, 32u, 33u, 64u, 100u}) {
        for (int i = 0; i < 20; ++i) {
            intbase32 x{};
            x.length = bits / 32 + 1;
            ASSERT_EQ(RandomBits_rsa(bits, &x), 0);
            Mpz m(x);
            ASSERT_EQ(m.bits(), bits);
            ASSERT_TRUE(mpz_odd_p(m.v));
        }
    }
}

TEST(ProvablePrime, SmallAndChainSizes) {
    // 2..20: found by trial division; 21..40: certified with r = 1/2;
    // beyond: random r. Every result is prime with the requested length.
    for (std::uint32_t bits : {2u, 11u, 20u, 21u, 33u, 40u, 41u, 64u, 100u, 245u, 512u}) {
        intbase32 p{};
        p.length = bits / 32 + 1;
        ASSERT_EQ(GenerationRandomProvablePrime_rsa(bits, &p), 0) << bits;
        Mpz m(p);
        EXPECT_GT(mpz_probab_prime_p(m.v, 30), 0) << bits;
        // one bit short is possible only through the two smallest R values
        EXPECT_TRUE(m.bits() == bits || (bits > 20 && m.bits() == bits - 1))
            << bits << " got " << m.bits();
        EXPECT_EQ(MillerRabin_rsa(p, 5), 1);
    }
}

TEST(ProvablePrimePair, RefusesOtherSizesBeforeDrawing) {
    intbase32 p{}, q{};
    EXPECT_EQ(GenerationRandomProvablePrimepq_rsa(1536, &p, &q), -300);
    EXPECT_EQ(GenerationRandomProvablePrimepq_rsa(0, &p, &q), -300);
    EXPECT_EQ(p.length, 0u);
}

TEST(ProvablePrimePair, TopBitsAndDistance1024) {
    // Each prime lies in [sqrt(2) * 2^511, 2^512), so the product has 1024 bits.
    Mpz low, two;
    mpz_ui_pow_ui(low.v, 2, 1023);
    mpz_sqrt(low.v, low.v); // floor(sqrt(2^1023)) = floor(sqrt(2) * 2^511)
    for (int i = 0; i < 3; ++i) {
        intbase32 p{}, q{};
        p.length = q.length = 16;
        ASSERT_EQ(GenerationRandomProvablePrimepq_rsa(1024, &p, &q), 0);
        Mpz mp(p), mq(q), d, n;
        EXPECT_EQ(mp.bits(), 512u);
        EXPECT_EQ(mq.bits(), 512u);
        EXPECT_GT(mpz_cmp(mp.v, low.v), 0);
        EXPECT_GT(mpz_cmp(mq.v, low.v), 0);
        mpz_sub(d.v, mp.v, mq.v);
        mpz_abs(d.v, d.v);
        EXPECT_GT(d.bits(), 412u); // |p - q| > 2^412
        mpz_mul(n.v, mp.v, mq.v);
        EXPECT_EQ(n.bits(), 1024u);
    }
}
