/*
 * Round-trips messages through PKCS#1 v1.5 and OAEP encryption and checks the padding, labels,
 * damage, argument errors and range errors. The library takes and returns byte strings in reversed
 * order, so encrypt() reverses the message before the call and decrypt() reverses the result back,
 * and each test can work in natural order. decrypt() also checks where each padding leaves the
 * plaintext in its k + 1 byte output. OAEP puts it at the start followed by a zero, while v1.5
 * right-aligns it in the first k bytes behind zeros and leaves a zero in byte k.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "rsa/encryption.h"
#include "rsa/keygen.h"
#include "rsa_test_support.h"

using rsatest::Bytes;
using rsatest::Key;

namespace {

// Encrypts the message (given in natural order; handed over reversed).
std::int32_t encrypt(bool oaep, const Key& key, const Bytes& message, Bytes* ct,
                     const char* label = "") {
    const Bytes rev = rsatest::reversed(message);
    ct->assign(key.bits / 8, 0);
    const std::uint8_t dummy = 0;
    // This keeps an empty message from being passed as a null pointer, which the routines refuse
    // with -301.
    const std::uint8_t* m = rev.empty() ? &dummy : rev.data();
    const auto len = static_cast<std::uint32_t>(rev.size());
    return oaep ? RSA_OAEPencryption(m, len, label, ct->data(), key.n.data(), key.e.data(),
                                     key.bits, 0)
                : RSA_v1_5encryption(m, len, ct->data(), key.n.data(), key.e.data(), key.bits, 0);
}

// Decrypts and returns the message in natural order (length known to the test).
std::int32_t decrypt(bool oaep, const Key& key, const Bytes& ct, std::size_t length, Bytes* message,
                     const char* label = "") {
    const std::size_t k = key.bits / 8;
    // The 0xEE fill means the zero checks below only pass on bytes the routine actually wrote.
    Bytes out(k + 1, 0xEE);
    const std::int32_t rc =
        oaep ? RSA_OAEPdecryption(ct.data(), label, out.data(), key.n.data(), key.d.data(),
                                  key.bits, 0)
             : RSA_v1_5decryption(ct.data(), out.data(), key.n.data(), key.d.data(), key.bits, 0);
    if (rc != 0)
        return rc;
    if (oaep) {
        EXPECT_EQ(out[length], 0); // terminating zero
        message->assign(out.begin(), out.begin() + static_cast<long>(length));
    } else {
        EXPECT_EQ(out[k], 0);
        // Every byte in front of the message must be zero: for k = 128 and a length of 3, that is
        // bytes 0 to 124.
        for (std::size_t i = 0; i + length < k; ++i)
            EXPECT_EQ(out[i], 0) << i;
        message->assign(out.begin() + static_cast<long>(k - length),
                        out.begin() + static_cast<long>(k));
    }
    *message = rsatest::reversed(*message); // handed back in the order given
    return rc;
}

} // namespace

TEST(Encryption, RoundTripsAtTheLengthLimits) {
    for (const Key& key : {rsatest::key1024(), rsatest::key2048()}) {
        const std::size_t k = key.bits / 8;
        for (bool oaep : {false, true}) {
            // The limits are k - 11 for v1.5 and k - 66 for OAEP, which is 117 and 62 bytes for a
            // 1024-bit key.
            const std::size_t limit = oaep ? k - 66 : k - 11;
            for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{33}, limit}) {
                Bytes message(length);
                for (std::size_t i = 0; i < length; ++i)
                    message[i] = static_cast<std::uint8_t>(i % 3); // zeros and ones inside
                Bytes ct, back;
                ASSERT_EQ(encrypt(oaep, key, message, &ct), 0) << oaep << " " << length;
                ASSERT_EQ(decrypt(oaep, key, ct, length, &back), 0) << oaep << " " << length;
                EXPECT_EQ(back, message) << oaep << " " << length;
            }
            Bytes ct(k, 0x99);
            // One byte past the limit returns -311 for both paddings.
            EXPECT_EQ(encrypt(oaep, key, Bytes(limit + 1, 1), &ct), -311);
        }
    }
}

TEST(Encryption, RandomisedPadding) {
    const Key key = rsatest::key1024();
    const Bytes message = {1, 2, 3};
    for (bool oaep : {false, true}) {
        Bytes a, b;
        ASSERT_EQ(encrypt(oaep, key, message, &a), 0);
        ASSERT_EQ(encrypt(oaep, key, message, &b), 0);
        // Two encryptions of the same message must differ, because both paddings draw random
        // bytes.
        EXPECT_NE(a, b);
    }
}

TEST(Encryption, Pkcs1PaddingLayout) {
    // Opened with the private key, a v1.5 block is 00 02 PS 00 M with a
    // non-zero PS.
    const Key key = rsatest::key1024();
    const Bytes message = {0xAA, 0x00, 0xBB};
    Bytes ct;
    ASSERT_EQ(encrypt(false, key, message, &ct), 0);
    rsatest::Mpz c(ct), d(key.d), n(key.n), m;
    mpz_powm(m.v, c.v, d.v, n.v);
    const Bytes em = rsatest::reversed(m.le(128));
    EXPECT_EQ(em[0], 0x00);
    EXPECT_EQ(em[1], 0x02);
    // For k = 128 and a 3-byte message, the padding string fills bytes 2 to 123, the zero
    // separator sits at 124 and the message at 125 to 127.
    for (std::size_t i = 2; i < 128 - 4; ++i)
        ASSERT_NE(em[i], 0) << i;
    EXPECT_EQ(em[124], 0x00);
    EXPECT_EQ(Bytes(em.end() - 3, em.end()), message);
}

TEST(Encryption, LabelsAndDamage) {
    const Key key = rsatest::key2048();
    const Bytes message = {'h', 'i'};
    Bytes ct, back;
    ASSERT_EQ(encrypt(true, key, message, &ct, "a label of some length"), 0);
    EXPECT_EQ(decrypt(true, key, ct, 2, &back, "a label of some length"), 0);
    EXPECT_EQ(back, message);
    // The empty label differs from the one used at encryption, so decryption fails with -314. A
    // flipped bit in byte 10 of the ciphertext fails the same way.
    EXPECT_EQ(decrypt(true, key, ct, 0, &back, ""), -314);
    Bytes damaged = ct;
    damaged[10] ^= 4;
    EXPECT_EQ(decrypt(true, key, damaged, 0, &back, "a label of some length"), -314);

    ASSERT_EQ(encrypt(false, key, message, &ct), 0);
    damaged = ct;
    damaged[10] ^= 4;
    // v1.5 reports the same -314 for a damaged block.
    EXPECT_EQ(decrypt(false, key, damaged, 0, &back), -314);
}

TEST(Encryption, Pkcs1BlocksThatMustFail) {
    // Blocks made by hand and raised to e: wrong type, short PS, no separator.
    const Key key = rsatest::key1024();
    struct Case {
        const char* name;
        Bytes em;
        std::int32_t expected;
    };
    auto block = [](std::uint8_t type, std::size_t ps, bool separator) {
        // The filler 0x61 stands in for message bytes and 0x5C for the padding string. The
        // separator, when present, goes right after the ps padding bytes.
        Bytes em(128, 0x61);
        em[0] = 0x00;
        em[1] = type;
        std::fill_n(em.begin() + 2, ps, 0x5C);
        if (separator)
            em[2 + ps] = 0x00;
        return em;
    };
    const Case cases[] = {
        {"valid", block(2, 8, true), 0},
        {"type 1", block(1, 8, true), -314},
        {"ps 7", block(2, 7, true), -314},
        {"no separator", block(2, 126, false), -314},
    };
    for (const Case& c : cases) {
        // The block is reversed into the library's byte order and raised to e with GMP directly,
        // so only the library's decryption side is under test.
        rsatest::Mpz m(rsatest::reversed(c.em)), e(key.e), n(key.n), ct;
        mpz_powm(ct.v, m.v, e.v, n.v);
        Bytes back;
        EXPECT_EQ(decrypt(false, key, ct.le(128), c.expected == 0 ? 117 : 0, &back), c.expected)
            << c.name;
    }
}

TEST(Encryption, ArgumentChecks) {
    const Key key = rsatest::key1024();
    Bytes buf(200);
    const std::uint8_t m = 1;
    // Null pointers return -301 and unsupported key sizes return -300, for each routine.
    EXPECT_EQ(RSA_v1_5encryption(nullptr, 1, buf.data(), key.n.data(), key.e.data(), 1024, 0),
              -301);
    EXPECT_EQ(RSA_v1_5encryption(&m, 1, buf.data(), key.n.data(), key.e.data(), 1000, 0), -300);
    EXPECT_EQ(RSA_OAEPencryption(&m, 1, nullptr, buf.data(), key.n.data(), key.e.data(), 1024, 0),
              -301);
    EXPECT_EQ(RSA_OAEPencryption(&m, 1, "", buf.data(), key.n.data(), key.e.data(), 4000, 0), -300);
    EXPECT_EQ(RSA_v1_5decryption(buf.data(), buf.data(), key.n.data(), nullptr, 1024, 0), -301);
    EXPECT_EQ(RSA_OAEPdecryption(buf.data(), "", buf.data(), key.n.data(), nullptr, 1024, 0), -301);
    EXPECT_EQ(RSA_OAEPdecryption(buf.data(), "", buf.data(), key.n.data(), key.d.data(), 2000, 0),
              -300);
}

TEST(Encryption, CiphertextNotBelowTheModulusIsRefused) {
    // c + n (when it still fits in k bytes) and c = n are congruent to c and
    // to 0; a decryption must refuse both rather than open them.
    Key key4096{4096, Bytes(512), Bytes(32), Bytes(512)};
    // This 4096-bit key is generated here with RSA_GenerateKeys rather than taken from the shared
    // test keys.
    ASSERT_EQ(RSA_GenerateKeys(4096, key4096.n.data(), key4096.e.data(), key4096.d.data()), 0);
    for (const Key& key : {rsatest::key2048(), key4096}) {
        const std::size_t k = key.bits / 8;
        // The modulus itself, used as a ciphertext, is refused with -311 under both paddings.
        EXPECT_EQ(decrypt(false, key, key.n, 0, nullptr), -311) << key.bits;
        EXPECT_EQ(decrypt(true, key, key.n, 0, nullptr), -311) << key.bits;
        for (bool oaep : {false, true}) {
            const Bytes message = {'r', 'a', 'n', 'g', 'e'};
            Bytes ct, back, shifted;
            // c + n fits in k bytes only when c is small enough, so encryption is repeated up to
            // 200 times to find a ciphertext that leaves room.
            for (int tries = 0; tries < 200 && shifted.empty(); ++tries) {
                ASSERT_EQ(encrypt(oaep, key, message, &ct), 0);
                rsatest::Mpz c(ct), n(key.n), sum;
                mpz_add(sum.v, c.v, n.v);
                if (sum.bits() <= 8 * k)
                    shifted = sum.le(k);
            }
            ASSERT_FALSE(shifted.empty()) << key.bits;
            ASSERT_EQ(decrypt(oaep, key, ct, message.size(), &back), 0);
            EXPECT_EQ(back, message);
            // The shifted value is congruent to the original modulo n, yet it must be refused with
            // -311 while the original still decrypts.
            EXPECT_EQ(decrypt(oaep, key, shifted, message.size(), &back), -311)
                << key.bits << " " << oaep;
        }
    }
}
