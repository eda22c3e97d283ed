#pragma once
// The two curves' numbers (SEC 2 / FIPS 186-4: y^2 = x^3 - 3x + b over the
// prime p, generator G of prime order n) and the field operations on them.
// Field elements are kept in the Montgomery domain throughout; only the
// byte conversions at the edges enter and leave it.

#include "base/cpu_features.h"
#include "base/wipe.h"
#include "ec/inverse.h"
#include "ec/mont.h"

#include <cstddef>
#include <cstdint>

namespace ec::detail {

template <std::size_t N> constexpr Limbs<N> limbs_be(const u64 (&words)[N]) {
    Limbs<N> r{};
    for (std::size_t i = 0; i < N; ++i) {
        r.v[i] = words[N - 1 - i];
    }
    return r;
}

template <std::size_t N> constexpr Limbs<N> to_mont_c(const Limbs<N>& x, const Modulus<N>& mod) {
    Limbs<N> r{};
    mont_mul<N>(r.v, x.v, mod.r2.v, mod);
    return r;
}

struct P256 {
    static constexpr std::size_t N = 4;
    static constexpr std::size_t bytes = 32;
    static constexpr std::size_t order_bits = 256;
    static constexpr Modulus<N> p = make_modulus(limbs_be<N>(
        {0xffffffff00000001, 0x0000000000000000, 0x00000000ffffffff, 0xffffffffffffffff}));
    static constexpr Modulus<N> n = make_modulus(limbs_be<N>(
        {0xffffffff00000000, 0xffffffffffffffff, 0xbce6faada7179e84, 0xf3b9cac2fc632551}));
    static constexpr Limbs<N> b = to_mont_c(limbs_be<N>({0x5ac635d8aa3a93e7, 0xb3ebbd55769886bc,
                                                         0x651d06b0cc53b0f6, 0x3bce3c3e27d2604b}),
                                            p);
    static constexpr Limbs<N> gx = to_mont_c(limbs_be<N>({0x6b17d1f2e12c4247, 0xf8bce6e563a440f2,
                                                          0x77037d812deb33a0, 0xf4a13945d898c296}),
                                             p);
    static constexpr Limbs<N> gy = to_mont_c(limbs_be<N>({0x4fe342e2fe1a7f9b, 0x8ee7eb4a7c0f9e16,
                                                          0x2bce33576b315ece, 0xcbb6406837bf51f5}),
                                             p);
};

struct P384 {
    static constexpr std::size_t N = 6;
    static constexpr std::size_t bytes = 48;
    static constexpr std::size_t order_bits = 384;
    static constexpr Modulus<N> p =
        make_modulus(limbs_be<N>({0xffffffffffffffff, 0xffffffffffffffff, 0xffffffffffffffff,
                                  0xfffffffffffffffe, 0xffffffff00000000, 0x00000000ffffffff}));
    static constexpr Modulus<N> n =
        make_modulus(limbs_be<N>({0xffffffffffffffff, 0xffffffffffffffff, 0xffffffffffffffff,
                                  0xc7634d81f4372ddf, 0x581a0db248b0a77a, 0xecec196accc52973}));
    static constexpr Limbs<N> b =
        to_mont_c(limbs_be<N>({0xb3312fa7e23ee7e4, 0x988e056be3f82d19, 0x181d9c6efe814112,
                               0x0314088f5013875a, 0xc656398d8a2ed19d, 0x2a85c8edd3ec2aef}),
                  p);
    static constexpr Limbs<N> gx =
        to_mont_c(limbs_be<N>({0xaa87ca22be8b0537, 0x8eb1c71ef320ad74, 0x6e1d3b628ba79b98,
                               0x59f741e082542a38, 0x5502f25dbf55296c, 0x3a545e3872760ab7}),
                  p);
    static constexpr Limbs<N> gy =
        to_mont_c(limbs_be<N>({0x3617de4a96262c6f, 0x5d9e98bf9292dc29, 0xf8f41dbd289a147c,
                               0xe9da3113b5f0b8c0, 0x0a60b1ce1d7e819d, 0x7a431d7c90ea0e5f}),
                  p);
};

// The P-256 prime has kernels of its own. Told by value: the addresses of
// constants are not compile-time comparable in every build (sanitizers).
template <std::size_t N> constexpr bool is_p256_prime(const Modulus<N>& m) {
    if constexpr (N != 4) {
        return false;
    } else {
        return m.m.v[0] == 0xffffffffffffffff && m.m.v[1] == 0x00000000ffffffff && m.m.v[2] == 0 &&
               m.m.v[3] == 0xffffffff00000001;
    }
}

#if defined(CERTIVANE_EC_MUL4_ASM)
// Whether the four-limb moduli run on the MULX / ADX kernels; read once.
inline const bool p256_use_adx = certivane::cpu_features().bmi2 && certivane::cpu_features().adx;
#endif

// Arithmetic modulo one modulus (the field p or the order n of curve C),
// on values in the Montgomery domain.
template <std::size_t N, const Modulus<N>& M> struct ModOps {
    using E = Limbs<N>;
    [[gnu::always_inline]] static void mul(E& r, const E& a, const E& b) {
        mul_dispatch(r.v, a.v, b.v);
    }
    [[gnu::always_inline]] static void sqr(E& r, const E& a) {
#if defined(CERTIVANE_EC_MUL4_ASM)
        if constexpr (N == 4) {
            if constexpr (is_p256_prime(M)) {
                if (p256_use_adx) {
                    p256_sqr_adx(r.v, a.v);
                    return;
                }
            }
        }
#endif
        mul_dispatch(r.v, a.v, a.v);
    }
    [[gnu::always_inline]] static void mul_dispatch(u64* r, const u64* a, const u64* b) {
#if defined(CERTIVANE_EC_MUL4_ASM)
        if constexpr (N == 4) {
            if (p256_use_adx) {
                if constexpr (is_p256_prime(M)) {
                    p256_mul_adx<M>(r, a, b);
                } else {
                    mont_mul4_adx<M>(r, a, b);
                }
                return;
            }
            mont_mul4_asm<M>(r, a, b);
            return;
        }
#endif
        mont_mul<N>(r, a, b, M);
    }
    static void add(E& r, const E& a, const E& b) {
        mod_add<N>(r.v, a.v, b.v, M);
    }
    static void sub(E& r, const E& a, const E& b) {
        mod_sub<N>(r.v, a.v, b.v, M);
    }
    static void half(E& r, const E& a) {
        mod_half<N>(r.v, a.v, M);
    }
    static void neg(E& r, const E& a) {
        const E zero{};
        mod_sub<N>(r.v, zero.v, a.v, M);
    }
    static void to_mont(E& r, const E& a) {
        mont_mul<N>(r.v, a.v, M.r2.v, M);
    }
    static void from_mont(E& r, const E& a) {
        E one{};
        one.v[0] = 1;
        mont_mul<N>(r.v, a.v, one.v, M);
    }
    static const E& one() {
        return M.one;
    }

    // a^-1 (0 for 0) in constant time: the plain inverse of the number aR
    // is a^-1 R^-1, which two products with R^2 bring back into the domain.
    static void inv(E& r, const E& a) {
        E x;
        SafeGcd<N>::inverse(x.v, a.v, M);
        mul_dispatch(x.v, x.v, M.r2.v);
        mul_dispatch(r.v, x.v, M.r2.v);
        wipe(&x, sizeof x);
    }
};

} // namespace ec::detail
