// Products, division and small-modulus reduction of RSA-sized numbers,
// ours against OpenSSL's BIGNUM on the same operands.

#include <benchmark/benchmark.h>
#include <openssl/bn.h>

#include <cstring>
#include <random>

#include "bignum/basic.h"
#include "bignum/muldiv.h"

namespace {

// Every limb comes from the seeded generator, so each run sees the same operands, and the top limb
// gets bit 31 set so the number has exactly 32 × limbs bits: 1024 bits gives 32 limbs, and limb 31
// is at least 0x80000000.
intbase32 random_number(std::mt19937& rng, std::uint32_t limbs) {
    intbase32 x;
    Init_intbase32(&x, limbs);
    for (std::uint32_t i = 0; i < limbs; ++i)
        x.limb[i] = static_cast<std::uint32_t>(rng());
    x.limb[limbs - 1] |= 0x80000000u;
    return x;
}

// Limbs are least significant first; on a little-endian host, copying 4 × length bytes gives the
// least-significant-first byte string BN_lebin2bn reads, so OpenSSL holds the same value as ours.
BIGNUM* to_bn(const intbase32& x) {
    unsigned char le[4 * intbase32::capacity];
    std::memcpy(le, x.limb, 4 * x.length);
    return BN_lebin2bn(le, static_cast<int>(4 * x.length), nullptr);
}

// Operands: bits of the first (and of the divisor: half of it).
void BM_Mult(benchmark::State& state) {
    // Seed 1 here and in BM_Square, BM_OpenSSL_Sqr, BM_Karatsuba and BM_OpenSSL_Mul, so ours and
    // OpenSSL's multiply the same operands at each size.
    std::mt19937 rng(1);
    // state.range(0) is the size in bits from the BENCHMARK lines below: 2048 gives 64 limbs.
    const auto limbs = static_cast<std::uint32_t>(state.range(0) / 32);
    const intbase32 a = random_number(rng, limbs), b = random_number(rng, limbs);
    intbase32 out;
    for (auto _ : state) {
        Mult_intbase32(a, b, &out);
        // Keeps the product live, so the call cannot be dropped as unused.
        benchmark::DoNotOptimize(out);
    }
}

void BM_Square(benchmark::State& state) {
    std::mt19937 rng(1);
    const intbase32 a = random_number(rng, static_cast<std::uint32_t>(state.range(0) / 32));
    intbase32 out;
    for (auto _ : state) {
        // The square goes through the general product with a as both operands, timed against
        // OpenSSL's own BN_sqr.
        Mult_intbase32(a, a, &out);
        benchmark::DoNotOptimize(out);
    }
}

void BM_OpenSSL_Sqr(benchmark::State& state) {
    std::mt19937 rng(1);
    BIGNUM *a = to_bn(random_number(rng, static_cast<std::uint32_t>(state.range(0) / 32))),
           *r = BN_new();
    // One BN_CTX serves every iteration, so OpenSSL's temporaries are not set up inside the timed
    // loop.
    BN_CTX* ctx = BN_CTX_new();
    for (auto _ : state) {
        BN_sqr(r, a, ctx);
        benchmark::DoNotOptimize(r);
    }
    BN_free(a);
    BN_free(r);
    BN_CTX_free(ctx);
}

void BM_Karatsuba(benchmark::State& state) {
    std::mt19937 rng(1);
    const auto limbs = static_cast<std::uint32_t>(state.range(0) / 32);
    const intbase32 a = random_number(rng, limbs), b = random_number(rng, limbs);
    intbase32 out;
    for (auto _ : state) {
        Karatsuba_intbase32(a, b, &out);
        benchmark::DoNotOptimize(out);
    }
}

void BM_OpenSSL_Mul(benchmark::State& state) {
    std::mt19937 rng(1);
    const auto limbs = static_cast<std::uint32_t>(state.range(0) / 32);
    BIGNUM *a = to_bn(random_number(rng, limbs)), *b = to_bn(random_number(rng, limbs)),
           *r = BN_new();
    BN_CTX* ctx = BN_CTX_new();
    for (auto _ : state) {
        BN_mul(r, a, b, ctx);
        benchmark::DoNotOptimize(r);
    }
    BN_free(a);
    BN_free(b);
    BN_free(r);
    BN_CTX_free(ctx);
}

void BM_Division(benchmark::State& state) {
    // Seed 2, with a divisor of half the dividend's limbs: 4096 bits gives 128 limbs over 64, a
    // quotient of about 2048 bits.
    std::mt19937 rng(2);
    const auto limbs = static_cast<std::uint32_t>(state.range(0) / 32);
    const intbase32 a = random_number(rng, limbs), b = random_number(rng, limbs / 2);
    intbase32 q, r;
    for (auto _ : state) {
        Integerdivision_intbase32(a, b, &q, &r);
        benchmark::DoNotOptimize(r);
    }
}

void BM_OpenSSL_Div(benchmark::State& state) {
    std::mt19937 rng(2);
    const auto limbs = static_cast<std::uint32_t>(state.range(0) / 32);
    // The same seed and sizes as BM_Division, so both libraries divide the same numbers.
    BIGNUM *a = to_bn(random_number(rng, limbs)), *b = to_bn(random_number(rng, limbs / 2));
    BIGNUM *q = BN_new(), *r = BN_new();
    BN_CTX* ctx = BN_CTX_new();
    for (auto _ : state) {
        BN_div(q, r, a, b, ctx);
        benchmark::DoNotOptimize(r);
    }
    BN_free(a);
    BN_free(b);
    BN_free(q);
    BN_free(r);
    BN_CTX_free(ctx);
}

void BM_ModuloLittleMod(benchmark::State& state) {
    std::mt19937 rng(3);
    const intbase32 a = random_number(rng, static_cast<std::uint32_t>(state.range(0) / 32));
    std::uint32_t r = 0;
    for (auto _ : state) {
        // 65521 fits in one 32-bit word, so this is a reduction by a single-word modulus, compared
        // with BN_mod_word below on the same seed-3 number.
        ModuloLittleMod_intbase32(a, 65521, &r);
        benchmark::DoNotOptimize(r);
    }
}

void BM_OpenSSL_ModWord(benchmark::State& state) {
    std::mt19937 rng(3);
    BIGNUM* a = to_bn(random_number(rng, static_cast<std::uint32_t>(state.range(0) / 32)));
    // The remainder is the return value, so DoNotOptimize is given the call itself.
    for (auto _ : state)
        benchmark::DoNotOptimize(BN_mod_word(a, 65521));
    BN_free(a);
}

BENCHMARK(BM_Mult)->Arg(1024)->Arg(2048)->Arg(4096);
BENCHMARK(BM_Square)->Arg(1024)->Arg(2048)->Arg(4096);
BENCHMARK(BM_OpenSSL_Sqr)->Arg(1024)->Arg(2048)->Arg(4096);
BENCHMARK(BM_Karatsuba)->Arg(1024)->Arg(2048)->Arg(4096);
BENCHMARK(BM_OpenSSL_Mul)->Arg(1024)->Arg(2048)->Arg(4096);
// Division sizes are one step larger, so the divisor, half the dividend, runs from 1024 to 4096
// bits.
BENCHMARK(BM_Division)->Arg(2048)->Arg(4096)->Arg(8192);
BENCHMARK(BM_OpenSSL_Div)->Arg(2048)->Arg(4096)->Arg(8192);
BENCHMARK(BM_ModuloLittleMod)->Arg(1024)->Arg(2048);
BENCHMARK(BM_OpenSSL_ModWord)->Arg(1024)->Arg(2048);

} // namespace

// Supplies a main that parses the benchmark flags and runs every benchmark registered above.
BENCHMARK_MAIN();
