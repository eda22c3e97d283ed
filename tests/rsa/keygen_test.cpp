/*
 * Checks key generation against GMP. Each component is written into canary-filled buffers larger
 * than needed, and the bytes past each field's size must stay untouched. The values are then
 * tested for primality, exact sizes, n = pq, a minimum distance between p and q, and the exponent
 * and CRT relations. Further tests cover argument refusals, a random public exponent, the exponent
 * generator and the byte-string conversions.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "rsa/keygen.h"
#include "rsa_test_support.h"

using rsatest::Bytes;
using rsatest::Mpz;

namespace {

constexpr std::size_t kBuffer = 1200;
constexpr std::uint8_t kCanary = 0xA5;

// Generates one key with canary-filled buffers and checks every component
// against GMP.
void check_key(std::uint32_t key_bits) {
    const std::size_t k = key_bits / 8;
    // kBuffer is 1200 bytes, more than the 512 bytes of a 4096-bit modulus, which leaves room to
    // catch stray writes.
    Bytes n(kBuffer, kCanary), e(64, kCanary), d(kBuffer, kCanary), p(kBuffer, kCanary),
        q(kBuffer, kCanary), dp(kBuffer, kCanary), dq(kBuffer, kCanary), qinv(kBuffer, kCanary);
    std::int32_t rc;
    do // 65537 | p-1 or q-1 ends a call with -10 (about one key in 30000)
        rc = RSA_GenerateKeysX509(key_bits, n.data(), e.data(), d.data(), p.data(), q.data(),
                                  dp.data(), dq.data(), qinv.data());
    while (rc == -10);
    ASSERT_EQ(rc, 0);

    // nothing beyond each field is written
    for (std::size_t i = k; i < kBuffer; ++i)
        ASSERT_TRUE(n[i] == kCanary && d[i] == kCanary) << i;
    for (std::size_t i = k / 2; i < kBuffer; ++i)
        ASSERT_TRUE(p[i] == kCanary && q[i] == kCanary && dp[i] == kCanary && dq[i] == kCanary &&
                    qinv[i] == kCanary)
            << i;
    for (std::size_t i = 32; i < 64; ++i)
        ASSERT_EQ(e[i], kCanary);
    // The first 32 bytes of e must match rsatest::e65537().
    EXPECT_EQ(Bytes(e.begin(), e.begin() + 32), rsatest::e65537());

    // The Mpz values read exactly the field sizes: k bytes for n and d, k / 2 for the halves, and
    // 32 for e.
    Mpz mn(n.data(), k), me(e.data(), 32), md(d.data(), k), mp(p.data(), k / 2),
        mq(q.data(), k / 2), mdp(dp.data(), k / 2), mdq(dq.data(), k / 2),
        mqinv(qinv.data(), k / 2), t, phi, p1, q1, dist;
    EXPECT_GT(mpz_probab_prime_p(mp.v, 30), 0);
    EXPECT_GT(mpz_probab_prime_p(mq.v, 30), 0);
    EXPECT_EQ(mp.bits(), key_bits / 2);
    EXPECT_EQ(mq.bits(), key_bits / 2);
    EXPECT_EQ(mn.bits(), key_bits);
    mpz_mul(t.v, mp.v, mq.v);
    EXPECT_EQ(mpz_cmp(t.v, mn.v), 0);

    // |p - q| must have more bits than a threshold that depends on the key size: 412 for 1024
    // bits, 924 for 2048 bits and 1936 otherwise.
    const std::uint32_t distance_bit = key_bits == 1024 ? 412 : key_bits == 2048 ? 924 : 1936;
    mpz_sub(dist.v, mp.v, mq.v);
    mpz_abs(dist.v, dist.v);
    EXPECT_GT(dist.bits(), distance_bit);

    mpz_sub_ui(p1.v, mp.v, 1);
    mpz_sub_ui(q1.v, mq.v, 1);
    mpz_mul(phi.v, p1.v, q1.v);
    mpz_mul(t.v, me.v, md.v);
    mpz_mod(t.v, t.v, phi.v);
    EXPECT_EQ(mpz_cmp_ui(t.v, 1), 0); // d is the inverse modulo (p-1)(q-1)
    // d must also be below (p-1)(q-1), so it is the reduced inverse.
    EXPECT_LT(mpz_cmp(md.v, phi.v), 0);
    mpz_mod(t.v, md.v, p1.v);
    EXPECT_EQ(mpz_cmp(t.v, mdp.v), 0);
    mpz_mod(t.v, md.v, q1.v);
    EXPECT_EQ(mpz_cmp(t.v, mdq.v), 0);
    // qinv must invert q modulo p and be below p, which fixes which of the two primes is written
    // as p.
    mpz_mul(t.v, mq.v, mqinv.v);
    mpz_mod(t.v, t.v, mp.v);
    EXPECT_EQ(mpz_cmp_ui(t.v, 1), 0);
    EXPECT_LT(mpz_cmp(mqinv.v, mp.v), 0);
}

} // namespace

TEST(KeyGeneration, Keys1024) {
    for (int i = 0; i < 2; ++i)
        check_key(1024);
}

TEST(KeyGeneration, Key2048) {
    check_key(2048);
}

TEST(KeyGeneration, Key4096) {
    check_key(4096);
}

TEST(KeyGeneration, RefusesNullPointersAndSizes) {
    Bytes b(1024, 0);
    // Either null output pointer returns -301 and an unsupported size returns -300, for both
    // generators.
    EXPECT_EQ(RSA_GenerateKeysX509(1024, nullptr, b.data(), b.data(), b.data(), b.data(), b.data(),
                                   b.data(), b.data()),
              -301);
    EXPECT_EQ(RSA_GenerateKeysX509(1024, b.data(), nullptr, b.data(), b.data(), b.data(), b.data(),
                                   b.data(), b.data()),
              -301);
    EXPECT_EQ(RSA_GenerateKeysX509(2047, b.data(), b.data(), b.data(), b.data(), b.data(), b.data(),
                                   b.data(), b.data()),
              -300);
    EXPECT_EQ(RSA_GenerateKeys(1536, b.data(), b.data(), b.data()), -300);
    EXPECT_EQ(RSA_GenerateKeys(1024, b.data(), b.data(), nullptr), -301);
}

TEST(KeyGeneration, RandomPublicExponent) {
    Bytes n(128, 0), e(32, 0), d(128, 0);
    std::int32_t rc;
    do
        rc = RSA_GenerateKeys(1024, n.data(), e.data(), d.data());
    while (rc == -10);
    ASSERT_EQ(rc, 0);
    Mpz mn(n), me(e), md(d), t, m;
    // e must be odd, at least 65537, and pass GMP's probable-prime test.
    EXPECT_TRUE(mpz_odd_p(me.v));
    EXPECT_GE(mpz_cmp_ui(me.v, 65537), 0);
    EXPECT_GT(mpz_probab_prime_p(me.v, 30), 0);
    // a round trip through the key proves e*d = 1 modulo the group order
    mpz_set_ui(m.v, 123456789);
    mpz_powm(t.v, m.v, me.v, mn.v);
    mpz_powm(t.v, t.v, md.v, mn.v);
    EXPECT_EQ(mpz_cmp(t.v, m.v), 0);
}

TEST(KeyGeneration, Generatione) {
    EXPECT_EQ(Generatione_rsa(nullptr), -301);
    for (int i = 0; i < 20; ++i) {
        intbase32 e{};
        // With length set to 8, the generated value must be odd, at least 65536, and at most 256
        // bits.
        e.length = 8;
        ASSERT_EQ(Generatione_rsa(&e), 0);
        Mpz m(e);
        EXPECT_TRUE(mpz_odd_p(m.v));
        EXPECT_GE(mpz_cmp_ui(m.v, 65536), 0);
        EXPECT_LE(m.bits(), 256u);
    }
}

TEST(KeyGeneration, ByteStringConversions) {
    static intbase8 v; // large record: keep it off the stack
    std::memset(&v, 0, sizeof v);
    v.length = 2;
    const std::uint8_t in[3] = {7, 8, 9};
    // Converting three bytes raises length from 2 to 3 and stores the bytes in order, so digit[2]
    // is 9.
    EXPECT_EQ(Convertchartointbase8_rsa(in, &v, 3), 0);
    EXPECT_EQ(v.length, 3u);
    EXPECT_EQ(v.digit[2], 9);
    std::uint8_t out[5] = {1, 1, 1, 1, 1};
    // Writing back gives the three bytes, a zero in out[3], and leaves out[4] untouched.
    EXPECT_EQ(Convertintbase8tochar_rsa(v, out), 0);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[2], 9);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], 1);
    v.length = 5;
    EXPECT_EQ(Convertchartointbase8_rsa(in, &v, 3), 0);
    EXPECT_EQ(v.length, 5u); // never shortened
}
