// AES on every engine this processor has: the worked examples of FIPS 197,
// random keys, IVs and lengths against python3-cryptography (ECB and padded
// CBC, in place too), the padding check and the argument checks.

#include "cipher/aes_cbc.h"
#include "cipher/aes_engine.h"
#include "oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace certivane::cipher_detail;
using namespace cipher_test;

namespace {

AesSchedule expand(const AesEngine& engine, const Bytes& key) {
    AesSchedule s;
    std::memset(&s, 0, sizeof s);
    engine.expand(key.data(), key.size(), &s);
    return s;
}

// FIPS 197 appendix C (one block per key size) and, from appendix A, the
// last round key of the expansion of another key of each size.
TEST(Aes, Fips197ExamplesOnEveryEngine) {
    const struct {
        const char* key;
        const char* plaintext;
        const char* ciphertext;
    } examples[] = {
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
         "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    };
    const struct {
        const char* key;
        const char* last_round_key;
    } expansions[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", "d014f9a8c9ee2589e13f0cc8b6630ca6"},
        {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", "e98ba06f448c773c8ecc720401002202"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "fe4890d1e6188d0b046df344706c631e"},
    };
    for (const AesEngine* engine : aes_engines()) {
        SCOPED_TRACE(engine->name);
        for (const auto& e : examples) {
            const AesSchedule s = expand(*engine, unhex(e.key));
            std::uint8_t block[16];
            engine->encrypt_ecb(s, unhex(e.plaintext).data(), block, 1);
            EXPECT_EQ(hex(block, 16), e.ciphertext) << e.key;
            engine->decrypt_ecb(s, block, block, 1);
            EXPECT_EQ(hex(block, 16), e.plaintext) << e.key;
        }
        for (const auto& e : expansions) {
            const AesSchedule s = expand(*engine, unhex(e.key));
            EXPECT_EQ(hex(s.encrypt[s.rounds], 16), e.last_round_key) << e.key;
        }
    }
}

// Every engine makes the same schedule, the decryption half included, so a
// schedule from one path is valid on every other.
TEST(Aes, EveryEngineExpandsKeysAlike) {
    std::mt19937 rng(197);
    for (std::size_t key_length : {16U, 24U, 32U}) {
        for (int i = 0; i < 20; ++i) {
            const Bytes key = random_bytes(rng, key_length);
            const AesSchedule reference = expand(*aes_engine_for(AesPath::portable), key);
            for (const AesEngine* engine : aes_engines()) {
                const AesSchedule s = expand(*engine, key);
                ASSERT_EQ(s.rounds, key_length / 4 + 6);
                ASSERT_EQ(std::memcmp(&s, &reference, sizeof s), 0)
                    << engine->name << ", key " << hex(key);
            }
        }
    }
}

struct Case {
    Bytes key, iv, plaintext;
};

// Lengths around the block and around each engine's batch (8, 16 and 32
// blocks), and random ones up to a few kilobytes.
std::vector<Case> random_cases() {
    std::mt19937 rng(20240611);
    std::vector<std::size_t> lengths = {0,   1,   15,  16,  17,  127, 128, 129, 255,
                                        256, 257, 511, 512, 513, 527, 528, 1024};
    for (int i = 0; i < 15; ++i) {
        lengths.push_back(rng() % 4000);
    }
    std::vector<Case> cases;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const std::size_t key_length = 16 + 8 * (i % 3);
        cases.push_back(
            {random_bytes(rng, key_length), random_bytes(rng, 16), random_bytes(rng, lengths[i])});
    }
    return cases;
}

TEST(Aes, MatchesPythonOnRandomKeysAndLengths) {
    const std::vector<Case> cases = random_cases();
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    {
        std::ofstream f(dir.file("cases"));
        for (const Case& c : cases) {
            f << hex(c.key) << ',' << hex(c.iv) << ',' << hex(c.plaintext) << '\n';
        }
    }
    const ProcessResult oracle =
        python("import sys\n"
               "from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes\n"
               "from cryptography.hazmat.primitives import padding\n"
               "for line in open(sys.argv[1]):\n"
               "    k, iv, p = (bytes.fromhex(x) for x in line.strip().split(','))\n"
               "    pad = padding.PKCS7(128).padder()\n"
               "    e = Cipher(algorithms.AES(k), modes.CBC(iv)).encryptor()\n"
               "    cbc = e.update(pad.update(p) + pad.finalize()) + e.finalize()\n"
               "    e = Cipher(algorithms.AES(k), modes.ECB()).encryptor()\n"
               "    ecb = e.update(p[:len(p) // 16 * 16]) + e.finalize()\n"
               "    print(cbc.hex(), ecb.hex() or '-')\n",
               {dir.file("cases")});
    ASSERT_TRUE(oracle.ok()) << oracle.err;
    std::istringstream expected(oracle.out);

    for (const Case& c : cases) {
        std::string want_cbc, want_ecb;
        ASSERT_TRUE(expected >> want_cbc >> want_ecb);
        const std::size_t whole = c.plaintext.size() / 16;
        if (whole == 0) {
            want_ecb.clear();
        }
        const std::uint32_t n = size32(c.plaintext);
        const std::uint32_t padded = static_cast<std::uint32_t>(16 * (whole + 1));
        SCOPED_TRACE("key " + std::to_string(c.key.size()) + " bytes, length " + std::to_string(n));
        for (const AesEngine* engine : aes_engines()) {
            SCOPED_TRACE(engine->name);
            Bytes out(padded + 16, 0xEE);
            std::uint32_t out_length = 0;
            ASSERT_EQ(cbc_encrypt_padded(*engine, c.key.data(), size32(c.key), c.iv.data(),
                                         c.plaintext.data(), n, out.data(), size32(out),
                                         &out_length),
                      0);
            ASSERT_EQ(out_length, padded);
            EXPECT_EQ(hex(out.data(), padded), want_cbc);
            EXPECT_EQ(out[padded], 0xEE); // nothing beyond the padded length

            Bytes back(padded, 0xEE);
            ASSERT_EQ(cbc_decrypt_padded(*engine, c.key.data(), size32(c.key), c.iv.data(),
                                         out.data(), padded, back.data(), size32(back),
                                         &out_length),
                      0);
            ASSERT_EQ(out_length, n);
            EXPECT_EQ(hex(back.data(), n), hex(c.plaintext));

            // In place, both ways.
            Bytes buffer(padded);
            std::copy(c.plaintext.begin(), c.plaintext.end(), buffer.begin());
            ASSERT_EQ(cbc_encrypt_padded(*engine, c.key.data(), size32(c.key), c.iv.data(),
                                         buffer.data(), n, buffer.data(), padded, &out_length),
                      0);
            EXPECT_EQ(hex(buffer), want_cbc);
            ASSERT_EQ(cbc_decrypt_padded(*engine, c.key.data(), size32(c.key), c.iv.data(),
                                         buffer.data(), padded, buffer.data(), padded, &out_length),
                      0);
            ASSERT_EQ(out_length, n);
            EXPECT_EQ(hex(buffer.data(), n), hex(c.plaintext));

            const AesSchedule s = expand(*engine, c.key);
            Bytes ecb(16 * whole);
            engine->encrypt_ecb(s, c.plaintext.data(), ecb.data(), whole);
            EXPECT_EQ(hex(ecb), want_ecb);
            engine->decrypt_ecb(s, ecb.data(), ecb.data(), whole);
            EXPECT_EQ(hex(ecb), hex(c.plaintext.data(), ecb.size()));
        }
        // The public routines, on the fastest engine.
        Bytes out(padded);
        std::uint32_t out_length = 0;
        ASSERT_EQ(AES_CBCEncrypt(c.key.data(), size32(c.key), c.iv.data(), c.plaintext.data(), n,
                                 out.data(), padded, &out_length),
                  0);
        EXPECT_EQ(hex(out), want_cbc);
        ASSERT_EQ(AES_CBCDecrypt(c.key.data(), size32(c.key), c.iv.data(), out.data(), padded,
                                 out.data(), padded, &out_length),
                  0);
        EXPECT_EQ(out_length, n);
        EXPECT_EQ(hex(out.data(), n), hex(c.plaintext));
    }
    std::string extra;
    EXPECT_FALSE(expected >> extra);
}

// Last plaintext blocks with good and bad padding, encrypted without padding
// and then decrypted with the check. A refused block writes nothing.
TEST(Aes, PaddingCheck) {
    const struct {
        const char* last_block;
        std::int32_t result;
        std::uint32_t length; // of the plaintext when accepted
    } blocks[] = {
        {"000102030405060708090a0b0c0d0e01", 0, 31},
        {"10101010101010101010101010101010", 0, 16},
        {"ffffffffffffffffffffff0505050505", 0, 27},
        {"000102030405060708090a0b0c0d0e00", -1605, 0}, // pad length 0
        {"11111111111111111111111111111111", -1605, 0}, // 17
        {"ffffffffffffffffffffffffffffffff", -1605, 0},
        {"000102030405060708090a0b0c0d0302", -1605, 0}, // the byte before differs
        {"00101010101010101010101010101010", -1605, 0}, // the first of 16 differs
        {"ffffffffffffffffffffff0505050405", -1605, 0},
        {"ffffffffffffffffffffff0405050505", -1605, 0},
    };
    std::mt19937 rng(7);
    const Bytes key = random_bytes(rng, 32);
    const Bytes iv = random_bytes(rng, 16);
    for (const AesEngine* engine : aes_engines()) {
        SCOPED_TRACE(engine->name);
        const AesSchedule s = expand(*engine, key);
        for (const auto& b : blocks) {
            Bytes ciphertext = random_bytes(rng, 16);
            const Bytes last = unhex(b.last_block);
            ciphertext.insert(ciphertext.end(), last.begin(), last.end());
            Bytes chain = iv;
            engine->encrypt_cbc(s, chain.data(), ciphertext.data(), ciphertext.data(), 2);
            Bytes out(32, 0xEE);
            std::uint32_t out_length = 12345;
            EXPECT_EQ(cbc_decrypt_padded(*engine, key.data(), 32, iv.data(), ciphertext.data(), 32,
                                         out.data(), 32, &out_length),
                      b.result)
                << b.last_block;
            if (b.result == 0) {
                EXPECT_EQ(out_length, b.length) << b.last_block;
                EXPECT_EQ(hex(out.data() + 16, b.length - 16),
                          std::string(b.last_block).substr(0, 2 * (b.length - 16)));
            } else {
                EXPECT_EQ(out_length, 12345U) << b.last_block;
                EXPECT_EQ(out, Bytes(32, 0xEE)) << b.last_block;
            }
        }
    }
}

TEST(Aes, ArgumentChecks) {
    std::uint8_t key[32] = {}, iv[16] = {}, in[64] = {}, out[64];
    std::uint32_t n = 0;
    // Keys.
    for (std::uint32_t key_length : {0U, 15U, 17U, 31U, 33U}) {
        EXPECT_EQ(AES_CBCEncrypt(key, key_length, iv, in, 16, out, 64, &n), -1602) << key_length;
        EXPECT_EQ(AES_CBCDecrypt(key, key_length, iv, in, 16, out, 64, &n), -1602) << key_length;
    }
    // Null pointers; an empty plaintext may be null.
    EXPECT_EQ(AES_CBCEncrypt(nullptr, 16, iv, in, 16, out, 64, &n), -1601);
    EXPECT_EQ(AES_CBCEncrypt(key, 16, nullptr, in, 16, out, 64, &n), -1601);
    EXPECT_EQ(AES_CBCEncrypt(key, 16, iv, nullptr, 16, out, 64, &n), -1601);
    EXPECT_EQ(AES_CBCEncrypt(key, 16, iv, in, 16, nullptr, 64, &n), -1601);
    EXPECT_EQ(AES_CBCEncrypt(key, 16, iv, in, 16, out, 64, nullptr), -1601);
    EXPECT_EQ(AES_CBCDecrypt(key, 16, iv, nullptr, 16, out, 64, &n), -1601);
    EXPECT_EQ(AES_CBCDecrypt(key, 16, iv, in, 16, nullptr, 64, &n), -1601);
    EXPECT_EQ(AES_CBCEncrypt(key, 16, iv, nullptr, 0, out, 16, &n), 0);
    EXPECT_EQ(n, 16U);
    // Output room: the padded length to encrypt, the ciphertext length less
    // one to decrypt.
    EXPECT_EQ(AES_CBCEncrypt(key, 16, iv, in, 16, out, 31, &n), -1604);
    EXPECT_EQ(AES_CBCEncrypt(key, 16, iv, in, 15, out, 15, &n), -1604);
    EXPECT_EQ(AES_CBCEncrypt(key, 16, iv, in, 15, out, 16, &n), 0);
    EXPECT_EQ(AES_CBCEncrypt(key, 16, iv, in, 0xFFFFFFF0U, out, 64, &n), -1612);
    EXPECT_EQ(AES_CBCEncrypt(key, 32, iv, in, 47, out, 48, &n), 0);
    EXPECT_EQ(AES_CBCDecrypt(key, 32, iv, out, 48, out, 46, &n), -1604);
    EXPECT_EQ(AES_CBCDecrypt(key, 32, iv, out, 48, out, 47, &n), 0);
    EXPECT_EQ(n, 47U);
    // Ciphertext lengths.
    for (std::uint32_t length : {0U, 1U, 15U, 17U, 63U}) {
        EXPECT_EQ(AES_CBCDecrypt(key, 16, iv, in, length, out, 64, &n), -1603) << length;
    }
}

} // namespace
