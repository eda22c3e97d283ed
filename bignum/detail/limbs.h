#pragma once
// Limb-level helpers shared by every arithmetic template. They take records
// by reference; a caller that needs value semantics copies first.
//
// Every index is kept inside the record's capacity even when a stored
// length claims more, so a damaged record can give a wrong number but never
// a read or write outside the record.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bignum/types.h"

namespace bignum::detail {

template <typename Limb> struct limb_traits;
template <> struct limb_traits<std::uint16_t> { using wide = std::uint32_t; };
template <> struct limb_traits<std::uint32_t> { using wide = std::uint64_t; };
template <> struct limb_traits<std::uint64_t> { using wide = unsigned __int128; };

template <typename R> using limb_of = typename R::limb_type;
template <typename R> using wide_of = typename limb_traits<limb_of<R>>::wide;
template <typename R> inline constexpr unsigned limb_bits = sizeof(limb_of<R>) * 8;
template <typename R>
inline constexpr limb_of<R> limb_max = static_cast<limb_of<R>>(~limb_of<R>(0));
template <typename R> inline constexpr std::size_t cap = R::capacity;

// The stored length, bounded by the capacity.
template <typename R> inline std::size_t used(const R& x) {
    return std::min<std::size_t>(x.length, cap<R>);
}

template <typename R> inline void clear_from(R& x, std::size_t from) {
    if (from < cap<R>)
        std::memset(&x.limb[from], 0, (cap<R> - from) * sizeof(limb_of<R>));
}

template <typename R> inline void clear_range(R& x, std::size_t from, std::size_t to) {
    to = std::min(to, cap<R>);
    if (from < to)
        std::memset(&x.limb[from], 0, (to - from) * sizeof(limb_of<R>));
}

template <typename R> inline std::uint32_t real_length(const R& x) {
    std::size_t n = used(x);
    while (n > 0 && x.limb[n - 1] == 0)
        --n;
    return static_cast<std::uint32_t>(n);
}

template <typename R> inline void normalise(R& x) {
    x.length = real_length(x);
}

// The real length of a result whose limbs from `width` up are zero.
template <typename R> inline void normalise_within(R& x, std::size_t width) {
    std::size_t n = std::min(width, cap<R>);
    while (n > 0 && x.limb[n - 1] == 0)
        --n;
    x.length = static_cast<std::uint32_t>(n);
}

template <typename R> inline bool is_zero(const R& x) {
    const std::size_t n = used(x);
    for (std::size_t i = 0; i < n; ++i)
        if (x.limb[i] != 0)
            return false;
    return true;
}

// Magnitude order: 1, 0 or -1.
template <typename R> inline int compare_mag(const R& a, const R& b) {
    const std::uint32_t ra = real_length(a), rb = real_length(b);
    if (ra != rb)
        return ra > rb ? 1 : -1;
    for (std::size_t i = ra; i-- > 0;)
        if (a.limb[i] != b.limb[i])
            return a.limb[i] > b.limb[i] ? 1 : -1;
    return 0;
}

// out takes a's limbs, a's real length and a's flag (out may be a).
template <typename R> inline void copy_normalised(const R& a, R& out) {
    const std::uint32_t r = real_length(a);
    const std::uint8_t neg = a.negative;
    if (&a != &out)
        std::memcpy(out.limb, a.limb, sizeof(out.limb));
    out.length = r;
    out.negative = neg;
}

template <typename Limb> inline Limb reverse_limb(Limb v) {
    Limb r = 0;
    for (unsigned i = 0; i < sizeof(Limb) * 8; ++i) {
        r = static_cast<Limb>((static_cast<unsigned>(r) << 1) | (v & 1u));
        v = static_cast<Limb>(v >> 1);
    }
    return r;
}

template <typename R> inline bool get_bit(const R& x, std::size_t i) {
    const std::size_t k = i / limb_bits<R>;
    return k < cap<R> && ((x.limb[k] >> (i % limb_bits<R>)) & 1u) != 0;
}

template <typename R> inline void put_bit(R& x, std::size_t i, bool v) {
    const std::size_t k = i / limb_bits<R>;
    if (k >= cap<R>)
        return;
    const limb_of<R> m = static_cast<limb_of<R>>(limb_of<R>(1) << (i % limb_bits<R>));
    x.limb[k] = static_cast<limb_of<R>>(v ? (x.limb[k] | m) : (x.limb[k] & ~m));
}

} // namespace bignum::detail
