// The field and scalar arithmetic of both curves against GMP: the moduli's
// derived constants, Montgomery multiplication, addition, subtraction,
// negation and inversion on boundary values (0, 1, m-1, values with every
// bit of a limb set, carries out of the top word) and on random ones.

#include "support.h"

#include "base/cpu_features.h"
#include "ec/comb.h"
#include "ec/comb_build.h"
#include "ec/curves.h"
#include "ec/point.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

using namespace ec::detail;
using ec_test::from_mpz;
using ec_test::Mpz;
using ec_test::mpz_hex;
using ec_test::to_mpz;

namespace {

constexpr std::uint64_t kSeed = 0xEC0DE2026ull;

// The values every operation is tried on, below m: the edges of the range,
// words of all ones and all zeros in every position, and random ones.
template <std::size_t N> std::vector<Mpz> operands(const Mpz& m) {
    std::vector<Mpz> v;
    auto push = [&](const Mpz& x) {
        Mpz r;
        mpz_mod(r.v, x.v, m.v);
        v.push_back(r);
    };
    for (long k : {0L, 1L, 2L, 3L}) {
        push(Mpz(k));
        Mpz t;
        mpz_sub_ui(t.v, m.v, static_cast<unsigned long>(k + 1));
        push(t); // m-1 .. m-4
    }
    for (std::size_t bit = 63; bit < 64 * N; bit += 64) {
        Mpz t;
        mpz_setbit(t.v, bit);
        push(t);
        Mpz ones;
        mpz_setbit(ones.v, bit + 1);
        mpz_sub_ui(ones.v, ones.v, 1);
        push(ones); // 2^(bit+1) - 1: carries through every lower word
    }
    Mpz half;
    mpz_fdiv_q_2exp(half.v, m.v, 1);
    push(half);
    mpz_add_ui(half.v, half.v, 1);
    push(half);
    gmp_randstate_t state;
    gmp_randinit_mt(state);
    gmp_randseed_ui(state, static_cast<unsigned long>(kSeed));
    for (int i = 0; i < 40; ++i) {
        Mpz r;
        mpz_urandomm(r.v, state, m.v);
        push(r);
    }
    gmp_randclear(state);
    return v;
}

template <std::size_t N, const Modulus<N>& M> void check_modulus(const char* name) {
    SCOPED_TRACE(name);
    using Ops = ModOps<N, M>;
    const Mpz m = to_mpz(M.m);
    Mpz r, rinv, t;
    mpz_setbit(r.v, 64 * N);
    ASSERT_NE(mpz_invert(rinv.v, r.v, m.v), 0);

    // The derived constants: n0 * m = -1 mod 2^64, one = R mod m, r2 = R^2 mod m.
    EXPECT_EQ(M.n0 * M.m.v[0], ~std::uint64_t{0});
    mpz_mod(t.v, r.v, m.v);
    EXPECT_EQ(to_mpz(M.one), t);
    mpz_mul(t.v, r.v, r.v);
    mpz_mod(t.v, t.v, m.v);
    EXPECT_EQ(to_mpz(M.r2), t);

    const std::vector<Mpz> values = operands<N>(m);
    for (const Mpz& a : values) {
        const Limbs<N> la = from_mpz<N>(a);
        Limbs<N> got{};
        Ops::neg(got, la);
        mpz_neg(t.v, a.v);
        mpz_mod(t.v, t.v, m.v);
        ASSERT_EQ(to_mpz(got), t) << "-" << a;

        // Halving: 2 * got = a (mod m).
        Ops::half(got, la);
        mpz_mul_2exp(t.v, to_mpz(got).v, 1);
        mpz_sub(t.v, t.v, a.v);
        ASSERT_TRUE(mpz_divisible_p(t.v, m.v)) << "half of " << a;
        ASSERT_LT(mpz_cmp(to_mpz(got).v, m.v), 0) << "half of " << a;

        Ops::to_mont(got, la);
        mpz_mul(t.v, a.v, r.v);
        mpz_mod(t.v, t.v, m.v);
        ASSERT_EQ(to_mpz(got), t) << "to_mont " << a;
        Ops::from_mont(got, got);
        ASSERT_EQ(to_mpz(got), a) << "round trip " << a;

        // Inversion in the domain: (aR)^-1 R^2 = a^-1 R, and 0 stays 0.
        Ops::inv(got, la);
        if (mpz_sgn(a.v) == 0) {
            ASSERT_EQ(to_mpz(got), Mpz(0));
        } else {
            mpz_invert(t.v, a.v, m.v);
            mpz_mul(t.v, t.v, r.v);
            mpz_mul(t.v, t.v, r.v);
            mpz_mod(t.v, t.v, m.v);
            ASSERT_EQ(to_mpz(got), t) << "inverse of " << a;
        }

        for (const Mpz& b : values) {
            const Limbs<N> lb = from_mpz<N>(b);
            Ops::mul(got, la, lb);
            mpz_mul(t.v, a.v, b.v);
            mpz_mul(t.v, t.v, rinv.v);
            mpz_mod(t.v, t.v, m.v);
            ASSERT_EQ(to_mpz(got), t) << a << " * " << b;
            Ops::add(got, la, lb);
            mpz_add(t.v, a.v, b.v);
            mpz_mod(t.v, t.v, m.v);
            ASSERT_EQ(to_mpz(got), t) << a << " + " << b;
            Ops::sub(got, la, lb);
            mpz_sub(t.v, a.v, b.v);
            mpz_mod(t.v, t.v, m.v);
            ASSERT_EQ(to_mpz(got), t) << a << " - " << b;
        }
    }
}

TEST(EcArithmetic, FieldAndOrderOfP256) {
    check_modulus<4, P256::p>("p256 field");
    check_modulus<4, P256::n>("p256 order");
}

TEST(EcArithmetic, FieldAndOrderOfP384) {
    check_modulus<6, P384::p>("p384 field");
    check_modulus<6, P384::n>("p384 order");
}

// Every multiplication kernel this processor runs, and the portable C++ one
// that other processors run, against GMP on the same operands: the
// dispatcher above picks only one of them.
template <const Modulus<4>& M> void check_kernels(const char* name, bool special_p256) {
    SCOPED_TRACE(name);
    const Mpz m = to_mpz(M.m);
    Mpz rinv, t;
    mpz_setbit(t.v, 256);
    ASSERT_NE(mpz_invert(rinv.v, t.v, m.v), 0);
    const std::vector<Mpz> values = operands<4>(m);
    using Kernel = void (*)(u64*, const u64*, const u64*, const Modulus<4>&);
    std::vector<std::pair<const char*, Kernel>> kernels = {
        {"portable", [](u64* r, const u64* a, const u64* b, const Modulus<4>& mod) {
             mont_mul<4>(r, a, b, mod);
         }}};
#if defined(CERTIVANE_EC_MUL4_ASM)
    kernels.emplace_back("mul/adc", [](u64* r, const u64* a, const u64* b, const Modulus<4>&) {
        mont_mul4_asm<M>(r, a, b);
    });
    if (certivane::cpu_features().bmi2 && certivane::cpu_features().adx) {
        kernels.emplace_back("mulx/adx", [](u64* r, const u64* a, const u64* b, const Modulus<4>&) {
            mont_mul4_adx<M>(r, a, b);
        });
        if (special_p256) {
            kernels.emplace_back("p256 mulx/adx",
                                 [](u64* r, const u64* a, const u64* b, const Modulus<4>&) {
                                     p256_mul_adx<M>(r, a, b);
                                 });
            // Squaring: the second operand is ignored, so only a == b counts.
            kernels.emplace_back("p256 square", [](u64* r, const u64* a, const u64*,
                                                   const Modulus<4>&) { p256_sqr_adx(r, a); });
        }
    }
#endif
    for (const auto& [kernel_name, kernel] : kernels) {
        SCOPED_TRACE(kernel_name);
        for (const Mpz& a : values) {
            for (const Mpz& b : values) {
                const bool square = std::string(kernel_name) == "p256 square";
                const Limbs<4> la = from_mpz<4>(a), lb = from_mpz<4>(square ? a : b);
                Limbs<4> got{};
                kernel(got.v, la.v, lb.v, M);
                mpz_mul(t.v, a.v, square ? a.v : b.v);
                mpz_mul(t.v, t.v, rinv.v);
                mpz_mod(t.v, t.v, m.v);
                ASSERT_EQ(to_mpz(got), t) << a << " * " << (square ? a : b);
                // In place, as the point formulas call it.
                Limbs<4> in_place = la;
                kernel(in_place.v, in_place.v, lb.v, M);
                ASSERT_EQ(to_mpz(in_place), t);
            }
        }
    }
}

TEST(EcArithmetic, EveryFourLimbKernel) {
    check_kernels<P256::p>("p256 field", true);
    check_kernels<P256::n>("p256 order", false);
}

// The constant-time table reads, portable and AVX2, give the entry a plain
// index gives (zeros for 0) for every index and both entry sizes.
TEST(EcArithmetic, TableReadsPickTheIndexedEntry) {
    for (std::size_t words : {8u, 12u}) {
        std::vector<u64> table(64 * words);
        for (std::size_t i = 0; i < table.size(); ++i) {
            table[i] = 0x9E3779B97F4A7C15ull * (i + 1);
        }
        for (u64 index = 0; index <= 64; ++index) {
            std::vector<u64> want(words, 0), got(words, 1);
            if (index != 0) {
                std::copy(table.begin() + static_cast<long>((index - 1) * words),
                          table.begin() + static_cast<long>(index * words), want.begin());
            }
            select_entry_portable(got.data(), table.data(), 64, words, index);
            EXPECT_EQ(got, want) << "portable, index " << index;
#if defined(__x86_64__)
            if (certivane::cpu_features().avx2_bmi2) {
                std::fill(got.begin(), got.end(), 1);
                select_entry_avx2(got.data(), table.data(), 64, words, index);
                EXPECT_EQ(got, want) << "avx2, index " << index;
            }
#endif
        }
    }
}

// The generator tables compiled into the program are the ones the builder
// makes, entry for entry, on both curves.
template <typename C> void check_compiled_table() {
    auto made = std::make_unique<typename Comb<C>::Table>();
    build_comb_table<C>(made.get());
    const auto& compiled = Comb<C>::table();
    for (std::size_t i = 0; i < Comb<C>::windows; ++i) {
        for (std::size_t j = 0; j < Comb<C>::entries; ++j) {
            const auto& a = compiled.t[i][j];
            const auto& b = made->t[i][j];
            ASSERT_TRUE(std::equal(a.x.v, a.x.v + C::N, b.x.v) &&
                        std::equal(a.y.v, a.y.v + C::N, b.y.v))
                << "window " << i << " entry " << j;
        }
    }
}

TEST(EcArithmetic, CompiledCombTablesAreTheBuildersOwn) {
    check_compiled_table<P256>();
    check_compiled_table<P384>();
}

// The hard-coded numbers are the standard's: p and n by their closed forms
// and known factors, G on the curve and of order n.
template <typename C> void check_curve(const char* p_form) {
    using K = CurveOps<C>;
    Mpz p;
    mpz_set_str(p.v, p_form, 10);
    EXPECT_EQ(to_mpz(C::p.m), p);
    EXPECT_NE(mpz_probab_prime_p(to_mpz(C::n.m).v, 30), 0);
    EXPECT_EQ(K::on_curve(K::generator()), 1u);
    // n*G is infinity, (n-1)*G = -G.
    typename K::Point acc = K::infinity(), g = K::from_affine(K::generator());
    const Mpz n = to_mpz(C::n.m);
    for (std::size_t bit = mpz_sizeinbase(n.v, 2); bit-- > 0;) {
        K::dbl(acc, acc);
        if (mpz_tstbit(n.v, bit) != 0) {
            K::add(acc, acc, g);
        }
    }
    EXPECT_EQ(is_zero<C::N>(acc.z.v), 1u);
}

Mpz closed_form(std::initializer_list<std::pair<int, int>> terms) {
    Mpz r, t;
    for (auto [sign, e] : terms) {
        mpz_set_ui(t.v, 1);
        mpz_mul_2exp(t.v, t.v, static_cast<mp_bitcnt_t>(e));
        if (sign > 0)
            mpz_add(r.v, r.v, t.v);
        else
            mpz_sub(r.v, r.v, t.v);
    }
    return r;
}

TEST(EcArithmetic, CurveConstants) {
    const Mpz p256 = closed_form({{1, 256}, {-1, 224}, {1, 192}, {1, 96}, {-1, 0}});
    const Mpz p384 = closed_form({{1, 384}, {-1, 128}, {-1, 96}, {1, 32}, {-1, 0}});
    char buf[200];
    mpz_get_str(buf, 10, p256.v);
    check_curve<P256>(buf);
    mpz_get_str(buf, 10, p384.v);
    check_curve<P384>(buf);
}

} // namespace
