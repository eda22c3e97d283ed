#pragma once
// Montgomery arithmetic on little-endian arrays of 64-bit words: the inner
// loop of every odd exponentiation. Products are accumulated column by column
// (product scanning, with the reduction interleaved) into a three-word
// accumulator, so each word product costs one multiply and three additions
// and no carry has to ripple through a row. Squaring forms each cross
// product once and doubles the column.
//
// The word product is a policy: an x86-64 instruction sequence where the
// compiler supports it, and plain unsigned __int128 arithmetic everywhere.
// Both are compiled on x86-64 so that the tests can hold one against the other.

#include <cstddef>
#include <cstdint>

#include "bignum/detail/words.h"

namespace bignum::detail::modarith {

// Three-word accumulator c2:c1:c0 += a * b, in portable C++.
struct mac_portable {
    static inline void mac(word& c0, word& c1, word& c2, word a, word b) {
        const dword p = static_cast<dword>(a) * b;
        const dword lo = static_cast<dword>(c0) + static_cast<word>(p);
        c0 = static_cast<word>(lo);
        const dword hi =
            static_cast<dword>(c1) + static_cast<word>(p >> 64) + static_cast<word>(lo >> 64);
        c1 = static_cast<word>(hi);
        c2 += static_cast<word>(hi >> 64);
    }
    // c2:c1:c0 += e2:e1:e0.
    static inline void add(word& c0, word& c1, word& c2, word e0, word e1, word e2) {
        const dword lo = static_cast<dword>(c0) + e0;
        c0 = static_cast<word>(lo);
        const dword hi = static_cast<dword>(c1) + e1 + static_cast<word>(lo >> 64);
        c1 = static_cast<word>(hi);
        c2 += e2 + static_cast<word>(hi >> 64);
    }
    // c2:c1:c0 += 2 * d2:d1:d0 + e2:e1:e0.
    static inline void add_twice(word& c0, word& c1, word& c2, word d0, word d1, word d2, word e0,
                                 word e1, word e2) {
        d2 = (d2 << 1) | (d1 >> 63);
        d1 = (d1 << 1) | (d0 >> 63);
        d0 <<= 1;
        add(c0, c1, c2, d0, d1, d2);
        add(c0, c1, c2, e0, e1, e2);
    }
};

#if defined(__x86_64__) && defined(__GNUC__)
#define CERTIVANE_MONT_ASM 1
// The same with mul/add/adc: the compiler cannot see that the three carries
// form a chain and would otherwise materialise them through setc.
struct mac_asm {
    static inline void mac(word& c0, word& c1, word& c2, word a, word b) {
        word lo;
        word hi;
        __asm__("mulq %[b]" : "=a"(lo), "=d"(hi) : "a"(a), [b] "rm"(b) : "cc");
        __asm__("addq %[lo], %[c0]\n\t"
                "adcq %[hi], %[c1]\n\t"
                "adcq $0, %[c2]"
                : [c0] "+r"(c0), [c1] "+r"(c1), [c2] "+r"(c2)
                : [lo] "r"(lo), [hi] "r"(hi)
                : "cc");
    }
    static inline void add(word& c0, word& c1, word& c2, word e0, word e1, word e2) {
        __asm__("addq %[e0], %[c0]\n\t"
                "adcq %[e1], %[c1]\n\t"
                "adcq %[e2], %[c2]"
                : [c0] "+r"(c0), [c1] "+r"(c1), [c2] "+r"(c2)
                : [e0] "r"(e0), [e1] "r"(e1), [e2] "r"(e2)
                : "cc");
    }
    static inline void add_twice(word& c0, word& c1, word& c2, word d0, word d1, word d2, word e0,
                                 word e1, word e2) {
        __asm__("addq %[d0], %[d0]\n\t"
                "adcq %[d1], %[d1]\n\t"
                "adcq %[d2], %[d2]\n\t"
                "addq %[d0], %[c0]\n\t"
                "adcq %[d1], %[c1]\n\t"
                "adcq %[d2], %[c2]\n\t"
                "addq %[e0], %[c0]\n\t"
                "adcq %[e1], %[c1]\n\t"
                "adcq %[e2], %[c2]"
                : [c0] "+r"(c0), [c1] "+r"(c1), [c2] "+r"(c2), [d0] "+r"(d0), [d1] "+r"(d1),
                  [d2] "+r"(d2)
                : [e0] "r"(e0), [e1] "r"(e1), [e2] "r"(e2)
                : "cc");
    }
};
using mac_default = mac_asm;
#else
using mac_default = mac_portable;
#endif

// r = x - n when x (with its carry word) is at least n, else x; x < 2n.
// Branch-free, so that secret operands keep one operation pattern.
inline void mont_final_subtract(word* r, const word* x, word carry, const word* n,
                                std::size_t words) {
    word diff[max_words];
    word borrow = 0;
    for (std::size_t i = 0; i < words; ++i) {
        const dword d = static_cast<dword>(x[i]) - n[i] - borrow;
        diff[i] = static_cast<word>(d);
        borrow = static_cast<word>(d >> 64) & 1u;
    }
    // Keep the difference unless it went negative without a carry to pay for it.
    const word keep_x = static_cast<word>(0) - (borrow & (carry ^ 1u));
    for (std::size_t i = 0; i < words; ++i)
        r[i] = (x[i] & keep_x) | (diff[i] & ~keep_x);
}

// r = a * b / 2^(64 words) mod n, for a < 2^(64 words), b < n, n odd,
// n0 = -n^-1 mod 2^64. r may be a or b.
template <typename Mac>
inline void mont_mul(word* r, const word* a, const word* b, const word* n, word n0,
                     std::size_t words) {
    word m[max_words];
    word t[max_words];
    // Two accumulators, one for a * b and one for m * n, so that the two
    // carry chains of a column run side by side.
    word c0 = 0, c1 = 0, c2 = 0;
    for (std::size_t i = 0; i < words; ++i) {
        word e0 = 0, e1 = 0, e2 = 0;
        for (std::size_t j = 0; j < i; ++j) {
            Mac::mac(c0, c1, c2, a[j], b[i - j]);
            Mac::mac(e0, e1, e2, m[j], n[i - j]);
        }
        Mac::mac(c0, c1, c2, a[i], b[0]);
        Mac::add(c0, c1, c2, e0, e1, e2);
        m[i] = c0 * n0;
        Mac::mac(c0, c1, c2, m[i], n[0]);
        c0 = c1;
        c1 = c2;
        c2 = 0;
    }
    for (std::size_t i = words; i < 2 * words - 1; ++i) {
        word e0 = 0, e1 = 0, e2 = 0;
        for (std::size_t j = i - words + 1; j < words; ++j) {
            Mac::mac(c0, c1, c2, a[j], b[i - j]);
            Mac::mac(e0, e1, e2, m[j], n[i - j]);
        }
        Mac::add(c0, c1, c2, e0, e1, e2);
        t[i - words] = c0;
        c0 = c1;
        c1 = c2;
        c2 = 0;
    }
    t[words - 1] = c0;
    mont_final_subtract(r, t, c1, n, words);
}

// r = a^2 / 2^(64 words) mod n, for a < n; r may be a.
// Each column pairs its cross products a[j] a[i-j] (j < i - j, doubled once
// per column) with as many reduction products, so that two carry chains run
// side by side as in the general product.
template <typename Mac>
inline void mont_sqr(word* r, const word* a, const word* n, word n0, std::size_t words) {
    word m[max_words];
    word t[max_words];
    word c0 = 0, c1 = 0, c2 = 0;
    for (std::size_t i = 0; i < 2 * words - 1; ++i) {
        const std::size_t lo = i < words ? 0 : i - words + 1;
        const std::size_t half = (i + 1) / 2; // cross products for j < half
        const std::size_t mend = i < words ? i : words;
        word d0 = 0, d1 = 0, d2 = 0;
        word e0 = 0, e1 = 0, e2 = 0;
        std::size_t j = lo;
        for (; j < half; ++j) {
            Mac::mac(d0, d1, d2, a[j], a[i - j]);
            Mac::mac(e0, e1, e2, m[j], n[i - j]);
        }
        for (; j + 1 < mend; j += 2) {
            Mac::mac(c0, c1, c2, m[j], n[i - j]);
            Mac::mac(e0, e1, e2, m[j + 1], n[i - j - 1]);
        }
        if (j < mend)
            Mac::mac(c0, c1, c2, m[j], n[i - j]);
        Mac::add_twice(c0, c1, c2, d0, d1, d2, e0, e1, e2);
        if ((i & 1u) == 0)
            Mac::mac(c0, c1, c2, a[i / 2], a[i / 2]);
        if (i < words) {
            m[i] = c0 * n0;
            Mac::mac(c0, c1, c2, m[i], n[0]);
        } else {
            t[i - words] = c0;
        }
        c0 = c1;
        c1 = c2;
        c2 = 0;
    }
    t[words - 1] = c0;
    mont_final_subtract(r, t, c1, n, words);
}

// -n^-1 mod 2^64 for odd n0, by Newton's iteration (each step doubles the
// number of correct low bits; n0 itself is right to 3 bits).
inline word mont_neg_inverse(word n0) {
    word inv = n0;
    for (int i = 0; i < 5; ++i)
        inv *= 2 - n0 * inv;
    return static_cast<word>(0) - inv;
}

} // namespace bignum::detail::modarith
