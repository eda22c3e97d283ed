// HMAC-SHA-256, HMAC-SHA-384 and HMAC-SHA-512: the RFC 4231 vectors with untruncated tags,
// keys around the block size against Python's hmac, verification and the
// result codes.

#include "hash/hmac.h"
#include "oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using hash_test::to_hex;

namespace {

// Copies the characters of s without a terminating zero, so "Hi There" becomes an 8-byte message.
std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}
std::vector<std::uint8_t> repeat(std::uint8_t b, std::size_t n) {
    return std::vector<std::uint8_t>(n, b);
}

// The fields run sha256, sha512, sha384, and the aggregate initializers in rfc4231() fill them by
// position in that order. Reordering the fields would silently swap expected tags. Each tag is
// lowercase hex, compared directly with to_hex output.
struct Rfc4231Case {
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> data;
    const char* sha256;
    const char* sha512;
    const char* sha384;
};

// Builds a fresh list on each call. The verification test takes element 1, the "Jefe" case, so
// reordering the list changes that test's input.
std::vector<Rfc4231Case> rfc4231() {
    // key4 holds the bytes 1 through 25, 25 bytes in all; the loop counter reaches 26 and stops
    // without wrapping.
    std::vector<std::uint8_t> key4;
    for (std::uint8_t i = 1; i <= 25; ++i) {
        key4.push_back(i);
    }
    // Adjacent string literals concatenate, so each split tag is one string: 64 hex characters for
    // SHA-256, 128 for SHA-512 and 96 for SHA-384. The last two cases use a 131-byte key, longer
    // than both the 64-byte and 128-byte blocks, so HMAC hashes the key before use.
    return {
        {repeat(0x0b, 20), bytes("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274ea"
         "ea3f4e4be9d"
         "914eeb61f1702e696c203a126854",
         "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b"
         "2fa9cb6"},
        {bytes("Jefe"), bytes("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f"
         "8f0e6fdcaea"
         "b1a34d4a6b4b636e070a38bce737",
         "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecf"
         "ab21649"},
        {repeat(0xaa, 20), repeat(0xdd, 50),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe",
         "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39bf3e848279a722c806b485a47"
         "e67c807b946"
         "a337bee8942674278859e13292fb",
         "88062608d3e6ad8a0aa2ace014c8a86f0aa635d947ac9febe83ef4e55966144b2a5ab39dc13814b94e3ab6e10"
         "1a34f27"},
        {key4, repeat(0xcd, 50), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b",
         "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3dba91ca5c11aa25eb4d679275cc"
         "5788063a5f1"
         "9741120c4f2de2adebeb10a298dd",
         "3e8a69b7783c25851933ab6290af6ca77a9981480850009cc5577c6e1f573b4e6801dd23c4a7d679ccf8a386c"
         "674cffb"},
        {repeat(0x0c, 20), bytes("Test With Truncation"),
         "a3b6167473100ee06e0c796c2955552bfa6f7c0a6a8aef8b93f860aab0cd20c5",
         "415fad6271580a531d4179bc891d87a650188707922a4fbb36663a1eb16da008711c5b50ddd0fc235084eb9d3"
         "364a1454fb2"
         "ef67cd1d29fe6773068ea266e96b",
         "3abf34c3503b2a23a46efc619baef897f4c8e42c934ce55ccbae9740fcbc1af4ca62269e2a37cd88ba926341e"
         "fe4aeea"},
        {repeat(0xaa, 131), bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215"
         "d6a1e5295e6"
         "4f73f63f0aec8b915a985d786598",
         "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c60c2ef6ab4030fe8296248df16"
         "3f44952"},
        {repeat(0xaa, 131),
         bytes("This is a test using a larger than block-size key and a larger than block-size "
               "data. The key "
               "needs to be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2",
         "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c"
         "3e4de151346"
         "76fb6de0446065c97440fa8c6a58",
         "6617178e941f020d351e2f254e8fd32c602420feb0b8fb9adccebb82461e99c5a678cc31e799176d3860e6110"
         "c46523e"},
    };
}

// Narrows a length to the 32-bit parameter of the HMAC routines; every length in these tests is
// far below 2^32, so nothing is cut off.
std::uint32_t size32(const std::vector<std::uint8_t>& v) {
    return static_cast<std::uint32_t>(v.size());
}

TEST(Hmac, Rfc4231Vectors) {
    for (const Rfc4231Case& c : rfc4231()) {
        // 64 bytes holds the largest tag, so one buffer serves every selector and only the first
        // selector/8 bytes are compared.
        std::uint8_t tag[64];
        ASSERT_EQ(SHA2_HMAC(c.data.data(), size32(c.data), c.key.data(), size32(c.key), 256, tag),
                  0);
        EXPECT_EQ(to_hex(tag, 32), c.sha256);
        ASSERT_EQ(SHA2_HMAC(c.data.data(), size32(c.data), c.key.data(), size32(c.key), 512, tag),
                  0);
        EXPECT_EQ(to_hex(tag, 64), c.sha512);
        ASSERT_EQ(SHA2_HMAC(c.data.data(), size32(c.data), c.key.data(), size32(c.key), 384, tag),
                  0);
        EXPECT_EQ(to_hex(tag, 48), c.sha384);
    }
}

// Keys just below, at and above each block size (64 and 128 bytes), and
// empty keys and messages, against Python's hmac in one run.
TEST(Hmac, KeysAroundTheBlockSizeMatchPython) {
    // 63, 64 and 65 straddle SHA-256's 64-byte block, and 127, 128 and 129 straddle the 128-byte
    // block of SHA-384 and SHA-512. 0 covers the empty key.
    const std::size_t key_lengths[] = {0, 1, 63, 64, 65, 127, 128, 129, 300};
    const std::size_t message_lengths[] = {0, 1, 200, 5000};
    hash_test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    // The script loops over keys outside and messages inside, printing three digests per line in
    // the order 256, 512, 384. The C++ loops below must visit the lengths and read the digests in
    // that same order.
    std::string script = "import hmac, hashlib\n";
    script += hash_test::python_pattern_def();
    script += "for k in [";
    for (std::size_t k : key_lengths) {
        script += std::to_string(k) + ",";
    }
    script += "]:\n    for m in [";
    for (std::size_t m : message_lengths) {
        script += std::to_string(m) + ",";
    }
    // The key is the reversed pattern, so key and message differ even at equal lengths; the C++
    // side reverses its key the same way.
    script += "]:\n"
              "        key = bytes(reversed(pattern(k)))\n"
              "        print(hmac.new(key, pattern(m), hashlib.sha256).hexdigest(),"
              " hmac.new(key, pattern(m), hashlib.sha512).hexdigest(),"
              " hmac.new(key, pattern(m), hashlib.sha384).hexdigest())\n";
    hash_test::PythonRun run(dir, script);
    std::istringstream expected(run.output());
    // Checked after reading the output, so a failed run reports Python's standard error instead of
    // parsing partial output.
    ASSERT_TRUE(run.succeeded());
    for (std::size_t k : key_lengths) {
        std::vector<std::uint8_t> key = hash_test::pattern(k);
        std::reverse(key.begin(), key.end());
        for (std::size_t m : message_lengths) {
            const std::vector<std::uint8_t> message = hash_test::pattern(m);
            std::string want256, want512, want384;
            // A short or failed output fails here rather than comparing tags against empty
            // strings.
            ASSERT_TRUE(expected >> want256 >> want512 >> want384);
            std::uint8_t tag[64];
            // With k or m equal to 0, data() of the empty vector may be null. This relies on a
            // null pointer with length 0 being accepted, as ResultCodes shows.
            ASSERT_EQ(SHA2_HMAC(message.data(), size32(message), key.data(), size32(key), 256, tag),
                      0);
            EXPECT_EQ(to_hex(tag, 32), want256) << "key " << k << ", message " << m;
            ASSERT_EQ(SHA2_HMAC(message.data(), size32(message), key.data(), size32(key), 512, tag),
                      0);
            EXPECT_EQ(to_hex(tag, 64), want512) << "key " << k << ", message " << m;
            ASSERT_EQ(SHA2_HMAC(message.data(), size32(message), key.data(), size32(key), 384, tag),
                      0);
            EXPECT_EQ(to_hex(tag, 48), want384) << "key " << k << ", message " << m;
        }
    }
}

TEST(Hmac, VerifyAcceptsTheTagAndRejectsAnyChangedByte) {
    // Element 1 is the "Jefe" case.
    const Rfc4231Case c = rfc4231()[1];
    for (std::int32_t selector : {256, 384, 512}) {
        std::uint8_t tag[64];
        ASSERT_EQ(
            SHA2_HMAC(c.data.data(), size32(c.data), c.key.data(), size32(c.key), selector, tag),
            0);
        EXPECT_EQ(SHA2_VerifyHMAC(c.data.data(), size32(c.data), c.key.data(), size32(c.key),
                                  selector, tag),
                  0);
        // Flips the lowest bit of each tag byte in turn, over 32, 48 or 64 bytes, so a change at
        // every position must be refused, not just one in the leading bytes.
        for (std::int32_t i = 0; i < selector / 8; ++i) {
            tag[i] ^= 0x01;
            EXPECT_EQ(SHA2_VerifyHMAC(c.data.data(), size32(c.data), c.key.data(), size32(c.key),
                                      selector, tag),
                      -106)
                << "selector " << selector << ", byte " << i;
            // Restores the byte, so each check differs from the true tag in exactly one bit.
            tag[i] ^= 0x01;
        }
    }
    // A different key is a different tag.
    std::uint8_t tag[32];
    ASSERT_EQ(SHA2_HMAC(c.data.data(), size32(c.data), c.key.data(), size32(c.key), 256, tag), 0);
    // Length 3 hashes only "Jef", so the tag made with the full 4-byte key must be refused.
    EXPECT_EQ(SHA2_VerifyHMAC(c.data.data(), size32(c.data), c.key.data(), 3, 256, tag), -106);
}

TEST(Hmac, ResultCodes) {
    // Zero-filled bytes serve as both message and key.
    const std::uint8_t data[200] = {};
    std::uint8_t tag[64];
    // The 0x5A fill lets the loop below show that no refused call wrote to the tag.
    std::memset(tag, 0x5A, sizeof tag);
    // Only 256, 384 and 512 are accepted; 224 and 1024 are refused.
    EXPECT_EQ(SHA2_HMAC(data, 10, data, 10, 224, tag), -104);
    EXPECT_EQ(SHA2_HMAC(data, 10, data, 10, 1024, tag), -104);
    // Both pointers are null, yet the result is -104, so the selector is validated before any
    // pointer.
    EXPECT_EQ(SHA2_HMAC(nullptr, 10, nullptr, 10, 224, tag), -104); // selector checked first
    // 65 bytes exceeds SHA-256's 64-byte block, so the path that hashes a long key must check for
    // null too; the next line covers a key shorter than the block.
    EXPECT_EQ(SHA2_HMAC(data, 10, nullptr, 65, 256, tag), -101);    // long key, null pointer
    EXPECT_EQ(SHA2_HMAC(data, 10, nullptr, 5, 256, tag), -101);     // short key, null pointer
    EXPECT_EQ(SHA2_HMAC(nullptr, 10, data, 5, 512, tag), -101);
    EXPECT_EQ(SHA2_HMAC(data, 10, data, 5, 512, nullptr), -101);
    for (std::uint8_t b : tag) {
        ASSERT_EQ(b, 0x5A);
    }
    EXPECT_EQ(SHA2_VerifyHMAC(data, 10, data, 5, 0, tag), -104);
    EXPECT_EQ(SHA2_VerifyHMAC(data, 10, data, 5, 256, nullptr), -101);
    // Empty key and empty message are valid, with null pointers too.
    EXPECT_EQ(SHA2_HMAC(nullptr, 0, nullptr, 0, 256, tag), 0);
    std::uint8_t again[64];
    EXPECT_EQ(SHA2_HMAC(data, 0, data, 0, 256, again), 0);
    EXPECT_EQ(to_hex(tag, 32), to_hex(again, 32));
}

} // namespace
