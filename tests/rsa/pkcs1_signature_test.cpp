/*
 * Tests the PKCS#1 v1.5 signature functions with SHA-256 on two fixed keys, 1024 and 2048 bits,
 * and checks the results on their own terms through GMP. The library reads messages in reversed
 * byte order and writes little-endian signatures. Where the layout matters, the tests pass
 * reversed data, and rsatest::open_signature turns a signature back into its big-endian encoded
 * message. Other cases cover tampering, the range check of a signature against n, refused
 * arguments and key sizes, and the raw modular primitives.
 */
#include <gtest/gtest.h>

#include "hash/sha2.h"
#include "rsa/pkcs1_signature.h"
#include "rsa_test_support.h"

using rsatest::Bytes;
using rsatest::Key;

namespace {

Bytes sign(const Key& key, const Bytes& message_reversed, std::uint32_t constant_time = 0) {
    // Prefilled with 0xEE and sized to the modulus length in bytes: 128 for a 1024-bit key, 256
    // for a 2048-bit key.
    Bytes sig(key.bits / 8, 0xEE);
    EXPECT_EQ(RSA_v1_5Signature(message_reversed.data(),
                                static_cast<std::uint32_t>(message_reversed.size()), sig.data(),
                                key.n.data(), key.d.data(), key.bits, constant_time),
              0);
    return sig;
}

// Verifies with the public exponent and constant_time 0, and returns the library's status so tests
// can compare the exact error code.
std::int32_t verify(const Key& key, const Bytes& message_reversed, const Bytes& sig) {
    return RSA_v1_5Verification(message_reversed.data(),
                                static_cast<std::uint32_t>(message_reversed.size()), sig.data(),
                                key.n.data(), key.e.data(), key.bits, 0);
}

Bytes sha256(const Bytes& m) {
    Bytes h(32);
    const std::uint8_t none = 0; // the hash wants a pointer even for no bytes
    SHA2_BufferHash(m.empty() ? &none : m.data(), static_cast<std::uint32_t>(m.size()), 256,
                    h.data());
    return h;
}

} // namespace

TEST(Pkcs1Signature, EncodedMessageLayout) {
    // The signature opened with the public key is 00 01 FF.. 00 DigestInfo H,
    // H taken over the message in its natural order.
    for (const Key& key : {rsatest::key1024(), rsatest::key2048()}) {
        const Bytes message = {'a', 'b', 'c', 'd', 'e'};
        const Bytes em = rsatest::open_signature(key, sign(key, rsatest::reversed(message)));
        const std::size_t k = key.bits / 8;
        ASSERT_EQ(em.size(), k);
        EXPECT_EQ(em[0], 0x00);
        EXPECT_EQ(em[1], 0x01);
        // The padding runs from byte 2 to byte k-53. For k = 128 that is bytes 2..75, which is 74
        // bytes of FF.
        for (std::size_t i = 2; i < k - 52; ++i)
            ASSERT_EQ(em[i], 0xFF) << i;
        // Two header bytes, the FF run, one zero, a 19-byte prefix and a 32-byte hash fill k
        // bytes. So the run is k - 54 long: 74 for 1024 bits, 202 for 2048.
        EXPECT_EQ(k - 54, key.bits == 1024 ? 74u : 202u);
        EXPECT_EQ(em[k - 52], 0x00);
        // The 19 bytes between the zero separator and the hash must equal this fixed prefix.
        const Bytes prefix = rsatest::from_hex("3031300d060960864801650304020105000420");
        EXPECT_EQ(
            Bytes(em.begin() + static_cast<long>(k - 51), em.begin() + static_cast<long>(k - 32)),
            prefix);
        EXPECT_EQ(Bytes(em.end() - 32, em.end()), sha256(message));
    }
}

TEST(Pkcs1Signature, SignVerifyAndTamper) {
    const Key key = rsatest::key2048();
    // 300 bytes of i*7 truncated to 8 bits. They go unreversed to both sign and verify, so byte
    // order does not matter in this test.
    Bytes message(300);
    for (std::size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<std::uint8_t>(i * 7);
    const Bytes sig = sign(key, message);
    EXPECT_EQ(verify(key, message, sig), 0);
    // PKCS#1 v1.5 padding has no random part, so the plain and constant-time paths must give
    // byte-identical signatures.
    EXPECT_EQ(sign(key, message, 1), sig); // the constant-time path gives the same signature

    Bytes bad_message = message;
    // A single flipped bit changes the digest. A well-formed signature that does not match is
    // expected to give -316.
    bad_message[17] ^= 1;
    EXPECT_EQ(verify(key, bad_message, sig), -316);
    Bytes bad_sig = sig;
    bad_sig[3] ^= 0x40;
    EXPECT_EQ(verify(key, message, bad_sig), -316);
    Key bad_key = key;
    // Changing a low byte of n keeps its size but makes s^e mod n decode to something that does
    // not match.
    bad_key.n[0] ^= 2;
    EXPECT_EQ(verify(bad_key, message, sig), -316);
    bad_key = key;
    bad_key.n[255] = 0x01; // modulus now below the signature
    const std::int32_t rc = verify(bad_key, message, sig);
    // Whether the signature is still below the shrunken modulus is not fixed, so the test accepts
    // either the range refusal or the mismatch code.
    EXPECT_TRUE(rc == -311 || rc == -316) << rc;
}

TEST(Pkcs1Signature, EmptyMessageAndLongMessage) {
    const Key key = rsatest::key1024();
    const Bytes empty;
    const std::uint8_t dummy = 0;
    Bytes sig(128);
    // An empty vector's data() may be null, so a real one-byte object is passed with length 0.
    ASSERT_EQ(RSA_v1_5Signature(&dummy, 0, sig.data(), key.n.data(), key.d.data(), 1024, 0), 0);
    const Bytes em = rsatest::open_signature(key, sig);
    EXPECT_EQ(Bytes(em.end() - 32, em.end()), sha256(empty));
    EXPECT_EQ(RSA_v1_5Verification(&dummy, 0, sig.data(), key.n.data(), key.e.data(), 1024, 0), 0);

    // 10004 bytes span many 64-byte hash blocks and end in a partial block of 20 bytes.
    const Bytes big(10004, 0x5A);
    EXPECT_EQ(verify(key, big, sign(key, big)), 0);
}

TEST(Pkcs1Signature, SignatureNotBelowModulus) {
    const Key key = rsatest::key1024();
    const Bytes message = {1, 2, 3};
    // A signature equal to n must be refused with -311, the same code the next check expects for a
    // value above n.
    EXPECT_EQ(verify(key, message, key.n), -311);
    Bytes above = key.n;
    above[0] += 1;
    EXPECT_EQ(verify(key, message, above), -311);
}

TEST(Pkcs1Signature, ArgumentChecks) {
    const Key key = rsatest::key1024();
    const Bytes m = {1};
    // Filled with 0x77 and copied, so the later comparison shows that none of the refused calls
    // wrote anything.
    Bytes sig(512, 0x77);
    const Bytes untouched = sig;
    EXPECT_EQ(RSA_v1_5Signature(nullptr, 1, sig.data(), key.n.data(), key.d.data(), 1024, 0), -301);
    EXPECT_EQ(RSA_v1_5Signature(m.data(), 1, nullptr, key.n.data(), key.d.data(), 1024, 0), -301);
    EXPECT_EQ(RSA_v1_5Signature(m.data(), 1, sig.data(), nullptr, key.d.data(), 1024, 0), -301);
    EXPECT_EQ(RSA_v1_5Signature(m.data(), 1, sig.data(), key.n.data(), nullptr, 1024, 0), -301);
    // These sizes are refused with -300 even though n and d are valid 1024-bit values.
    for (std::uint32_t bits : {2047u, 512u, 8192u})
        EXPECT_EQ(RSA_v1_5Signature(m.data(), 1, sig.data(), key.n.data(), key.d.data(), bits, 0),
                  -300);
    EXPECT_EQ(sig, untouched);
    EXPECT_EQ(RSA_v1_5Verification(nullptr, 1, sig.data(), key.n.data(), key.e.data(), 1024, 0),
              -301);
    EXPECT_EQ(RSA_v1_5Verification(m.data(), 1, nullptr, key.n.data(), key.e.data(), 1024, 0),
              -301);
    EXPECT_EQ(RSA_v1_5Verification(m.data(), 1, sig.data(), nullptr, key.e.data(), 1024, 0), -301);
    EXPECT_EQ(RSA_v1_5Verification(m.data(), 1, sig.data(), key.n.data(), key.e.data(), 8192, 0),
              -300);
}

TEST(Pkcs1Signature, RawPrimitives) {
    const Key key = rsatest::key1024();
    // GMP computes the reference s = m^d mod n, with m a small value far below n.
    rsatest::Mpz n(key.n), d(key.d), e(key.e), m, s;
    mpz_set_ui(m.v, 0xC0FFEE);
    mpz_powm(s.v, m.v, d.v, n.v);
    // The primitives take limb arrays of fixed length: 32 limbs for the 1024-bit n, d and m, and 8
    // limbs for e, whose 32-byte form is 8 limbs.
    const intbase32 in = rsatest::number(n, 32), id = rsatest::number(d, 32),
                    ie = rsatest::number(e, 8), im = rsatest::number(m, 32);
    intbase32 out{};
    using Fn = std::int32_t (*)(const intbase32&, const intbase32&, const intbase32&, intbase32*);
    for (Fn f : {Fn(Signature_rsa), Fn(SignatureCT_rsa)}) {
        out = intbase32{};
        ASSERT_EQ(f(in, id, im, &out), 0);
        EXPECT_EQ(mpz_cmp(rsatest::Mpz(out).v, s.v), 0);
        // An input equal to the modulus is refused with -311.
        EXPECT_EQ(f(in, id, in, &out), -311);
    }
    for (Fn f : {Fn(VerificationSign_rsa), Fn(VerificationSignCT_rsa)}) {
        out = intbase32{};
        // Raising s to e must give back m.
        ASSERT_EQ(f(in, ie, rsatest::number(s, 32), &out), 0);
        EXPECT_EQ(mpz_cmp(rsatest::Mpz(out).v, m.v), 0);
        EXPECT_EQ(f(in, ie, in, &out), -311);
    }
}
