#pragma once
// Small record helpers private to the gcd and exponentiation templates.
// Every index stays inside the record's capacity whatever its stored length.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bignum/types.h"

namespace bignum::detail::modarith {

template <typename R> using limb_t = typename R::limb_type;
template <typename R> inline constexpr unsigned bits_per_limb = sizeof(limb_t<R>) * 8;

template <typename R> inline std::size_t stored(const R& x) {
    return std::min<std::size_t>(x.length, R::capacity);
}

template <typename R> inline std::uint32_t real_len(const R& x) {
    std::size_t n = stored(x);
    while (n > 0 && x.limb[n - 1] == 0)
        --n;
    return static_cast<std::uint32_t>(n);
}

template <typename R> inline bool zero_value(const R& x) {
    return real_len(x) == 0;
}

// Limb 0 is 1 and every other limb below the stored length is zero; limb 0
// is looked at even when the length is 0.
template <typename R> inline bool one_value(const R& x) {
    if (x.limb[0] != 1)
        return false;
    for (std::size_t i = 1; i < stored(x); ++i)
        if (x.limb[i] != 0)
            return false;
    return true;
}

template <typename R> inline void clear_limbs(R& x) {
    std::memset(x.limb, 0, sizeof(x.limb));
}

template <typename R> inline void set_one(R& x) {
    clear_limbs(x);
    x.limb[0] = 1;
    x.length = 1;
    x.negative = 0;
}

template <typename R> inline void set_length(R& x, std::uint32_t n) {
    clear_limbs(x);
    x.length = n;
    x.negative = 0;
}

template <typename R> inline void copy_normalised(const R& a, R& out) {
    if (&a != &out)
        out = a;
    out.length = real_len(out);
}

template <typename R> inline std::uint32_t bit_length(const R& x) {
    const std::uint32_t n = real_len(x);
    if (n == 0)
        return 0;
    std::uint32_t top = 0;
    for (limb_t<R> v = x.limb[n - 1]; v != 0; v = static_cast<limb_t<R>>(v >> 1))
        ++top;
    return (n - 1) * bits_per_limb<R> + top;
}

template <typename R> inline unsigned bit_at(const R& x, std::size_t i) {
    const std::size_t l = i / bits_per_limb<R>;
    if (l >= stored(x))
        return 0;
    return static_cast<unsigned>(x.limb[l] >> (i % bits_per_limb<R>)) & 1u;
}

} // namespace bignum::detail::modarith
