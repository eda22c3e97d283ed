#pragma once
// A modulus prepared for the 64-bit Montgomery kernel. Inside the kernel
// the radix is 2^(64 words); it never leaves this layer, so exponentiation
// results do not depend on it.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bignum/detail/basic_impl.h"
#include "bignum/detail/mont_fixed.h"
#include "bignum/detail/mont_kernel.h"

namespace bignum::detail::modarith {

struct mont_modulus {
    std::size_t words;
    word n0; // -n^-1 mod 2^64
    word n[max_words];
    word one[max_words]; // 2^(64 words) mod n: 1 in Montgomery form
    word rr[max_words];  // 2^(128 words) mod n
};

// x = 2x mod n for x < n (n odd, so 2x < 2n).
inline void double_mod(word* x, const word* n, std::size_t words) {
    const word carry = x[words - 1] >> 63;
    for (std::size_t i = words - 1; i > 0; --i)
        x[i] = (x[i] << 1) | (x[i - 1] >> 63);
    x[0] <<= 1;
    mont_final_subtract(x, x, carry, n, words);
}

// Prepares an odd modulus of `limbs` limbs (its real length). The constants
// come from doublings and a few squarings, with no division.
template <typename Mac, typename R>
inline void mont_prepare(const R& modulus, std::size_t limbs, mont_modulus& m) {
    const std::size_t w = words_for<R>(limbs);
    m.words = w;
    pack(modulus, limbs, m.n, w);
    m.n0 = mont_neg_inverse(m.n[0]);
    std::size_t top = w;
    while (top > 1 && m.n[top - 1] == 0)
        --top;
    if (top == 1 && m.n[0] == 1) { // everything is 0 modulo 1
        std::memset(m.one, 0, w * sizeof(word));
        std::memset(m.rr, 0, w * sizeof(word));
        return;
    }
    const std::size_t nbits = 64 * top - static_cast<std::size_t>(__builtin_clzll(m.n[top - 1]));
    // x = 2^(nbits - 1) < n, then doubled up to 2^(64 w) and on to 2^(64 w + w).
    word x[max_words];
    std::memset(x, 0, w * sizeof(word));
    x[(nbits - 1) / 64] = static_cast<word>(1) << ((nbits - 1) % 64);
    for (std::size_t i = nbits - 1; i < 64 * w; ++i)
        double_mod(x, m.n, w);
    std::memcpy(m.one, x, w * sizeof(word));
    for (std::size_t i = 0; i < w; ++i)
        double_mod(x, m.n, w);
    // x is 2^w in Montgomery form; six squarings raise it to 2^(64 w), whose
    // Montgomery form is 2^(128 w) mod n.
    for (int i = 0; i < 6; ++i)
        mont_sqr_any<Mac>(x, x, m.n, m.n0, w);
    std::memcpy(m.rr, x, w * sizeof(word));
}

} // namespace bignum::detail::modarith
