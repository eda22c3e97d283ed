// AES-256-CBC decryption of 16 KiB (key schedule and padding check
// included) and PBKDF2-HMAC-SHA-256 with 600,000 iterations and a 32-byte
// key, ours against OpenSSL's EVP on the same data. The two run in
// alternation, round after round, so that a busy machine slows both alike;
// at the end one line per case gives the ratio of the median CPU times per
// operation, ours / OpenSSL (lower is better):
//     ratio aes256-cbc-decrypt 0.62

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "cipher/aes_cbc.h"
#include "cipher/pbkdf2.h"

namespace {

// Each case is registered this many times, interleaved with its OpenSSL twin; the ratio takes the
// median over these runs.
constexpr int rounds = 7;
constexpr std::size_t kMessage = 16 * 1024;
constexpr std::uint32_t kIterations = 600000;

// Shared by the decryption benches and by same_results: the key, IV, plaintext and its ciphertext.
struct AesData {
    std::uint8_t key[32];
    std::uint8_t iv[16];
    std::vector<std::uint8_t> plaintext;  // 16 KiB less one byte: 16 KiB padded
    std::vector<std::uint8_t> ciphertext; // 16 KiB
};

// Built on first use as a function-local static, so every caller sees one set of bytes, built
// once.
const AesData& aes_data() {
    static const AesData data = [] {
        AesData d;
        // A fixed linear congruential generator whose top 8 bits give each byte, so the data is
        // the same on every run.
        std::uint32_t x = 0x9e3779b9U;
        const auto next = [&x] {
            x = x * 1664525U + 1013904223U;
            return static_cast<std::uint8_t>(x >> 24);
        };
        for (auto& b : d.key) {
            b = next();
        }
        for (auto& b : d.iv) {
            b = next();
        }
        // 16383 bytes leave 15 over a multiple of 16, so the padding adds a single byte and the
        // ciphertext is exactly 16 KiB.
        d.plaintext.resize(kMessage - 1);
        for (auto& b : d.plaintext) {
            b = next();
        }
        d.ciphertext.resize(kMessage);
        std::uint32_t n = 0;
        AES_CBCEncrypt(d.key, 32, d.iv, d.plaintext.data(),
                       static_cast<std::uint32_t>(d.plaintext.size()), d.ciphertext.data(),
                       static_cast<std::uint32_t>(d.ciphertext.size()), &n);
        return d;
    }();
    return data;
}

const std::uint8_t kPassword[] = "correct horse battery staple";
const std::uint8_t kSalt[16] = {0x5a, 0x1d, 0x7e, 0x30, 0x11, 0xc4, 0x92, 0x08,
                                0xee, 0x6b, 0x43, 0xd9, 0x27, 0x81, 0xfa, 0x05};

// Decrypts the full 16 KiB; length receives the plaintext length once the padding is removed,
// 16383 here; true only when AES_CBCDecrypt returns 0.
bool ours_decrypt(std::uint8_t* out, std::uint32_t* length) {
    const AesData& d = aes_data();
    return AES_CBCDecrypt(d.key, 32, d.iv, d.ciphertext.data(), kMessage, out, kMessage, length) ==
           0;
}

// The cipher is fetched once and the context reused, OpenSSL's fastest way.
struct OpensslAes {
    // Fetched once when the object is built, so the timed loop does no lookup.
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~OpensslAes() {
        EVP_CIPHER_CTX_free(ctx);
        EVP_CIPHER_free(cipher);
    }
    // Init_ex2 resets the reused context with key and IV, so each call decrypts from the start;
    // Update may hold back the last block, and Final checks and strips the padding, writing the
    // rest at out + n.
    bool decrypt(std::uint8_t* out, int* length) {
        const AesData& d = aes_data();
        int n = 0, tail = 0;
        const bool ok =
            EVP_DecryptInit_ex2(ctx, cipher, d.key, d.iv, nullptr) == 1 &&
            EVP_DecryptUpdate(ctx, out, &n, d.ciphertext.data(), static_cast<int>(kMessage)) == 1 &&
            EVP_DecryptFinal_ex(ctx, out + n, &tail) == 1;
        *length = n + tail;
        return ok;
    }
};

void ours_pbkdf2(std::uint8_t* key) {
    // sizeof kPassword - 1 drops the literal's terminating zero, so both sides derive from the
    // same 28 characters.
    PBKDF2_HMAC(256, kPassword, sizeof kPassword - 1, kSalt, sizeof kSalt, kIterations, key, 32);
}

void openssl_pbkdf2(std::uint8_t* key) {
    PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(kPassword), sizeof kPassword - 1, kSalt,
                      sizeof kSalt, kIterations, EVP_sha256(), 32, key);
}

void BM_Ours_AesDecrypt(benchmark::State& state) {
    std::vector<std::uint8_t> out(kMessage);
    std::uint32_t length = 0;
    for (auto _ : state) {
        // The result is not checked per iteration: same_results has checked it once, before any
        // timing.
        ours_decrypt(out.data(), &length);
        benchmark::DoNotOptimize(out.data());
        // Forces the decrypted bytes to count as written, so the decryption cannot be elided.
        benchmark::ClobberMemory();
    }
}

void BM_OpenSSL_AesDecrypt(benchmark::State& state) {
    // Built outside the loop, so the cipher fetch and context allocation are not timed.
    OpensslAes aes;
    std::vector<std::uint8_t> out(kMessage);
    int length = 0;
    for (auto _ : state) {
        aes.decrypt(out.data(), &length);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void BM_Ours_Pbkdf2(benchmark::State& state) {
    std::uint8_t key[32];
    for (auto _ : state) {
        ours_pbkdf2(key);
        benchmark::DoNotOptimize(key);
    }
}

void BM_OpenSSL_Pbkdf2(benchmark::State& state) {
    std::uint8_t key[32];
    for (auto _ : state) {
        openssl_pbkdf2(key);
        benchmark::DoNotOptimize(key);
    }
}

// Both sides must compute the same bytes before their times mean anything.
bool same_results() {
    // Both decryptions must return the 16383 original bytes with equal lengths, then the two
    // 32-byte PBKDF2 keys must match; this runs 600,000 iterations on each side.
    const AesData& d = aes_data();
    std::vector<std::uint8_t> ours(kMessage), theirs(kMessage);
    std::uint32_t ours_length = 0;
    int theirs_length = 0;
    OpensslAes aes;
    if (!ours_decrypt(ours.data(), &ours_length) || !aes.decrypt(theirs.data(), &theirs_length) ||
        ours_length != d.plaintext.size() || theirs_length != static_cast<int>(ours_length) ||
        std::memcmp(ours.data(), d.plaintext.data(), ours_length) != 0 ||
        std::memcmp(theirs.data(), d.plaintext.data(), ours_length) != 0) {
        return false;
    }
    std::uint8_t a[32], b[32];
    ours_pbkdf2(a);
    openssl_pbkdf2(b);
    return std::memcmp(a, b, 32) == 0;
}

} // namespace

int main(int argc, char** argv) {
    // Exits with 1 before any timing when the two sides compute different bytes.
    if (!same_results()) {
        std::fprintf(stderr, "our AES-CBC or PBKDF2 and OpenSSL's disagree\n");
        return 1;
    }
    // Registering all four cases in each of the seven rounds alternates ours and OpenSSL's; a name
    // registered seven times collects its seven times under one family in the reporter.
    for (int r = 0; r < rounds; ++r) {
        benchmark::RegisterBenchmark("Ours_AesDecrypt", BM_Ours_AesDecrypt)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.1);
        benchmark::RegisterBenchmark("OpenSSL_AesDecrypt", BM_OpenSSL_AesDecrypt)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.1);
        benchmark::RegisterBenchmark("Ours_Pbkdf2", BM_Ours_Pbkdf2)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3);
        benchmark::RegisterBenchmark("OpenSSL_Pbkdf2", BM_OpenSSL_Pbkdf2)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3);
    }
    // Called after registration, so command-line flags such as a filter apply to the cases above.
    benchmark::Initialize(&argc, argv);
    bench::collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The reporter writes to std::cout, so it is flushed before printf adds the summary.
    std::cout.flush();
    const struct {
        const char* name;
        const char* ours;
        const char* theirs;
    } cases[] = {{"aes256-cbc-decrypt", "Ours_AesDecrypt", "OpenSSL_AesDecrypt"},
                 {"pbkdf2-sha256", "Ours_Pbkdf2", "OpenSSL_Pbkdf2"}};
    std::printf("info time ratio = ours / OpenSSL (median CPU time per operation), lower is "
                "better\n");
    for (const auto& c : cases) {
        const double ours = bench::median(reporter.times[c.ours]);
        const double theirs = bench::median(reporter.times[c.theirs]);
        // A case filtered out has no times and a median of 0, so it prints no ratio; 0.62 means
        // ours takes 62% of OpenSSL's time.
        if (ours > 0 && theirs > 0)
            std::printf("ratio %s %.3f\n", c.name, ours / theirs);
    }
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}
