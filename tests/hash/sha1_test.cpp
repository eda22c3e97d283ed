// SHA-1 and HMAC-SHA-1: the standard's example messages and RFC 2202's HMAC
// cases on every compression path, every length from 0 to 300 bytes and a
// few large ones against Python's hashlib and hmac, and the result codes.

#include "hash/hmac.h"
#include "hash/sha1.h"
#include "hash/sha1_engine.h"
#include "hash/sha2_stream.h"
#include "oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace certivane::hash_detail;
using hash_test::to_hex;

namespace {

// Views the string's characters as bytes without copying, so the pointer is valid only while s
// lives.
const std::uint8_t* bytes(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// The paths this processor has, each named for the failure message.
std::vector<std::pair<const char*, Sha1Compress>> paths() {
    // The portable path is always listed. The accelerated one is added only when sha1_compress_for
    // returns non-null, so a null function is never called.
    std::vector<std::pair<const char*, Sha1Compress>> v = {
        {"portable", sha1_compress_for(Sha1Path::portable)}};
    if (sha1_compress_for(Sha1Path::accelerated) != nullptr) {
        v.emplace_back("accelerated", sha1_compress_for(Sha1Path::accelerated));
    }
    return v;
}

TEST(Sha1, StandardExamplesOnEveryPath) {
    // The 56-byte message needs a second block for padding (56 + 1 + 8 = 65 > 64). The million 'a'
    // bytes span many blocks.
    const struct {
        std::string message;
        const char* digest;
    } vectors[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& [name, compress] : paths()) {
        for (const auto& v : vectors) {
            std::uint8_t digest[20];
            // sha1_digest takes a size_t length, unlike the public SHA1_BufferHash, which takes 32
            // bits.
            sha1_digest(compress, bytes(v.message), v.message.size(), digest);
            EXPECT_EQ(to_hex(digest, 20), v.digest) << name << ", length " << v.message.size();
        }
    }
}

TEST(Sha1, EveryLengthMatchesPythonOnEveryPath) {
    std::vector<std::size_t> lengths;
    // Every length from 0 to 300 covers each remainder modulo 64 several times, including the
    // 55/56 boundary where padding spills into another block.
    for (std::size_t n = 0; n <= 300; ++n) {
        lengths.push_back(n);
    }
    // 4097 is 64·64+1 and 65553 is 1024·64+17, so none of the large lengths ends on a block
    // boundary.
    lengths.insert(lengths.end(), {4097U, 65553U, (1U << 20) + 3U});
    hash_test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string script = "import hashlib\n";
    script += hash_test::python_pattern_def();
    script += "for n in [";
    for (std::size_t n : lengths) {
        script += std::to_string(n) + ",";
    }
    script += "]:\n    print(hashlib.sha1(pattern(n)).hexdigest())\n";
    hash_test::PythonRun run(dir, script);
    std::istringstream expected(run.output());
    ASSERT_TRUE(run.succeeded());
    // pattern(n) is a prefix of any longer pattern, since byte i is i % 251. One buffer of the
    // largest length therefore serves every n.
    const std::vector<std::uint8_t> message = hash_test::pattern(lengths.back());
    for (std::size_t n : lengths) {
        std::string want;
        ASSERT_TRUE(expected >> want);
        std::uint8_t digest[20];
        ASSERT_EQ(SHA1_BufferHash(message.data(), static_cast<std::uint32_t>(n), digest), 0);
        EXPECT_EQ(to_hex(digest, 20), want) << "public, length " << n;
        for (const auto& [name, compress] : paths()) {
            sha1_digest(compress, message.data(), n, digest);
            EXPECT_EQ(to_hex(digest, 20), want) << name << ", length " << n;
        }
    }
}

TEST(Sha1, HmacRfc2202AndKeysAroundTheBlockSize) {
    const struct {
        std::vector<std::uint8_t> key;
        std::string data;
        const char* tag;
    } rfc2202[] = {
        {std::vector<std::uint8_t>(20, 0x0b), "Hi There",
         "b617318655057264e28bc0b6fb378c8ef146be00"},
        {{'J', 'e', 'f', 'e'},
         "what do ya want for nothing?",
         "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::vector<std::uint8_t>(80, 0xaa),
         "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    };
    for (const auto& c : rfc2202) {
        std::uint8_t tag[20];
        ASSERT_EQ(SHA1_HMAC(bytes(c.data), static_cast<std::uint32_t>(c.data.size()), c.key.data(),
                            static_cast<std::uint32_t>(c.key.size()), tag),
                  0);
        EXPECT_EQ(to_hex(tag, 20), c.tag);
    }

    // 63, 64 and 65 straddle SHA-1's 64-byte block; 200 is well beyond it, where the key is hashed
    // first.
    const std::size_t key_lengths[] = {0, 63, 64, 65, 200};
    hash_test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string script = "import hmac, hashlib\n";
    script += hash_test::python_pattern_def();
    script += "for k in [";
    for (std::size_t k : key_lengths) {
        script += std::to_string(k) + ",";
    }
    script += "]:\n    print(hmac.new(bytes(reversed(pattern(k))), pattern(1000),"
              " hashlib.sha1).hexdigest())\n";
    hash_test::PythonRun run(dir, script);
    std::istringstream expected(run.output());
    ASSERT_TRUE(run.succeeded());
    const std::vector<std::uint8_t> message = hash_test::pattern(1000);
    for (std::size_t k : key_lengths) {
        std::vector<std::uint8_t> key = hash_test::pattern(k);
        std::reverse(key.begin(), key.end());
        std::string want;
        ASSERT_TRUE(expected >> want);
        std::uint8_t tag[20];
        // For k equal to 0, key.data() may be null with length 0.
        ASSERT_EQ(SHA1_HMAC(message.data(), 1000, key.data(), static_cast<std::uint32_t>(k), tag),
                  0);
        EXPECT_EQ(to_hex(tag, 20), want) << "key " << k;
    }
}

TEST(Sha1, ResultCodes) {
    const std::uint8_t data[8] = {};
    std::uint8_t out[20];
    // The 0x5A fill lets the loop below confirm that refused calls left the output untouched.
    std::memset(out, 0x5A, sizeof out);
    EXPECT_EQ(SHA1_BufferHash(nullptr, 1, out), -101);
    EXPECT_EQ(SHA1_BufferHash(data, 1, nullptr), -101);
    EXPECT_EQ(SHA1_HMAC(nullptr, 1, data, 1, out), -101);
    EXPECT_EQ(SHA1_HMAC(data, 1, nullptr, 1, out), -101);
    EXPECT_EQ(SHA1_HMAC(data, 1, data, 1, nullptr), -101);
    for (std::uint8_t b : out) {
        ASSERT_EQ(b, 0x5A);
    }
    // A null pointer with length 0 is accepted and gives the empty message's digest, the same as
    // the first standard example.
    EXPECT_EQ(SHA1_BufferHash(nullptr, 0, out), 0); // the empty string
    EXPECT_EQ(to_hex(out, 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

} // namespace
