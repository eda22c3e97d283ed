// The private-key operations on the two primes: the same bytes as the
// full-exponent routines for PKCS#1 v1.5 signatures and both decryptions,
// PSS signatures that verify, and a fault in any secret value caught by the
// check instead of released.

#include <gtest/gtest.h>

#include <random>

#include "bignum/result_codes.h"
#include "rsa/encryption.h"
#include "rsa/keygen.h"
#include "rsa/pkcs1_signature.h"
#include "rsa/pss.h"
#include "rsa/result_codes.h"
#include "rsa_test_support.h"

using rsatest::Bytes;
using rsatest::Mpz;

namespace {

// A key with every field the generator writes, in its field sizes.
struct CrtKey {
    // bits is the modulus size. n and d take bits/8 bytes, e takes 32 bytes, and p, q, dp, dq and
    // qinv take bits/16 bytes each, all least significant byte first as le() writes them.
    std::uint32_t bits = 0;
    Bytes n, e, d, p, q, dp, dq, qinv;
    // The view holds pointers into these vectors, so it is valid only while this key lives and its
    // vectors are not resized; d is not part of it.
    rsa_crt_key view() const {
        return {bits, n.data(), e.data(), p.data(), q.data(), dp.data(), dq.data(), qinv.data()};
    }
};

// A key from two random primes of GMP's, in either order of size: the
// generator's own keys always have p > q, these also p < q.
CrtKey gmp_key(std::uint32_t bits, gmp_randstate_t state) {
    CrtKey key;
    key.bits = bits;
    Mpz p, q, n, e, d, phi, p1, q1, dp, dq, qinv, g;
    mpz_set_ui(e.v, 65537);
    for (;;) {
        for (Mpz* prime : {&p, &q}) {
            // Setting the top two bits of each half makes the product reach the full bit size in
            // most draws. nextprime can still carry a prime past bits/2 bits, and the size checks
            // below catch that.
            mpz_urandomb(prime->v, state, bits / 2);
            mpz_setbit(prime->v, bits / 2 - 1);
            mpz_setbit(prime->v, bits / 2 - 2);
            mpz_nextprime(prime->v, prime->v);
        }
        mpz_mul(n.v, p.v, q.v);
        mpz_sub_ui(p1.v, p.v, 1);
        mpz_sub_ui(q1.v, q.v, 1);
        // d is taken modulo lcm(p-1, q-1) rather than the product, which still gives a working
        // exponent. The loop redraws until n and both primes have their exact sizes, p differs
        // from q, and 65537 is invertible.
        mpz_lcm(phi.v, p1.v, q1.v);
        if (mpz_sizeinbase(n.v, 2) == bits && mpz_sizeinbase(p.v, 2) == bits / 2 &&
            mpz_sizeinbase(q.v, 2) == bits / 2 && mpz_cmp(p.v, q.v) != 0 &&
            mpz_invert(d.v, e.v, phi.v) != 0)
            break;
    }
    mpz_mod(dp.v, d.v, p1.v);
    mpz_mod(dq.v, d.v, q1.v);
    // qinv is q inverted modulo p whichever prime is larger, so keys with p < q exercise the
    // recombination in its other case.
    mpz_invert(qinv.v, q.v, p.v);
    key.n = n.le(bits / 8);
    key.e = e.le(32);
    key.d = d.le(bits / 8);
    key.p = p.le(bits / 16);
    key.q = q.le(bits / 16);
    key.dp = dp.le(bits / 16);
    key.dq = dq.le(bits / 16);
    key.qinv = qinv.le(bits / 16);
    return key;
}

CrtKey generated_key(std::uint32_t bits) {
    CrtKey key;
    key.bits = bits;
    // The buffers are sized first because the generator writes into them through raw pointers.
    key.n.resize(bits / 8);
    key.d.resize(bits / 8);
    key.e.resize(32);
    for (Bytes* half : {&key.p, &key.q, &key.dp, &key.dq, &key.qinv})
        half->resize(bits / 16);
    std::int32_t rc;
    // A -10 result from the generator is retried until a key comes out.
    do
        rc = RSA_GenerateKeysX509(bits, key.n.data(), key.e.data(), key.d.data(), key.p.data(),
                                  key.q.data(), key.dp.data(), key.dq.data(), key.qinv.data());
    while (rc == -10);
    EXPECT_EQ(rc, 0);
    return key;
}

// Keys of every supported size, more of the small ones.
const std::vector<CrtKey>& keys() {
    // The keys are built once on first use and shared by every test. The fixed GMP seed gives the
    // same eleven keys on each run, with indices 0 to 5 at 1024 bits and 6 to 8 at 2048. The last
    // entry comes from the library generator.
    static const std::vector<CrtKey> all = [] {
        gmp_randstate_t state;
        gmp_randinit_default(state);
        gmp_randseed_ui(state, 20240611);
        std::vector<CrtKey> v;
        for (std::uint32_t bits :
             {1024u, 1024u, 1024u, 1024u, 1024u, 1024u, 2048u, 2048u, 2048u, 3072u, 4096u})
            v.push_back(gmp_key(bits, state));
        gmp_randclear(state);
        v.push_back(generated_key(2048));
        return v;
    }();
    return all;
}

Bytes message_of(std::mt19937& rng) {
    Bytes m(std::uniform_int_distribution<std::size_t>(0, 300)(rng));
    for (auto& b : m)
        b = static_cast<std::uint8_t>(rng());
    return m;
}

std::uint32_t size_of(const Bytes& b) {
    return static_cast<std::uint32_t>(b.size());
}

} // namespace

TEST(CrtSignature, Pkcs1IsByteIdenticalToTheFullExponent) {
    std::mt19937 rng(5);
    for (const CrtKey& key : keys()) {
        for (int i = 0; i < 4; ++i) {
            const Bytes message = message_of(rng);
            // The two buffers start with different fill bytes, so equality shows that both
            // routines wrote every byte.
            Bytes full(key.bits / 8, 0xEE), crt(key.bits / 8, 0xDD);
            // The full-exponent routine's last argument alternates between 0 and 1 across the four
            // messages.
            ASSERT_EQ(RSA_v1_5Signature(message.data(), size_of(message), full.data(), key.n.data(),
                                        key.d.data(), key.bits, i % 2 == 0 ? 0u : 1u),
                      0);
            ASSERT_EQ(
                RSA_v1_5SignatureCRT(message.data(), size_of(message), crt.data(), key.view()), 0);
            ASSERT_EQ(full, crt) << key.bits << " bits, message of " << message.size();
        }
    }
}

TEST(CrtSignature, PssVerifies) {
    std::mt19937 rng(6);
    for (const CrtKey& key : keys()) {
        const Bytes message = message_of(rng);
        Bytes sig(key.bits / 8, 0xEE);
        ASSERT_EQ(RSA_PSSSignatureCRT(message.data(), size_of(message), sig.data(), key.view()), 0);
        EXPECT_EQ(RSA_PSSVerification(message.data(), size_of(message), sig.data(), key.n.data(),
                                      key.e.data(), key.bits, 0),
                  0)
            << key.bits;
        Bytes other = message;
        other.push_back(1);
        // One extra byte appended to the message must make the same signature fail.
        EXPECT_EQ(RSA_PSSVerification(other.data(), size_of(other), sig.data(), key.n.data(),
                                      key.e.data(), key.bits, 0),
                  kRsaVerifyFailed);
    }
}

TEST(CrtDecryption, BothPaddingsGiveTheFullExponentResult) {
    std::mt19937 rng(7);
    for (const CrtKey& key : keys()) {
        const std::size_t k = key.bits / 8;
        Bytes message = message_of(rng);
        // The message is capped at k - 66 bytes, the length OAEP accepts, so one message serves
        // both paddings.
        message.resize(std::min<std::size_t>(message.size(), k - 66));
        Bytes c1(k), c2(k);
        ASSERT_EQ(RSA_v1_5encryption(message.data(), size_of(message), c1.data(), key.n.data(),
                                     key.e.data(), key.bits, 0),
                  0);
        ASSERT_EQ(RSA_OAEPencryption(message.data(), size_of(message), "label", c2.data(),
                                     key.n.data(), key.e.data(), key.bits, 0),
                  0);
        // The same filling: OAEP leaves the bytes after the message alone.
        Bytes full(k + 1, 0xEE), crt(k + 1, 0xEE);
        // Both output buffers carry the same 0xEE fill and are compared whole, so the bytes the
        // routines leave alone must agree as well.
        ASSERT_EQ(
            RSA_v1_5decryption(c1.data(), full.data(), key.n.data(), key.d.data(), key.bits, 1), 0);
        ASSERT_EQ(RSA_v1_5decryptionCRT(c1.data(), crt.data(), key.view()), 0);
        EXPECT_EQ(full, crt);
        // The buffers are refilled so the OAEP comparison does not see bytes left from the v1.5
        // results.
        full.assign(k + 1, 0xEE);
        crt.assign(k + 1, 0xEE);
        ASSERT_EQ(RSA_OAEPdecryption(c2.data(), "label", full.data(), key.n.data(), key.d.data(),
                                     key.bits, 1),
                  0);
        ASSERT_EQ(RSA_OAEPdecryptionCRT(c2.data(), "label", crt.data(), key.view()), 0);
        EXPECT_EQ(full, crt);
    }
}

TEST(CrtSignature, BoundaryRepresentatives) {
    // 0, 1, 2 and n - 1 through the raw private operation, against GMP.
    for (const CrtKey& key : {keys()[0], keys()[6]}) {
        // limbs counts 32-bit words: 32 for 1024 bits and 64 for 2048.
        const std::uint32_t limbs = key.bits / 32;
        Mpz n(key.n), d(key.d), nm1;
        mpz_sub_ui(nm1.v, n.v, 1);
        for (int which = 0; which < 4; ++which) {
            Mpz x;
            if (which < 3)
                mpz_set_ui(x.v, static_cast<unsigned long>(which));
            else
                mpz_set(x.v, nm1.v);
            intbase32 out;
            ASSERT_EQ(PrivateBlockCRT_rsa(rsatest::number(x, limbs), key.view(), &out), 0) << which;
            Mpz want, got(out);
            mpz_powm(want.v, x.v, d.v, n.v);
            EXPECT_EQ(mpz_cmp(want.v, got.v), 0) << which;
        }
        intbase32 out;
        // n itself, one past the largest representative, is refused with kRsaOutOfRange.
        EXPECT_EQ(PrivateBlockCRT_rsa(rsatest::number(n, limbs), key.view(), &out), kRsaOutOfRange);
    }
}

TEST(CrtSignature, AFaultInEitherHalfIsCaughtNotReleased) {
    // One flipped bit in any secret value spoils one half (or the
    // recombination); the check must refuse the result and leave the output
    // as it was.
    const CrtKey good = keys()[6];
    const Bytes message = {'f', 'a', 'u', 'l', 't'};
    struct Case {
        const char* name;
        Bytes CrtKey::*field;
        std::size_t byte;
    };
    const Case cases[] = {
        {"dP low", &CrtKey::dp, 0}, {"dP high", &CrtKey::dp, 100},
        {"dQ", &CrtKey::dq, 37},    {"qInv", &CrtKey::qinv, 3},
        {"p", &CrtKey::p, 64},      {"q", &CrtKey::q, 1},
        {"e", &CrtKey::e, 0},       {"qInv top", &CrtKey::qinv, 127},
    };
    for (const Case& c : cases) {
        CrtKey bad = good;
        (bad.*c.field)[c.byte] ^= 0x10;
        Bytes sig(bad.bits / 8, 0x5A);
        EXPECT_EQ(RSA_v1_5SignatureCRT(message.data(), size_of(message), sig.data(), bad.view()),
                  kBignumCrtCheckFailed)
            << c.name;
        // After a refused result the signature buffer must still hold its 0x5A fill.
        EXPECT_EQ(sig, Bytes(bad.bits / 8, 0x5A)) << c.name;
        Bytes plain(bad.bits / 8 + 1, 0x5A);
        // The expected result is the check's code rather than a padding error, so an arbitrary
        // ciphertext of 0x01 bytes is enough.
        const Bytes c1(bad.bits / 8, 0x01);
        EXPECT_EQ(RSA_v1_5decryptionCRT(c1.data(), plain.data(), bad.view()), kBignumCrtCheckFailed)
            << c.name;
    }
    // The untouched key still signs.
    Bytes sig(good.bits / 8);
    EXPECT_EQ(RSA_v1_5SignatureCRT(message.data(), size_of(message), sig.data(), good.view()), 0);
}

TEST(CrtSignature, MissingPartsAndSizes) {
    const CrtKey key = keys()[0];
    const Bytes message = {'x'};
    Bytes sig(key.bits / 8);
    rsa_crt_key view = key.view();
    // With one exponent pointer cleared, both signing routines refuse with kRsaNullPointer.
    view.exponent2 = nullptr;
    EXPECT_EQ(RSA_v1_5SignatureCRT(message.data(), 1, sig.data(), view), kRsaNullPointer);
    EXPECT_EQ(RSA_PSSSignatureCRT(message.data(), 1, sig.data(), view), kRsaNullPointer);
    view = key.view();
    // 1536 bits is refused as a key size even though every other field is valid.
    view.key_bits = 1536;
    EXPECT_EQ(RSA_v1_5SignatureCRT(message.data(), 1, sig.data(), view), kRsaBadKeySize);
    EXPECT_EQ(RSA_v1_5SignatureCRT(nullptr, 1, sig.data(), key.view()), kRsaNullPointer);
    EXPECT_EQ(RSA_v1_5decryptionCRT(sig.data(), nullptr, key.view()), kRsaNullPointer);
}
