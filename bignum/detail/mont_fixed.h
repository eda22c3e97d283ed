#pragma once
// Montgomery product and square for the common RSA sizes (16, 24 and 32
// words), unrolled at compile time: every column's products become straight
// code. With the loop bounds changing from column to column, the general
// kernel spends much of its time on mispredicted loop exits; the unrolled
// kernels do the same arithmetic in the same order without them. Larger
// sizes would outgrow the instruction cache and keep the loops.

#include <cstddef>
#include <type_traits>
#include <utility>

#include "bignum/detail/mont_kernel.h"
#include "bignum/detail/mont_mulx.h"

namespace bignum::detail::modarith {

#define CERTIVANE_ALWAYS_INLINE __attribute__((always_inline)) inline

// Products of column I of a * b (or of its cross products when squaring)
// paired with the reduction products m[j] n[I - j], from j = lo on.
template <typename Mac, std::size_t I, std::size_t Lo, std::size_t... J>
CERTIVANE_ALWAYS_INLINE void fixed_pairs(const word* a, const word* b, const word* n, const word* m,
                                         word& c0, word& c1, word& c2, word& e0, word& e1, word& e2,
                                         std::index_sequence<J...>) {
    ((Mac::mac(c0, c1, c2, a[Lo + J], b[I - Lo - J]),
      Mac::mac(e0, e1, e2, m[Lo + J], n[I - Lo - J])),
     ...);
}

// Reduction products alone, alternating between the two accumulators.
template <typename Mac, std::size_t I, std::size_t From, std::size_t... J>
CERTIVANE_ALWAYS_INLINE void fixed_reduction(const word* n, const word* m, word& c0, word& c1,
                                             word& c2, word& e0, word& e1, word& e2,
                                             std::index_sequence<J...>) {
    ((J % 2 == 0 ? Mac::mac(c0, c1, c2, m[From + J], n[I - From - J])
                 : Mac::mac(e0, e1, e2, m[From + J], n[I - From - J])),
     ...);
}

template <typename Mac, std::size_t W, std::size_t I>
CERTIVANE_ALWAYS_INLINE void fixed_mul_column(const word* a, const word* b, const word* n, word n0,
                                              word* m, word* t, word& c0, word& c1, word& c2) {
    constexpr std::size_t lo = I < W ? 0 : I - W + 1;
    constexpr std::size_t hi = I < W ? I : W;
    word e0 = 0, e1 = 0, e2 = 0;
    fixed_pairs<Mac, I, lo>(a, b, n, m, c0, c1, c2, e0, e1, e2,
                            std::make_index_sequence<hi - lo>{});
    if constexpr (I < W) {
        Mac::mac(c0, c1, c2, a[I], b[0]);
        Mac::add(c0, c1, c2, e0, e1, e2);
        m[I] = c0 * n0;
        Mac::mac(c0, c1, c2, m[I], n[0]);
    } else {
        Mac::add(c0, c1, c2, e0, e1, e2);
        t[I - W] = c0;
    }
    c0 = c1;
    c1 = c2;
    c2 = 0;
}

template <typename Mac, std::size_t W, std::size_t I>
CERTIVANE_ALWAYS_INLINE void fixed_sqr_column(const word* a, const word* n, word n0, word* m,
                                              word* t, word& c0, word& c1, word& c2) {
    constexpr std::size_t lo = I < W ? 0 : I - W + 1;
    constexpr std::size_t half = (I + 1) / 2;
    constexpr std::size_t mend = I < W ? I : W;
    constexpr std::size_t both = half > lo ? half - lo : 0;
    constexpr std::size_t from = lo + both;
    constexpr std::size_t only = mend > from ? mend - from : 0;
    word d0 = 0, d1 = 0, d2 = 0, e0 = 0, e1 = 0, e2 = 0;
    fixed_pairs<Mac, I, lo>(a, a, n, m, d0, d1, d2, e0, e1, e2, std::make_index_sequence<both>{});
    fixed_reduction<Mac, I, from>(n, m, c0, c1, c2, e0, e1, e2, std::make_index_sequence<only>{});
    Mac::add_twice(c0, c1, c2, d0, d1, d2, e0, e1, e2);
    if constexpr (I % 2 == 0)
        Mac::mac(c0, c1, c2, a[I / 2], a[I / 2]);
    if constexpr (I < W) {
        m[I] = c0 * n0;
        Mac::mac(c0, c1, c2, m[I], n[0]);
    } else {
        t[I - W] = c0;
    }
    c0 = c1;
    c1 = c2;
    c2 = 0;
}

template <typename Mac, std::size_t W, std::size_t... I>
CERTIVANE_ALWAYS_INLINE void fixed_mul_columns(const word* a, const word* b, const word* n, word n0,
                                               word* m, word* t, word& c0, word& c1, word& c2,
                                               std::index_sequence<I...>) {
    (fixed_mul_column<Mac, W, I>(a, b, n, n0, m, t, c0, c1, c2), ...);
}

template <typename Mac, std::size_t W, std::size_t... I>
CERTIVANE_ALWAYS_INLINE void fixed_sqr_columns(const word* a, const word* n, word n0, word* m,
                                               word* t, word& c0, word& c1, word& c2,
                                               std::index_sequence<I...>) {
    (fixed_sqr_column<Mac, W, I>(a, n, n0, m, t, c0, c1, c2), ...);
}

#undef CERTIVANE_ALWAYS_INLINE

// As mont_mul and mont_sqr for exactly W words; r may be a or b.
template <typename Mac, std::size_t W>
__attribute__((noinline)) void mont_mul_fixed(word* r, const word* a, const word* b, const word* n,
                                              word n0) {
    word m[W];
    word t[W];
    word c0 = 0, c1 = 0, c2 = 0;
    fixed_mul_columns<Mac, W>(a, b, n, n0, m, t, c0, c1, c2, std::make_index_sequence<2 * W - 1>{});
    t[W - 1] = c0;
    mont_final_subtract(r, t, c1, n, W);
}

template <typename Mac, std::size_t W>
__attribute__((noinline)) void mont_sqr_fixed(word* r, const word* a, const word* n, word n0) {
    word m[W];
    word t[W];
    word c0 = 0, c1 = 0, c2 = 0;
    fixed_sqr_columns<Mac, W>(a, n, n0, m, t, c0, c1, c2, std::make_index_sequence<2 * W - 1>{});
    t[W - 1] = c0;
    mont_final_subtract(r, t, c1, n, W);
}

// Compiled once, in mont_fixed.cpp: they are large.
#define CERTIVANE_MONT_FIXED(W)                                                                    \
    extern template void mont_mul_fixed<mac_default, W>(word*, const word*, const word*,           \
                                                        const word*, word);                        \
    extern template void mont_sqr_fixed<mac_default, W>(word*, const word*, const word*, word);
CERTIVANE_MONT_FIXED(16)
CERTIVANE_MONT_FIXED(24)
CERTIVANE_MONT_FIXED(32)
#undef CERTIVANE_MONT_FIXED

// The kernels the exponentiations call, with the default word product: the
// unrolled ones where they are as fast as the MULX kernels (the product of
// 16 words, the squares of 16 and 24), the MULX kernels when they are in
// force and take the size, else the unrolled ones for the common sizes; the
// loops otherwise.
template <typename Mac>
inline void mont_mul_any(word* r, const word* a, const word* b, const word* n, word n0,
                         std::size_t words) {
    if constexpr (std::is_same_v<Mac, mac_default>) {
#if defined(CERTIVANE_MONT_MULX)
        if (words != 16 && mulx_words_supported(words) && mont_mulx_active())
            return mont_mul_mulx(r, a, b, n, n0, words);
#endif
        switch (words) {
        case 16:
            return mont_mul_fixed<Mac, 16>(r, a, b, n, n0);
        case 24:
            return mont_mul_fixed<Mac, 24>(r, a, b, n, n0);
        case 32:
            return mont_mul_fixed<Mac, 32>(r, a, b, n, n0);
        default:
            break;
        }
    }
    mont_mul<Mac>(r, a, b, n, n0, words);
}

template <typename Mac>
inline void mont_sqr_any(word* r, const word* a, const word* n, word n0, std::size_t words) {
    if constexpr (std::is_same_v<Mac, mac_default>) {
#if defined(CERTIVANE_MONT_MULX)
        if (words >= 32 && mulx_words_supported(words) && mont_mulx_active())
            return mont_sqr_mulx(r, a, n, n0, words);
#endif
        switch (words) {
        case 16:
            return mont_sqr_fixed<Mac, 16>(r, a, n, n0);
        case 24:
            return mont_sqr_fixed<Mac, 24>(r, a, n, n0);
        case 32:
            return mont_sqr_fixed<Mac, 32>(r, a, n, n0);
        default:
            break;
        }
    }
    mont_sqr<Mac>(r, a, n, n0, words);
}

} // namespace bignum::detail::modarith
