// SHA-256, SHA-384 and SHA-512 on the standard's example messages, on every
// compression path, plus the dispatcher's result codes and the single-block
// routines.

#include "hash/sha2.h"
#include "hash/sha256.h"
#include "hash/sha2_constants.h"
#include "hash/sha2_logic.h"
#include "hash/sha2_stream.h"
#include "hash/sha384.h"
#include "hash/sha512.h"
#include "oracle.h"
#include "paths.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <string>

using namespace certivane::hash_detail;
using hash_test::to_hex;

namespace {

// One message with its expected digests as lowercase hex, compared as whole strings with to_hex
// output. The sha512 field comes before sha384, and the initializers in the table follow that
// order.
struct Vector {
    std::string message;
    const char* sha256;
    const char* sha512;
    const char* sha384;
};

// Indexed by position in the tests below: 0 is the empty message, 1 is "abc", 2 is the 56-byte
// message, 3 is the 112-byte message and 4 is a million 'a'. Message 2 needs a second SHA-256
// block for its padding (56 + 1 + 8 = 65 > 64), and message 3 needs one for SHA-512 (112 + 1 + 16
// = 129 > 128). Each long hex digest is split into adjacent literals, which the compiler joins.
const Vector vectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877ee"
     "c2f"
     "63b931bd47417a81a538327af927da3e",
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b"
     "95b"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3fee"
     "bbd"
     "454d4423643ce80e2a9ac94fa54ca49f",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c82"
     "5a7"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
     "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789"
     "ca0"
     "31ad85c7a71dd70354ec631238ca3445",
     "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6b0455a8520bc4e6f5fe95b1fe3c84"
     "52b"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
     "qrsmn"
     "opqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1",
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b54"
     "33a"
     "c7d329eeb6dd26545e96e55b874be909",
     "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746"
     "039"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c"
     "31b"
     "eb009c5c2c49aa2e4eadb217ad8cc09b",
     "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8"
     "985"},
};

// Views the string's characters as bytes for the hash API without copying, so the pointer is valid
// only while s lives.
const std::uint8_t* bytes(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// Parameterized by an index into hash_test's path sets, so each instance runs the tests on one
// compression path.
class Sha2Path : public ::testing::TestWithParam<int> {
  protected:
    // A path may offer only one of the two families. The test is skipped only when it offers
    // neither, so each test checks its pointer before using it.
    void SetUp() override {
        const hash_test::PathSet set = hash_test::path_set(GetParam());
        sha256_ = set.sha256;
        sha512_ = set.sha512;
        if (sha256_ == nullptr && sha512_ == nullptr) {
            GTEST_SKIP() << "this processor lacks the " << set.name << " path";
        }
    }
    // Null when this path has no compressor for that family.
    Sha256Compress sha256_ = nullptr;
    Sha512Compress sha512_ = nullptr;
};

TEST_P(Sha2Path, StandardMessages) {
    for (const Vector& v : vectors) {
        std::uint8_t digest[64];
        if (sha256_ != nullptr) {
            // The compressor is passed in, so the same one-shot padding code runs on each path and
            // only the block function changes.
            sha256_digest(sha256_, bytes(v.message), v.message.size(), digest);
            EXPECT_EQ(to_hex(digest, 32), v.sha256) << "length " << v.message.size();
        }
        if (sha512_ != nullptr) {
            sha512_digest(sha512_, bytes(v.message), v.message.size(), digest);
            EXPECT_EQ(to_hex(digest, 64), v.sha512) << "length " << v.message.size();
            // SHA-384 runs through the same SHA-512 compressor, and only its first 48 bytes are
            // checked.
            sha384_digest(sha512_, bytes(v.message), v.message.size(), digest);
            EXPECT_EQ(to_hex(digest, 48), v.sha384) << "length " << v.message.size();
        }
    }
}

// Feeding the message in uneven pieces must not change the digest: the file
// digest and HMAC rely on it.
TEST_P(Sha2Path, PiecewiseInputMatchesOneShot) {
    // The million-byte message, so many blocks and many buffered remainders pass through update.
    const Vector& v = vectors[4];
    // Piece sizes straddle both block sizes: 63 and 65 sit around 64 for SHA-256, and 127 and 129
    // sit around 128 for SHA-512. Pieces of 1 and 7 leave odd remainders in the buffer. The
    // pattern repeats through i % 8.
    const std::size_t pieces[] = {1, 63, 65, 127, 129, 1000, 4096, 7};
    // When this path lacks a family, the best available compressor is used, so all three streams
    // still run on every instance.
    Sha256Stream s256 = make_sha256_stream(sha256_ != nullptr ? sha256_ : sha256_compress_best());
    Sha512Stream s512 = make_sha512_stream(sha512_ != nullptr ? sha512_ : sha512_compress_best());
    Sha384Stream s384 = make_sha384_stream(sha512_ != nullptr ? sha512_ : sha512_compress_best());
    std::size_t at = 0;
    for (std::size_t i = 0; at < v.message.size(); ++i) {
        // The last piece is cut to the bytes left. The loop ends when at reaches the message size,
        // so no byte is fed twice.
        const std::size_t n = std::min(pieces[i % 8], v.message.size() - at);
        s256.update(bytes(v.message) + at, n);
        s512.update(bytes(v.message) + at, n);
        s384.update(bytes(v.message) + at, n);
        at += n;
    }
    std::uint8_t digest[64];
    // All three finishes write into one buffer, so each check must read it before the next finish
    // overwrites it.
    s256.finish(digest);
    EXPECT_EQ(to_hex(digest, 32), v.sha256);
    s512.finish(digest);
    EXPECT_EQ(to_hex(digest, 64), v.sha512);
    s384.finish(digest);
    EXPECT_EQ(to_hex(digest, 48), v.sha384);
}

// One instance per path set. The name generator uses the set's name, so the results show which
// path ran.
INSTANTIATE_TEST_SUITE_P(Paths, Sha2Path, ::testing::Range(0, hash_test::path_set_count),
                         [](const auto& p) {
                             return std::string(hash_test::path_set(p.param).name);
                         });

// The dispatcher picks the algorithm from the digest size in bits: 256, 512 or 384. The direct
// routines are then called with lengths 112 and 56, the sizes of messages 3 and 2.
TEST(Sha2BufferHash, SelectsByDigestSize) {
    std::uint8_t digest[64];
    ASSERT_EQ(SHA2_BufferHash(bytes(vectors[1].message), 3, 256, digest), 0);
    EXPECT_EQ(to_hex(digest, 32), vectors[1].sha256);
    ASSERT_EQ(SHA2_BufferHash(bytes(vectors[1].message), 3, 512, digest), 0);
    EXPECT_EQ(to_hex(digest, 64), vectors[1].sha512);
    ASSERT_EQ(SHA2_BufferHash(bytes(vectors[1].message), 3, 384, digest), 0);
    EXPECT_EQ(to_hex(digest, 48), vectors[1].sha384);
    ASSERT_EQ(SHA384_BufferHash(bytes(vectors[3].message), 112, digest), 0);
    EXPECT_EQ(to_hex(digest, 48), vectors[3].sha384);
    ASSERT_EQ(SHA256_BufferHash(bytes(vectors[2].message), 56, digest), 0);
    EXPECT_EQ(to_hex(digest, 32), vectors[2].sha256);
    ASSERT_EQ(SHA512_BufferHash(bytes(vectors[3].message), 112, digest), 0);
    EXPECT_EQ(to_hex(digest, 64), vectors[3].sha512);
}

// Every case passes length 0 and a digest buffer filled beforehand. An error result must leave the
// buffer untouched.
TEST(Sha2BufferHash, ResultCodesWriteNothing) {
    const std::uint8_t message[1] = {0};
    struct Case {
        const std::uint8_t* message;
        bool digest_null;
        std::int32_t selector;
        std::int32_t expected;
    };
    // -101 comes back for a null message or digest, and -104 for any selector other than 256, 384
    // or 512: 224, the near miss 383, zero and a negative value. The rows with a null digest and a
    // valid selector show that the pointer check runs before the selector check.
    const Case cases[] = {
        {nullptr, false, 256, -101},                             // null message even with length 0
        {message, true, 256, -101},  {message, true, 384, -101}, // pointer check comes first
        {message, false, 224, -104}, {message, false, 383, -104},
        {message, false, 0, -104},   {message, false, -256, -104},
    };
    for (const Case& c : cases) {
        std::uint8_t digest[64];
        // The 0xA5 fill makes any byte written on the error path show as a change.
        std::memset(digest, 0xA5, sizeof digest);
        EXPECT_EQ(SHA2_BufferHash(c.message, 0, c.selector, c.digest_null ? nullptr : digest),
                  c.expected)
            << "selector " << c.selector;
        // When digest_null is set the buffer is never passed, so this loop holds for that case
        // without testing anything.
        for (std::uint8_t b : digest) {
            ASSERT_EQ(b, 0xA5);
        }
    }
}

// Each direct routine checks both of its pointers and returns -101 when either is null with a
// nonzero length.
TEST(Sha2BufferHash, DirectRoutinesRefuseNullPointers) {
    std::uint8_t digest[64];
    EXPECT_EQ(SHA256_BufferHash(nullptr, 5, digest), -101);
    EXPECT_EQ(SHA512_BufferHash(nullptr, 5, digest), -101);
    EXPECT_EQ(SHA384_BufferHash(nullptr, 5, digest), -101);
    EXPECT_EQ(SHA384_BufferHash(bytes(vectors[1].message), 3, nullptr), -101);
    EXPECT_EQ(SHA256_BufferHash(bytes(vectors[1].message), 3, nullptr), -101);
    EXPECT_EQ(SHA512_BufferHash(bytes(vectors[1].message), 3, nullptr), -101);
    // Unlike the dispatcher, which returns -101 for a null message even at length 0,
    // SHA256_BufferHash accepts a null message of length 0 and gives the empty message's digest.
    ASSERT_EQ(SHA256_BufferHash(nullptr, 0, digest), 0);
    EXPECT_EQ(to_hex(digest, 32), vectors[0].sha256);
}

// The padded "abc" is one block; compressing it onto the initial values
// must give the digest's words.
TEST(Sha2BlockHash, OnePaddedBlockGivesTheDigest) {
    // The standard padding of "abc" by hand: the three bytes, then 0x80, then zeros, then the
    // length in bits (3 × 8 = 24) big-endian at the end of a 64-byte block. The array has 128
    // bytes so it can be reused for SHA-512.
    std::uint8_t block[128] = {'a', 'b', 'c', 0x80};
    block[63] = 24;
    std::uint32_t k256[64];
    // The round constants are filled by the library, and the state starts from the initial values.
    // One BlockHash call then has to reach the final digest words, because the padded message is a
    // single block.
    Constants_sha2(k256);
    std::uint32_t s256[8];
    std::memcpy(s256, sha256_initial_state, sizeof s256);
    SHA256_BlockHash(block, k256, s256);
    // Only the first and last words are checked. They are the first and last eight hex digits of
    // vectors[1].sha256.
    EXPECT_EQ(s256[0], 0xba7816bfU);
    EXPECT_EQ(s256[7], 0xf20015adU);

    // Moves the bit length from byte 63 to byte 127, the end of SHA-512's 128-byte block. The
    // bytes between were zero already.
    block[63] = 0;
    block[127] = 24;
    std::uint64_t k512[80];
    Constants_sha512(k512);
    std::uint64_t s512[8];
    std::memcpy(s512, sha512_initial_state, sizeof s512);
    SHA512_BlockHash(block, k512, s512);
    EXPECT_EQ(s512[0], 0xddaf35a193617abaULL);
    EXPECT_EQ(s512[7], 0x2a9ac94fa54ca49fULL);
}

// The word functions against the standard's own formulas, written here with
// std::rotr and the textbook forms of Ch and Maj.
TEST(Sha2Logic, MatchTheStandardFormulas) {
    // A fixed seed, so every run checks the same 200 inputs.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200; ++i) {
        const std::uint64_t x = rng(), y = rng(), z = rng();
        // The 32-bit inputs are the low halves of the same 64-bit draws.
        const auto x32 = static_cast<std::uint32_t>(x), y32 = static_cast<std::uint32_t>(y),
                   z32 = static_cast<std::uint32_t>(z);
        EXPECT_EQ(littlesigma0_sha256(x32), std::rotr(x32, 7) ^ std::rotr(x32, 18) ^ (x32 >> 3));
        EXPECT_EQ(littlesigma1_sha256(x32), std::rotr(x32, 17) ^ std::rotr(x32, 19) ^ (x32 >> 10));
        EXPECT_EQ(bigsigma0_sha256(x32),
                  std::rotr(x32, 2) ^ std::rotr(x32, 13) ^ std::rotr(x32, 22));
        EXPECT_EQ(bigsigma1_sha256(x32),
                  std::rotr(x32, 6) ^ std::rotr(x32, 11) ^ std::rotr(x32, 25));
        EXPECT_EQ(Ch_sha256(x32, y32, z32), (x32 & y32) ^ (~x32 & z32));
        EXPECT_EQ(Maj_sha256(x32, y32, z32), (x32 & y32) ^ (x32 & z32) ^ (y32 & z32));
        EXPECT_EQ(littlesigma0_sha512(x), std::rotr(x, 1) ^ std::rotr(x, 8) ^ (x >> 7));
        EXPECT_EQ(littlesigma1_sha512(x), std::rotr(x, 19) ^ std::rotr(x, 61) ^ (x >> 6));
        EXPECT_EQ(bigsigma0_sha512(x), std::rotr(x, 28) ^ std::rotr(x, 34) ^ std::rotr(x, 39));
        EXPECT_EQ(bigsigma1_sha512(x), std::rotr(x, 14) ^ std::rotr(x, 18) ^ std::rotr(x, 41));
        EXPECT_EQ(Ch_sha512(x, y, z), (x & y) ^ (~x & z));
        EXPECT_EQ(Maj_sha512(x, y, z), (x & y) ^ (x & z) ^ (y & z));
    }
}

} // namespace
