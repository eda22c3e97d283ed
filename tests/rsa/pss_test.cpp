/*
 * Tests RSA-PSS with SHA-256 and a 32-byte salt against an encoder and a mask function written out
 * here from the standard. The library reads messages reversed, and the local sign and verify
 * helpers hide that. One test opens a library signature and rebuilds every field. Another builds
 * encodings with one field spoiled through encode, signs them with rsatest::raw_sign and checks
 * the verdict. Further cases cover fresh salts, range and argument refusals, the minimum encoded
 * length and the byte-reversed form of MGF_rsa.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "hash/sha2.h"
#include "rsa/pss.h"
#include "rsa_test_support.h"

using rsatest::Bytes;
using rsatest::Key;

namespace {

Bytes sha256(const Bytes& m) {
    Bytes h(32);
    const std::uint8_t none = 0; // the hash wants a pointer even for no bytes
    SHA2_BufferHash(m.empty() ? &none : m.data(), static_cast<std::uint32_t>(m.size()), 256,
                    h.data());
    return h;
}

// MGF1-SHA-256 on big-endian strings, written out plainly for the tests.
Bytes mgf1(const Bytes& seed, std::size_t length) {
    // Appends SHA-256 of the seed followed by a 4-byte big-endian counter starting at 0, until the
    // length is reached, then cuts the excess. For example, 223 bytes take 7 blocks of 32 and drop
    // one byte.
    Bytes out;
    for (std::uint32_t c = 0; out.size() < length; ++c) {
        Bytes block = seed;
        for (int s = 24; s >= 0; s -= 8)
            block.push_back(static_cast<std::uint8_t>(c >> s));
        const Bytes h = sha256(block);
        out.insert(out.end(), h.begin(), h.end());
    }
    out.resize(length);
    return out;
}

// The fields of one encoding. With a 32-byte salt the defaults give an encoding the verifier
// accepts, and each test case changes one field.
struct EncodeParts {
    Bytes salt;
    std::uint8_t separator = 0x01;
    std::size_t zero_run_flip = SIZE_MAX; // index in the zero run to set to 1
    std::uint8_t trailer = 0xBC;
    // When set, this turns on the bit that emBits = key_bits - 1 requires to be zero.
    bool top_bit = false;
};

// EMSA-PSS-ENCODE for emBits = key_bits - 1 with the given deviations.
Bytes encode(const Key& key, const Bytes& message, const EncodeParts& parts) {
    // emLen stays key_bits/8 because key_bits - 1 bits still need all those bytes. DB is
    // everything except the 32-byte hash and the trailer byte: 223 bytes at 2048 bits, 95 at 1024.
    const std::size_t em_len = key.bits / 8, s_len = parts.salt.size(), db_len = em_len - 33;
    // M' is eight zero bytes, then the message hash, then the salt.
    Bytes m_prime(8, 0);
    const Bytes m_hash = sha256(message);
    m_prime.insert(m_prime.end(), m_hash.begin(), m_hash.end());
    m_prime.insert(m_prime.end(), parts.salt.begin(), parts.salt.end());
    const Bytes h = sha256(m_prime);
    // The zero run is db_len - salt length - 1 bytes long: 190 with a 32-byte salt at 2048 bits,
    // 222 with an empty salt.
    Bytes db(db_len - s_len - 1, 0);
    if (parts.zero_run_flip < db.size())
        db[parts.zero_run_flip] = 1;
    db.push_back(parts.separator);
    db.insert(db.end(), parts.salt.begin(), parts.salt.end());
    const Bytes mask = mgf1(h, db_len);
    for (std::size_t i = 0; i < db_len; ++i)
        db[i] ^= mask[i];
    // Clears the top bit so the value has at most key_bits - 1 bits, which keeps it below a
    // full-length n.
    db[0] &= 0x7F;
    if (parts.top_bit)
        db[0] |= 0x80;
    Bytes em = db;
    em.insert(em.end(), h.begin(), h.end());
    em.push_back(parts.trailer);
    return em;
}

std::int32_t verify(const Key& key, const Bytes& message, const Bytes& sig) {
    // The library reads the message reversed, while sha256 in the checks hashes the natural order.
    const Bytes rev = rsatest::reversed(message);
    return RSA_PSSVerification(rev.data(), static_cast<std::uint32_t>(rev.size()), sig.data(),
                               key.n.data(), key.e.data(), key.bits, 0);
}

Bytes sign(const Key& key, const Bytes& message) {
    const Bytes rev = rsatest::reversed(message);
    Bytes sig(key.bits / 8);
    EXPECT_EQ(RSA_PSSSignature(rev.data(), static_cast<std::uint32_t>(rev.size()), sig.data(),
                               key.n.data(), key.d.data(), key.bits, 0),
              0);
    return sig;
}

} // namespace

TEST(PssSignature, EncodedMessageLayout) {
    for (const Key& key : {rsatest::key1024(), rsatest::key2048()}) {
        const Bytes message = {'p', 's', 's'};
        const Bytes em = rsatest::open_signature(key, sign(key, message));
        const std::size_t em_len = key.bits / 8, db_len = em_len - 33;
        ASSERT_EQ(em.size(), em_len);
        EXPECT_EQ(em.back(), 0xBC);
        EXPECT_EQ(em[0] & 0x80, 0);
        // H sits between DB and the trailer byte. Unmasking DB with MGF1(H) and clearing the top
        // bit recovers the zero run, the 0x01 and the salt.
        const Bytes h(em.begin() + static_cast<long>(db_len), em.end() - 1);
        Bytes db(em.begin(), em.begin() + static_cast<long>(db_len));
        const Bytes mask = mgf1(h, db_len);
        for (std::size_t i = 0; i < db_len; ++i)
            db[i] ^= mask[i];
        db[0] &= 0x7F;
        // A 32-byte salt plus the 0x01 leaves 95 - 33 = 62 zeros at 1024 bits and 223 - 33 = 190
        // zeros at 2048.
        const std::size_t zeros = key.bits == 1024 ? 62 : 190;
        EXPECT_EQ(db_len, key.bits == 1024 ? 95u : 223u);
        for (std::size_t i = 0; i < zeros; ++i)
            ASSERT_EQ(db[i], 0) << i;
        EXPECT_EQ(db[zeros], 0x01);
        const Bytes salt(db.end() - 32, db.end());
        EXPECT_GE(salt[0], 0x80); // the salt is a 256-bit number with its top bit set
        Bytes m_prime(8, 0);
        const Bytes m_hash = sha256(message);
        m_prime.insert(m_prime.end(), m_hash.begin(), m_hash.end());
        m_prime.insert(m_prime.end(), salt.begin(), salt.end());
        // H must be the hash of M', which ties the recovered salt to this message.
        EXPECT_EQ(sha256(m_prime), h);
    }
}

TEST(PssSignature, FreshSaltEachTimeBothVerify) {
    const Key key = rsatest::key2048();
    const Bytes message(1000, 0x33);
    const Bytes a = sign(key, message), b = sign(key, message);
    // A new random salt on each call makes two signatures of the same message differ, yet both
    // must verify.
    EXPECT_NE(a, b);
    EXPECT_EQ(verify(key, message, a), 0);
    EXPECT_EQ(verify(key, message, b), 0);
    Bytes changed = message;
    changed[999] ^= 0x80;
    EXPECT_EQ(verify(key, changed, a), -316);
    Bytes bad = a;
    bad[100] ^= 1;
    EXPECT_EQ(verify(key, message, bad), -316);
}

TEST(PssSignature, DecodingVerdicts) {
    const Key key = rsatest::key2048();
    const Bytes message = {9, 8, 7, 6};
    Bytes salt(32, 0x11);
    salt[0] = 0x01; // first bit clear: any 32-byte salt is accepted
    struct Case {
        const char* name;
        EncodeParts parts;
        std::int32_t expected;
    };
    // Each bad case spoils one field: a trailer other than 0xBC, the top bit set, a 1 inside the
    // zero run, a separator of 0x02, or a salt of 20 or 0 bytes. The last two show that the
    // verifier requires a 32-byte salt.
    std::vector<Case> cases = {
        {"valid", {salt}, 0},
        {"trailer", {salt, 0x01, SIZE_MAX, 0xBD, false}, -316},
        {"top bit", {salt, 0x01, SIZE_MAX, 0xBC, true}, -316},
        {"zero run", {salt, 0x01, 100, 0xBC, false}, -316},
        {"separator", {salt, 0x02, SIZE_MAX, 0xBC, false}, -316},
        {"salt 20", {Bytes(20, 0x42)}, -316},
        {"salt 0", {Bytes()}, -316},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verify(key, message, rsatest::raw_sign(key, encode(key, message, c.parts))),
                  c.expected)
            << c.name;
}

TEST(PssSignature, RangeAndArguments) {
    const Key key = rsatest::key1024();
    const Bytes m = {1, 2};
    // A signature equal to n is refused with -311.
    EXPECT_EQ(verify(key, m, key.n), -311);
    Bytes sig(128, 0x55);
    EXPECT_EQ(RSA_PSSSignature(nullptr, 2, sig.data(), key.n.data(), key.d.data(), 1024, 0), -301);
    EXPECT_EQ(RSA_PSSSignature(m.data(), 2, sig.data(), key.n.data(), nullptr, 1024, 0), -301);
    EXPECT_EQ(RSA_PSSSignature(m.data(), 2, sig.data(), key.n.data(), key.d.data(), 1000, 0), -300);
    EXPECT_EQ(RSA_PSSVerification(m.data(), 2, sig.data(), nullptr, key.e.data(), 1024, 0), -301);
    EXPECT_EQ(RSA_PSSVerification(m.data(), 2, sig.data(), key.n.data(), key.e.data(), 3000, 0),
              -300);
    // The refused signing calls must leave the buffer exactly as it was filled.
    EXPECT_EQ(sig, Bytes(128, 0x55));
}

TEST(PssSignature, ShortModulusGivesOutOfRangeAndWritesNothing) {
    // A modulus one bit short of key_bits: EM (emBits = key_bits - 1) often
    // exceeds it; such a signature is refused before anything is written.
    Key key = rsatest::key1024();
    // A top byte of 0x40 makes bit 1022 the highest set bit, so the modulus has 1023 bits. d no
    // longer matches, which does not matter for the range check.
    key.n[127] = 0x40;
    int refused = 0;
    for (int i = 0; i < 30; ++i) {
        Bytes sig(128, 0x55);
        // Any four bytes serve as the message. Each call draws a new salt, so the encoding
        // changes, and so does whether it lies below the shortened n.
        const std::int32_t rc =
            RSA_PSSSignature(key.n.data(), 4, sig.data(), key.n.data(), key.d.data(), 1024, 0);
        ASSERT_TRUE(rc == 0 || rc == -311) << rc;
        if (rc == -311) {
            ++refused;
            EXPECT_EQ(sig, Bytes(128, 0x55));
        }
    }
    // Over 30 draws, at least one encoding must land at or above the modulus.
    EXPECT_GT(refused, 0);
}

TEST(PssSignature, EncodingTooShort) {
    intbase32 out{};
    out.length = 32;
    const std::uint8_t m = 0;
    // 65 bytes cannot hold a 32-byte hash, a 32-byte salt and two more bytes. One more bit needs a
    // 66th byte, and then it fits.
    EXPECT_EQ(PSSpadding_rsa(&m, 1, 8 * 65, &out), -315);
    EXPECT_EQ(PSSpadding_rsa(&m, 1, 8 * 65 + 1, &out), 0);
}

TEST(Mgf, LittleEndianFormOfTheStandardMask) {
    // Static storage starts zeroed, so the byte after the mask shows whether anything was written
    // past the requested length.
    static intbase8 seed, mask;
    std::memset(&seed, 0, sizeof seed);
    Bytes seed_be(32);
    for (std::size_t i = 0; i < 32; ++i)
        seed_be[i] = static_cast<std::uint8_t>(i * 13 + 1);
    seed.length = 32;
    // Library byte strings are little-endian, so the seed is loaded reversed and the mask is
    // compared reversed: digit[i] against byte 222 - i.
    for (std::size_t i = 0; i < 32; ++i)
        seed.digit[i] = seed_be[31 - i];
    ASSERT_EQ(MGF_rsa(seed, 223, &mask), 0);
    EXPECT_EQ(mask.length, 223u);
    const Bytes expected = mgf1(seed_be, 223);
    for (std::size_t i = 0; i < 223; ++i)
        ASSERT_EQ(mask.digit[i], expected[222 - i]) << i;
    EXPECT_EQ(mask.digit[223], 0);
    // A zero length gives an empty mask without error.
    ASSERT_EQ(MGF_rsa(seed, 0, &mask), 0);
    EXPECT_EQ(mask.length, 0u);
}
