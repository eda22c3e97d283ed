#pragma once
// A modulus prepared for the 64-bit Montgomery kernel, and the moves of
// record limbs into and out of 64-bit words. Inside the kernel the radix is
// 2^(64 words); it never leaves this layer, so exponentiation results do not
// depend on it.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bignum/detail/modarith_util.h"
#include "bignum/detail/mont_fixed.h"
#include "bignum/detail/mont_kernel.h"

namespace bignum::detail::modarith {

// Words needed for `limbs` limbs of R.
template <typename R> inline std::size_t words_for(std::size_t limbs) {
    return (limbs * bits_per_limb<R> + 63) / 64;
}

// w = the limbs of x below `limbs` (and below x's stored length), as `words`
// 64-bit words.
template <typename R>
inline void pack_words(const R& x, std::size_t limbs, u64* w, std::size_t words) {
    constexpr unsigned per_word = 64 / bits_per_limb<R>;
    std::memset(w, 0, words * sizeof(u64));
    const std::size_t n = std::min(limbs, stored(x));
    for (std::size_t i = 0; i < n && i / per_word < words; ++i)
        w[i / per_word] |= static_cast<u64>(x.limb[i]) << (bits_per_limb<R> * (i % per_word));
}

// out = w with its real length, flag 0, limbs above cleared.
template <typename R> inline void unpack_words(const u64* w, std::size_t words, R& out) {
    constexpr unsigned per_word = 64 / bits_per_limb<R>;
    clear_limbs(out);
    for (std::size_t i = 0; i < words * per_word && i < R::capacity; ++i)
        out.limb[i] =
            static_cast<limb_t<R>>(w[i / per_word] >> (bits_per_limb<R> * (i % per_word)));
    out.negative = 0;
    out.length = static_cast<std::uint32_t>(std::min(words * per_word, R::capacity));
    out.length = real_len(out);
}

struct mont_modulus {
    std::size_t words;
    u64 n0; // -n^-1 mod 2^64
    u64 n[mont_max_words];
    u64 one[mont_max_words]; // 2^(64 words) mod n: 1 in Montgomery form
    u64 rr[mont_max_words];  // 2^(128 words) mod n
};

// x = 2x mod n for x < n (n odd, so 2x < 2n).
inline void double_mod(u64* x, const u64* n, std::size_t words) {
    const u64 carry = x[words - 1] >> 63;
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
    pack_words(modulus, limbs, m.n, w);
    m.n0 = mont_neg_inverse(m.n[0]);
    std::size_t top = w;
    while (top > 1 && m.n[top - 1] == 0)
        --top;
    if (top == 1 && m.n[0] == 1) { // everything is 0 modulo 1
        std::memset(m.one, 0, w * sizeof(u64));
        std::memset(m.rr, 0, w * sizeof(u64));
        return;
    }
    const std::size_t nbits = 64 * top - static_cast<std::size_t>(__builtin_clzll(m.n[top - 1]));
    // x = 2^(nbits - 1) < n, then doubled up to 2^(64 w) and on to 2^(64 w + w).
    u64 x[mont_max_words];
    std::memset(x, 0, w * sizeof(u64));
    x[(nbits - 1) / 64] = static_cast<u64>(1) << ((nbits - 1) % 64);
    for (std::size_t i = nbits - 1; i < 64 * w; ++i)
        double_mod(x, m.n, w);
    std::memcpy(m.one, x, w * sizeof(u64));
    for (std::size_t i = 0; i < w; ++i)
        double_mod(x, m.n, w);
    // x is 2^w in Montgomery form; six squarings raise it to 2^(64 w), whose
    // Montgomery form is 2^(128 w) mod n.
    for (int i = 0; i < 6; ++i)
        mont_sqr_any<Mac>(x, x, m.n, m.n0, w);
    std::memcpy(m.rr, x, w * sizeof(u64));
}

} // namespace bignum::detail::modarith
