// Modular exponentiation with full-size exponents: our ExpMod_intbase32
// against OpenSSL's BN_mod_exp_mont on the same odd moduli, bases and
// exponents. The two run in alternation, round after round, so that a busy
// machine slows both alike; at the end one line per size gives the ratio
// of the medians (CPU time per exponentiation, ours / OpenSSL's, lower is
// better), on the kernel this processor gets and on each one forced:
//     ratio modexp2048 0.58

#include <benchmark/benchmark.h>
#include <openssl/bn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "bignum/expmod.h"
#include "bignum/mont_select.h"

namespace {

constexpr int rounds = 7;
constexpr int sizes[] = {1024, 2048, 4096};

struct operands {
    intbase32 base, exponent, modulus;
};

intbase32 random_limbs(std::mt19937& rng, std::uint32_t limbs) {
    intbase32 x;
    std::memset(&x, 0, sizeof x);
    for (std::uint32_t i = 0; i < limbs; ++i)
        x.limb[i] = static_cast<std::uint32_t>(rng());
    x.length = limbs;
    return x;
}

operands make_operands(int bits) {
    std::mt19937 rng(static_cast<std::mt19937::result_type>(bits));
    const auto limbs = static_cast<std::uint32_t>(bits / 32);
    operands o;
    o.modulus = random_limbs(rng, limbs);
    o.modulus.limb[0] |= 1u;
    o.modulus.limb[limbs - 1] |= 0x80000000u;
    o.base = random_limbs(rng, limbs);
    o.base.limb[limbs - 1] &= 0x7FFFFFFFu; // below the modulus
    o.exponent = random_limbs(rng, limbs);
    o.exponent.limb[limbs - 1] |= 0x80000000u;
    return o;
}

BIGNUM* to_bn(const intbase32& x) {
    return BN_lebin2bn(reinterpret_cast<const unsigned char*>(x.limb),
                       static_cast<int>(4 * x.length), nullptr);
}

// On the kernel given (the one this processor would choose, or one forced
// for comparison); skipped when the processor lacks it.
void BM_ExpMod(benchmark::State& state, int bits, MontKernel kernel) {
    const operands o = make_operands(bits);
    intbase32 out;
    if (!MontKernelForce(kernel)) {
        state.SkipWithError("kernel not available");
        return;
    }
    for (auto _ : state) {
        ExpMod_intbase32(o.base, o.exponent, o.modulus, &out);
        benchmark::DoNotOptimize(out);
    }
    MontKernelReset();
}

void BM_OpenSSL_ExpMod(benchmark::State& state, int bits) {
    const operands o = make_operands(bits);
    BIGNUM *a = to_bn(o.base), *p = to_bn(o.exponent), *m = to_bn(o.modulus), *r = BN_new();
    BN_CTX* ctx = BN_CTX_new();
    for (auto _ : state) {
        BN_mod_exp_mont(r, a, p, m, ctx, nullptr);
        benchmark::DoNotOptimize(r);
    }
    BN_free(a);
    BN_free(p);
    BN_free(m);
    BN_free(r);
    BN_CTX_free(ctx);
}

// Both sides must compute the same number before their times mean anything.
bool same_results() {
    for (int bits : sizes) {
        const operands o = make_operands(bits);
        intbase32 out;
        if (ExpMod_intbase32(o.base, o.exponent, o.modulus, &out) != 0)
            return false;
        BIGNUM *a = to_bn(o.base), *p = to_bn(o.exponent), *m = to_bn(o.modulus), *r = BN_new();
        BN_CTX* ctx = BN_CTX_new();
        BN_mod_exp_mont(r, a, p, m, ctx, nullptr);
        BIGNUM* ours = to_bn(out);
        const bool same = BN_cmp(ours, r) == 0;
        BN_free(a);
        BN_free(p);
        BN_free(m);
        BN_free(r);
        BN_free(ours);
        BN_CTX_free(ctx);
        if (!same)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (!same_results()) {
        std::fprintf(stderr, "ExpMod_intbase32 and BN_mod_exp_mont disagree\n");
        return 1;
    }
    const MontKernel best = MontKernelActive();
    const std::pair<const char*, MontKernel> kernels[] = {
        {"", best}, {"-mulx", MontKernel::mulx}, {"-portable", MontKernel::portable}};
    for (int r = 0; r < rounds; ++r)
        for (int bits : sizes) {
            const std::string tag = std::to_string(bits);
            for (const auto& [suffix, kernel] : kernels)
                benchmark::RegisterBenchmark(("ExpMod" + std::string(suffix) + "/" + tag).c_str(),
                                             BM_ExpMod, bits, kernel)
                    ->Unit(benchmark::kMicrosecond)
                    ->MinTime(0.15);
            benchmark::RegisterBenchmark(("OpenSSL_ExpMod/" + tag).c_str(), BM_OpenSSL_ExpMod, bits)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(0.15);
        }
    benchmark::Initialize(&argc, argv);
    bench::collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout.flush();
    std::printf("info modexp: time ratios, ours / OpenSSL's BN_mod_exp_mont (median CPU time), "
                "lower is better; plain lines on the kernel chosen here, -mulx and -portable "
                "on that kernel forced\n");
    for (const auto& [suffix, kernel] : kernels)
        for (int bits : sizes) {
            const std::string tag = std::to_string(bits);
            const double ours =
                bench::median(reporter.times["ExpMod" + std::string(suffix) + "/" + tag]);
            const double theirs = bench::median(reporter.times["OpenSSL_ExpMod/" + tag]);
            if (ours > 0 && theirs > 0)
                std::printf("ratio modexp%d%s %.2f\n", bits, suffix, ours / theirs);
        }
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}
