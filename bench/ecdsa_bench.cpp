// ECDSA over P-256 and P-384: our key generation, signing and verification
// against OpenSSL's EVP interface on the same machine, the same key and the
// same digests. The two run in alternation, round after round, so that a
// busy machine slows both alike; at the end one line per case gives the
// ratio of the medians of CPU time per operation (ours / OpenSSL's, lower
// is better):
//     ratio ecdsa-sign-p256 0.95

#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "ec/ecdsa.h"

namespace {

constexpr int rounds = 7;

// Per-curve state that prepare fills before any bench runs; the benches receive a pointer to it.
struct Setup {
    ec::Curve curve;
    const char* tag;      // p256
    const char* group;    // the OpenSSL group name
    std::size_t hash_len; // SHA-256 for P-256, SHA-384 for P-384
    // The OpenSSL key both sides use; main frees it after all runs.
    EVP_PKEY* key = nullptr;
    std::vector<std::uint8_t> priv, pub;
    std::vector<std::vector<std::uint8_t>> digests;
    std::vector<std::vector<std::uint8_t>> signatures; // OpenSSL's, of each digest
};

// main prepares, registers and reports in this order; the benches hold pointers into this array,
// which lives for the whole program.
Setup setups[] = {
    {ec::Curve::p256, "p256", "P-256", 32, nullptr, {}, {}, {}, {}},
    {ec::Curve::p384, "p384", "P-384", 48, nullptr, {}, {}, {}, {}},
};

// Ends the program with 1, both in setup and inside a timed loop, so a failed call stops the
// benchmark rather than being timed.
void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// An OpenSSL key, its scalar and point in our form, a few digests and
// OpenSSL's signatures of them; both sides must accept the other's.
void prepare(Setup& s) {
    // One OpenSSL-generated key per curve serves both sides, so both sign and verify with the same
    // scalar and point.
    s.key = EVP_EC_gen(s.group);
    if (s.key == nullptr)
        fail("EVP_EC_gen failed");
    BIGNUM* d = nullptr;
    if (EVP_PKEY_get_bn_param(s.key, OSSL_PKEY_PARAM_PRIV_KEY, &d) != 1)
        fail("no private key");
    const std::size_t bytes = ec::scalar_size(s.curve);
    s.priv.resize(bytes);
    // Big-endian and left-padded with zeros to the scalar size, so a scalar with leading zero
    // bytes still fills priv exactly; BN_clear_free then zeroes OpenSSL's copy.
    BN_bn2binpad(d, s.priv.data(), static_cast<int>(bytes));
    BN_clear_free(d);
    s.pub.resize(ec::point_size(s.curve));
    std::size_t got = 0;
    // The encoded point must fill exactly point_size bytes; any other length stops the setup.
    if (EVP_PKEY_get_octet_string_param(s.key, OSSL_PKEY_PARAM_PUB_KEY, s.pub.data(), s.pub.size(),
                                        &got) != 1 ||
        got != s.pub.size())
        fail("no public point");
    std::vector<std::uint8_t> check(s.pub.size());
    // Deriving the point from the scalar must reproduce OpenSSL's bytes, which shows both sides
    // read the key the same way.
    if (ec::ecdsa_public_from_private(s.curve, s.priv, check) != 0 || check != s.pub)
        fail("the public points differ");

    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(s.key, nullptr);
    EVP_PKEY_sign_init(ctx);
    for (int i = 0; i < 16; ++i) {
        std::vector<std::uint8_t> digest(s.hash_len);
        for (std::size_t j = 0; j < digest.size(); ++j)
            digest[j] = static_cast<std::uint8_t>(j * 13 + static_cast<std::size_t>(i) * 7 + 1);
        // Sized for the largest DER signature; len goes in as the room and comes back as the
        // length written.
        std::vector<std::uint8_t> sig(ec::kMaxSignatureDer);
        std::size_t len = sig.size();
        if (EVP_PKEY_sign(ctx, sig.data(), &len, digest.data(), digest.size()) != 1)
            fail("OpenSSL signing failed");
        sig.resize(len);
        // Each digest is checked both ways: ours accepts OpenSSL's signature, and OpenSSL accepts
        // ours below.
        if (ec::ecdsa_verify(s.curve, s.pub, digest, sig) != 0)
            fail("our verification rejects OpenSSL's signature");
        std::uint8_t ours[ec::kMaxSignatureDer];
        std::size_t our_len = 0;
        if (ec::ecdsa_sign(s.curve, s.priv, digest, ours, our_len) != 0)
            fail("our signing failed");
        EVP_PKEY_CTX* vctx = EVP_PKEY_CTX_new(s.key, nullptr);
        EVP_PKEY_verify_init(vctx);
        if (EVP_PKEY_verify(vctx, ours, our_len, digest.data(), digest.size()) != 1)
            fail("OpenSSL rejects our signature");
        EVP_PKEY_CTX_free(vctx);
        s.digests.push_back(digest);
        // Only OpenSSL's signatures are kept; both verify benches check these same ones.
        s.signatures.push_back(sig);
    }
    EVP_PKEY_CTX_free(ctx);
}

void BM_Sign(benchmark::State& state, Setup* s) {
    std::uint8_t sig[ec::kMaxSignatureDer];
    std::size_t len = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        // i++ modulo 16 cycles through the digests, so consecutive iterations sign different
        // digests.
        if (ec::ecdsa_sign(s->curve, s->priv, s->digests[i++ % s->digests.size()], sig, len) != 0)
            fail("our signing failed");
        benchmark::DoNotOptimize(sig);
    }
}

void BM_OpenSSL_Sign(benchmark::State& state, Setup* s) {
    // Created and initialised once, outside the timed loop.
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(s->key, nullptr);
    EVP_PKEY_sign_init(ctx);
    std::uint8_t sig[ec::kMaxSignatureDer];
    std::size_t i = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t>& d = s->digests[i++ % s->digests.size()];
        // Reset each iteration: EVP_PKEY_sign reads it as the room in sig and overwrites it with
        // the signature length, which varies with the DER encoding.
        std::size_t len = sizeof sig;
        if (EVP_PKEY_sign(ctx, sig, &len, d.data(), d.size()) != 1)
            fail("OpenSSL signing failed");
        benchmark::DoNotOptimize(sig);
    }
    EVP_PKEY_CTX_free(ctx);
}

void BM_Verify(benchmark::State& state, Setup* s) {
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t k = i++ % s->digests.size();
        if (ec::ecdsa_verify(s->curve, s->pub, s->digests[k], s->signatures[k]) != 0)
            fail("our verification failed");
    }
}

void BM_OpenSSL_Verify(benchmark::State& state, Setup* s) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(s->key, nullptr);
    EVP_PKEY_verify_init(ctx);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t k = i++ % s->digests.size();
        if (EVP_PKEY_verify(ctx, s->signatures[k].data(), s->signatures[k].size(),
                            s->digests[k].data(), s->digests[k].size()) != 1)
            fail("OpenSSL verification failed");
    }
    EVP_PKEY_CTX_free(ctx);
}

void BM_Keygen(benchmark::State& state, Setup* s) {
    std::vector<std::uint8_t> priv(s->priv.size()), pub(s->pub.size());
    for (auto _ : state) {
        // Each iteration draws a fresh key into the same preallocated buffers.
        if (ec::ecdsa_generate(s->curve, priv, pub) != 0)
            fail("our key generation failed");
        benchmark::DoNotOptimize(pub.data());
    }
}

void BM_OpenSSL_Keygen(benchmark::State& state, Setup* s) {
    for (auto _ : state) {
        // OpenSSL's side allocates and frees an EVP_PKEY per key, and that is included in its
        // time.
        EVP_PKEY* key = EVP_EC_gen(s->group);
        if (key == nullptr)
            fail("OpenSSL key generation failed");
        EVP_PKEY_free(key);
    }
}

} // namespace

int main(int argc, char** argv) {
    for (Setup& s : setups)
        prepare(s);
    using Fn = void (*)(benchmark::State&, Setup*);
    const struct {
        const char* op;
        Fn ours;
        Fn theirs;
    } ops[] = {{"sign", BM_Sign, BM_OpenSSL_Sign},
               {"verify", BM_Verify, BM_OpenSSL_Verify},
               {"keygen", BM_Keygen, BM_OpenSSL_Keygen}};
    // Seven rounds of every curve and operation, ours then OpenSSL's; the 12 names repeat each
    // round, so each name's seven runs land in one family.
    for (int r = 0; r < rounds; ++r)
        for (Setup& s : setups)
            for (const auto& op : ops) {
                const std::string tag = std::string(op.op) + "-" + s.tag;
                // Names such as ecdsa-sign-p256 and OpenSSL-sign-p256 are what the summary below
                // looks up; &s becomes the function's Setup*.
                benchmark::RegisterBenchmark(("ecdsa-" + tag).c_str(), op.ours, &s)
                    ->Unit(benchmark::kMicrosecond)
                    ->MinTime(0.1);
                benchmark::RegisterBenchmark(("OpenSSL-" + tag).c_str(), op.theirs, &s)
                    ->Unit(benchmark::kMicrosecond)
                    ->MinTime(0.1);
            }
    benchmark::Initialize(&argc, argv);
    bench::collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout.flush();
    // The medians in microseconds are printed first and the ratios after, so the ratio lines come
    // together at the end.
    std::printf("info ecdsa: time ratio = ours / OpenSSL's EVP (median CPU time per operation), "
                "lower is better\n");
    for (const Setup& s : setups)
        for (const auto& op : ops) {
            const std::string tag = std::string(op.op) + "-" + s.tag;
            const double ours = bench::median(reporter.times["ecdsa-" + tag]);
            const double theirs = bench::median(reporter.times["OpenSSL-" + tag]);
            // An operation filtered out has no times and a median of 0, and is skipped.
            if (ours > 0 && theirs > 0)
                std::printf("median %s ours %.1f us, OpenSSL %.1f us\n", tag.c_str(), ours, theirs);
        }
    for (const Setup& s : setups)
        for (const auto& op : ops) {
            const std::string tag = std::string(op.op) + "-" + s.tag;
            const double ours = bench::median(reporter.times["ecdsa-" + tag]);
            const double theirs = bench::median(reporter.times["OpenSSL-" + tag]);
            if (ours > 0 && theirs > 0)
                std::printf("ratio ecdsa-%s %.2f\n", tag.c_str(), ours / theirs);
        }
    std::fflush(stdout);
    // Freed only after RunSpecifiedBenchmarks returns, as the OpenSSL benches use the keys during
    // the runs.
    for (Setup& s : setups)
        EVP_PKEY_free(s.key);
    benchmark::Shutdown();
    return 0;
}
