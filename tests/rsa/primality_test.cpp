/*
 * Checks the prime-testing steps used in key generation against GMP. Numbers reach the library as
 * intbase32 limb arrays built by rsatest::small or rsatest::number. Their length in limbs includes
 * leading zero limbs, and several cases show that this length changes the verdict. Trial-division
 * bounds are counts of entries in the small-prime table, so a bound decides which table primes are
 * tried.
 */
#include <gtest/gtest.h>

#include "rsa/key_sizes.h"
#include "rsa/primality.h"
#include "rsa/small_primes.h"
#include "rsa_test_support.h"

using rsatest::Mpz;
using rsatest::small;

TEST(SmallPrimes, TableMatchesGmp) {
    mpz_t p;
    mpz_init_set_ui(p, 2);
    // Starting from 2, the first nextprime is 3, so the table must list the odd primes from 3
    // upward, in order.
    for (std::size_t i = 0; i < kSmallPrimeCount; ++i) {
        mpz_nextprime(p, p);
        ASSERT_EQ(mpz_get_ui(p), kSmallPrimes[i]) << i;
    }
    mpz_clear(p);
}

TEST(TrialDivision, Table) {
    struct Case {
        std::uint64_t value;
        std::uint32_t limbs;
        std::uint32_t bound;
        std::int32_t expected;
    };
    // Each case gives a value, its length in limbs, how many table primes to try, and the verdict:
    // 1 when no tried prime divides it, 0 otherwise. On one limb, a value equal to a table prime
    // passes. The same 59359 on two limbs does not, and a bound of 0 tries nothing. 59359 is
    // caught at bound 5999 but not at 5998, so it is the table entry at index 5998.
    const Case cases[] = {
        {2, 1, 6000, 0},
        {3, 1, 6000, 1},
        {5, 1, 6000, 1},
        {59359, 1, 6000, 1},
        {9, 1, 6000, 0},
        {59359ull * 3, 1, 6000, 0},
        {1, 1, 6000, 1},
        {0, 1, 6000, 0},
        {196609, 1, 6000, 0}, // 7 * 28087 above 65535
        {65537, 8, 6000, 1},
        {59359, 2, 6000, 0},
        {9, 1, 0, 1}, // many limbs: divided by itself
        {3ull * 59359, 1, 5998, 0},
        {59359ull * 59359, 2, 5998, 1},
        {59359ull * 59359, 2, 5999, 0},
        {59359ull * 59359, 2, 100000, 0},
        {4294967311ull, 2, 6000, 1}, // the first prime above 2^32
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrialDivision_rsa(small(c.value, c.limbs), c.bound), c.expected)
            << c.value << " bound " << c.bound;
}

TEST(TrialDivision, AgreesWithGmpOnPrimesAndProducts) {
    // 3000 random odd values of three limbs: trial division answers 0 exactly
    // when GMP finds a small factor.
    gmp_randstate_t state;
    gmp_randinit_default(state);
    Mpz x, g;
    for (int i = 0; i < 3000; ++i) {
        // 96 random bits with bit 95 and bit 0 forced on give an odd three-limb value far above
        // every table prime. So equality with a table prime never comes up.
        mpz_urandomb(x.v, state, 96);
        mpz_setbit(x.v, 95);
        mpz_setbit(x.v, 0);
        bool divisible = false;
        for (std::size_t j = 0; j < kSmallPrimeCount && !divisible; ++j)
            divisible = mpz_divisible_ui_p(x.v, kSmallPrimes[j]) != 0;
        ASSERT_EQ(TrialDivision_rsa(rsatest::number(x, 3), 6000), divisible ? 0 : 1);
    }
    gmp_randclear(state);
}

TEST(MillerRabin, KnownValues) {
    EXPECT_EQ(MillerRabin_rsa(small(65537, 1), 5), 1);
    EXPECT_EQ(MillerRabin_rsa(small(561, 1), 20), 0);           // Carmichael
    EXPECT_EQ(MillerRabin_rsa(small(3215031751ull, 1), 20), 0); // strong pseudoprime to 2, 3, 5, 7
    EXPECT_EQ(MillerRabin_rsa(small(4294967311ull, 2), 5), 1);
    EXPECT_EQ(MillerRabin_rsa(small(561, 1), 0), 1); // no round, no verdict
    EXPECT_EQ(MillerRabin_rsa(small(5, 1), 5), 1);
    EXPECT_EQ(MillerRabin_rsa(small(3, 1), 5), 1);
    // 1 and the even value 1000 are rejected.
    EXPECT_EQ(MillerRabin_rsa(small(1, 1), 5), 0);
    EXPECT_EQ(MillerRabin_rsa(small(1000, 1), 5), 0);
}

TEST(MillerRabin, AgreesWithGmpOnLargeNumbers) {
    gmp_randstate_t state;
    gmp_randinit_default(state);
    Mpz p, q, c;
    for (int i = 0; i < 4; ++i) {
        // A random 512-bit start with its top bit set. The next prime is passed as 16 limbs, and
        // its product with a 256-bit prime fits in 24 limbs.
        mpz_urandomb(p.v, state, 512);
        mpz_setbit(p.v, 511);
        mpz_nextprime(p.v, p.v);
        EXPECT_EQ(MillerRabin_rsa(rsatest::number(p, 16), 5), 1);
        mpz_urandomb(q.v, state, 256);
        mpz_nextprime(q.v, q.v);
        mpz_mul(c.v, p.v, q.v);
        EXPECT_EQ(MillerRabin_rsa(rsatest::number(c, 24), 5), 0);
    }
    gmp_randclear(state);
}

TEST(PrimalityTables, RoundsAndBounds) {
    // Round counts are checked for 1024, 2048, 3072 and 4096 bits, while 1536 and 0 give -300.
    EXPECT_EQ(NbIterationsRabinMillerpq_rsa(1024), 5);
    EXPECT_EQ(NbIterationsRabinMillerpq_rsa(2048), 5);
    EXPECT_EQ(NbIterationsRabinMillerpq_rsa(3072), 4);
    EXPECT_EQ(NbIterationsRabinMillerpq_rsa(4096), 4);
    EXPECT_EQ(NbIterationsRabinMillerpq_rsa(1536), -300);
    EXPECT_EQ(NbIterationsRabinMillerpq_rsa(0), -300);
    // A bit size maps to a count of table primes. Both 1024 and 4096 give 6000, which reaches
    // 59359.
    EXPECT_EQ(TrialDivisionBound_rsa(140), 700u);
    EXPECT_EQ(TrialDivisionBound_rsa(170), 800u);
    EXPECT_EQ(TrialDivisionBound_rsa(200), 900u);
    EXPECT_EQ(TrialDivisionBound_rsa(2048), 1500u);
    EXPECT_EQ(TrialDivisionBound_rsa(3072), 3000u);
    EXPECT_EQ(TrialDivisionBound_rsa(1024), 6000u);
    EXPECT_EQ(TrialDivisionBound_rsa(4096), 6000u);
}

TEST(IsPseudoPrime, CombinesBothTests) {
    // 59359^2 is caught only by a bound that reaches 59359 (size 1024 does,
    // size 140 stops at 700 primes and leaves it to Miller-Rabin).
    EXPECT_EQ(IsPseudoPrime_rsa(small(59359ull * 59359, 2), 5, 1024), 0);
    EXPECT_EQ(IsPseudoPrime_rsa(small(59359ull * 59359, 2), 5, 140), 0);
    EXPECT_EQ(IsPseudoPrime_rsa(small(65537, 1), 5, 2048), 1);
    // 65538 is even.
    EXPECT_EQ(IsPseudoPrime_rsa(small(65538, 1), 5, 2048), 0);
}

TEST(GenerateIntegerFixedLength, ExactBitLength) {
    // Includes the edges around 32 bits. Every size must come out with exactly that bit length.
    for (std::uint32_t bits : {2u, 8u, 31u, 32u, 33u, 256u, 1000u}) {
        intbase32 x{};
        // Starting at length 0 shows that the call sets the length itself: at least ceil(bits/32)
        // limbs, which is 2 for 33 bits.
        x.length = 0;
        ASSERT_EQ(GenerateIntegerFixedLength_rsa(&x, bits), 0);
        Mpz m(x);
        EXPECT_EQ(m.bits(), bits);
        EXPECT_GE(x.length, (bits + 31) / 32);
    }
}

// With 8 bits requested, only the low byte of limb 0 may change. Bit 7 must always be set for the
// exact length, bits 0..6 must take both values over 64 draws, and the bits above keep their
// content.
TEST(GenerateIntegerFixedLength, LowBitsVaryHigherBitsKept) {
    intbase32 x{};
    x.length = 2;
    x.limb[1] = 0x80000000u; // above bit 8: must survive
    std::uint32_t seen_or = 0, seen_and = 0xFF;
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(GenerateIntegerFixedLength_rsa(&x, 8), 0);
        seen_or |= x.limb[0];
        seen_and &= x.limb[0];
        EXPECT_EQ(x.limb[1], 0x80000000u);
    }
    // A fixed low bit would show up here. A free bit stays the same in all 64 draws only with
    // probability 2^-63.
    EXPECT_EQ(seen_or, 0xFFu);
    EXPECT_EQ(seen_and, 0x80u);
}
