/*
 * Shifts, mirrors, combines and rotates the limbs of a number record in place or into an output.
 * Bit shifts split the count into a whole-limb move and a remainder under one limb width. Upward
 * shifts may raise the stored length but never past cap<R>, so bits pushed above the capacity are
 * lost. shift_down_bits_within is built from reverse_bits: mirror, shift up, cut back to the old
 * width, mirror again. Every rotation goes through rotate_bits, which fills each output bit from
 * the source bit that a mapping names.
 */
#pragma once
// Shifts by limbs and by bits, bit reversal, bitwise operations and
// rotations, for every limb width. Outputs may alias inputs.

#include "bignum/detail/basic_impl.h"

namespace bignum::detail {

// x * 2^(bits*k); the length is raised to k + real length, never lowered.
template <typename R> inline void shift_up_limbs(R& x, std::uint32_t k) {
    const std::size_t r = real_length(x);
    // The new length is clamped at the capacity; for example r = 3, k = 2 asks for at least 5
    // limbs.
    const std::size_t want = std::min<std::size_t>(std::size_t(k) + r, cap<R>);
    if (x.length < want)
        x.length = static_cast<std::uint32_t>(want);
    // Every limb would land at or above cap, so the value becomes zero.
    if (k >= cap<R>) {
        clear_from(x, 0);
        return;
    }
    // Only the limbs that still fit are moved: with cap 10, r 8, k 4, six move and the top two are
    // dropped.
    const std::size_t moved = std::min<std::size_t>(r, cap<R> - k);
    // memmove, because source and destination overlap.
    std::memmove(&x.limb[k], &x.limb[0], moved * sizeof(limb_of<R>));
    std::memset(&x.limb[0], 0, k * sizeof(limb_of<R>));
}

// floor(x / 2^(bits*k)); the length stays.
template <typename R> inline void shift_down_limbs(R& x, std::uint32_t k) {
    const std::size_t r = real_length(x);
    // Only the r - k real limbs above k survive; the k limbs they vacate at the top are then
    // zeroed.
    if (k < r) {
        std::memmove(&x.limb[0], &x.limb[k], (r - k) * sizeof(limb_of<R>));
        std::memset(&x.limb[r - k], 0, k * sizeof(limb_of<R>));
    } else {
        clear_from(x, 0);
    }
}

template <typename R> inline void shift_up_bits(R& x, std::uint32_t n) {
    constexpr unsigned B = limb_bits<R>;
    // A zero-length number gets n / B zeroed limbs as its length and no bit shift.
    if (x.length == 0) {
        const std::uint32_t k = std::min<std::uint32_t>(n / B, cap<R>);
        clear_range(x, 0, k);
        x.length = k;
        return;
    }
    // For example, with B = 32 and n = 70 this moves 2 limbs, and n becomes 6.
    if (n > B - 1) {
        shift_up_limbs(x, n / B);
        n %= B;
    }
    if (n == 0)
        return;
    std::size_t len = used(x);
    // If the top limb has set bits that the shift would push out, a zeroed limb is added to catch
    // them, but only while below capacity.
    if ((x.limb[len - 1] >> (B - n)) != 0 && len < cap<R>) {
        x.limb[len] = 0;
        x.length = static_cast<std::uint32_t>(++len);
    }
    // The loop runs from high to low, so each limb reads its lower neighbour before that neighbour
    // changes. n is 1..B-1 here, so neither shift count reaches the limb width.
    for (std::size_t i = len - 1; i > 0; --i)
        x.limb[i] = static_cast<limb_of<R>>((x.limb[i] << n) | (x.limb[i - 1] >> (B - n)));
    x.limb[0] = static_cast<limb_of<R>>(x.limb[0] << n);
}

template <typename R> inline void shift_down_bits(R& x, std::uint32_t n) {
    constexpr unsigned B = limb_bits<R>;
    if (x.length == 0)
        return;
    if (n > B - 1) {
        shift_down_limbs(x, n / B);
        n %= B;
    }
    if (n == 0)
        return;
    const std::size_t len = used(x);
    if (len == 0)
        return;
    // The loop runs from low to high, so each limb reads its upper neighbour before that neighbour
    // is shifted; the length stays.
    for (std::size_t i = 0; i + 1 < len; ++i)
        x.limb[i] = static_cast<limb_of<R>>((x.limb[i] >> n) | (x.limb[i + 1] << (B - n)));
    x.limb[len - 1] = static_cast<limb_of<R>>(x.limb[len - 1] >> n);
}

template <typename R> inline void shift_up_one(R& x) {
    std::size_t len = used(x);
    if (len == 0)
        return;
    constexpr unsigned B = limb_bits<R>;
    // Same growth rule as shift_up_bits with n = 1.
    if ((x.limb[len - 1] >> (B - 1)) != 0 && len < cap<R>) {
        x.limb[len] = 0;
        x.length = static_cast<std::uint32_t>(++len);
    }
    for (std::size_t i = len - 1; i > 0; --i)
        x.limb[i] = static_cast<limb_of<R>>((x.limb[i] << 1) | (x.limb[i - 1] >> (B - 1)));
    x.limb[0] = static_cast<limb_of<R>>(x.limb[0] << 1);
}

template <typename R> inline void shift_down_one(R& x) {
    const std::size_t len = used(x);
    if (len == 0)
        return;
    constexpr unsigned B = limb_bits<R>;
    for (std::size_t i = 0; i + 1 < len; ++i)
        x.limb[i] = static_cast<limb_of<R>>((x.limb[i] >> 1) | (x.limb[i + 1] << (B - 1)));
    x.limb[len - 1] = static_cast<limb_of<R>>(x.limb[len - 1] >> 1);
}

// Mirrors the stored width: bit i goes to bit bits*length - 1 - i.
template <typename R> inline void reverse_bits(R& x) {
    const std::size_t len = used(x);
    // Swaps limb i with limb len-1-i, each reversed. When len is odd the middle limb meets itself
    // and is reversed once.
    for (std::size_t i = 0, j = len; i < j--; ++i) {
        const limb_of<R> lo = reverse_limb(x.limb[i]);
        x.limb[i] = reverse_limb(x.limb[j]);
        x.limb[j] = lo;
    }
    normalise(x);
    x.negative = 0;
}

// Shifts a down by n within a's stored width. With a 32-bit limb and a = 0x100, n = 4: bit 8
// mirrors to 23, moves up to 27, and mirrors back to 4, giving 0x10.
template <typename R> inline void shift_down_bits_within(const R& a, R& out, std::uint32_t n) {
    const std::uint32_t width = a.length;
    copy_normalised(a, out);
    reverse_bits(out);
    shift_up_bits(out, n);
    // The shift may have raised the length. Restoring the width and clearing above it drops the
    // bits that were a's lowest n.
    out.length = width;
    clear_from(out, width);
    reverse_bits(out);
}

template <typename R, typename Op> inline void bitwise(const R& a, const R& b, R& out, Op op) {
    // d is clamped to the capacity; limbs above d are then cleared, and the result is
    // non-negative.
    const std::size_t d = std::min<std::size_t>(std::max(a.length, b.length), cap<R>);
    for (std::size_t i = 0; i < d; ++i)
        out.limb[i] = static_cast<limb_of<R>>(op(a.limb[i], b.limb[i]));
    clear_from(out, d);
    normalise_within(out, d);
    out.negative = 0;
}

template <typename R> inline void bit_not(const R& a, R& out) {
    // Only limbs below a's real length are complemented. With 32-bit limbs, 0x0000FFFF becomes
    // 0xFFFF0000, and zero limbs above it stay zero.
    const std::uint32_t r = real_length(a);
    copy_normalised(a, out);
    for (std::size_t i = 0; i < r; ++i)
        out.limb[i] = static_cast<limb_of<R>>(~out.limb[i]);
}

// Rotations, done bit by bit: they lie on no hot path. src is a private copy
// so that out may alias the input.
template <typename R, typename Map> inline void rotate_bits(const R& a, R& out, Map source_of) {
    const R src = a;
    const std::size_t len = used(src);
    const std::size_t width = len * limb_bits<R>;
    clear_from(out, 0);
    // Out starts cleared and only set bits are written. A source of SIZE_MAX leaves that bit zero.
    for (std::size_t p = 0; p < width; ++p) {
        const std::size_t s = source_of(p);
        if (s != SIZE_MAX && get_bit(src, s))
            put_bit(out, p, true);
    }
    out.length = src.length;
    out.negative = 0;
}

// Toward the most significant end within the stored width.
template <typename R> inline void rotate_up(const R& a, R& out, std::uint32_t g) {
    const std::size_t w = used(a) * limb_bits<R>;
    // With w = 0, s is 0 and rotate_bits runs no iterations, so the % w in the mapping never
    // executes. With w = 32 and g = 33, s = 1, and bit 31 wraps to bit 0.
    const std::size_t s = w ? g % w : 0;
    rotate_bits(a, out, [&](std::size_t p) { return (p + w - s) % w; });
}

// Toward the least significant end within the stored width.
template <typename R> inline void rotate_down(const R& a, R& out, std::uint32_t g) {
    const std::size_t w = used(a) * limb_bits<R>;
    const std::size_t s = w ? g % w : 0;
    rotate_bits(a, out, [&](std::size_t p) { return (p + s) % w; });
}

// Toward the least significant end within w bits (w not a whole limb count).
template <typename R>
inline void rotate_down_within(const R& a, R& out, std::uint32_t g, std::uint32_t w) {
    if (w % limb_bits<R> == 0)
        return rotate_up(a, out, g);
    // A w of 0 never reaches here, since 0 is a multiple of the limb width. Example: w = 20, s =
    // 3, so bit 18 takes bit 1 and bit 2 takes bit 5.
    const std::size_t s = g % w;
    rotate_bits(a, out, [&](std::size_t p) -> std::size_t {
        if (p + s >= w && p < w)
            return p + s - w;
        return p + s;
    });
}

// Toward the most significant end within w bits (w not a whole limb count).
template <typename R>
inline void rotate_up_within(const R& a, R& out, std::uint32_t g, std::uint32_t w) {
    if (w % limb_bits<R> == 0)
        return rotate_down(a, out, g);
    const std::size_t s = g % w;
    rotate_bits(a, out, [&](std::size_t p) -> std::size_t {
        // Example: w = 20, s = 3. Bit 1 takes bit 18, bit 10 takes bit 7, and bits 20 to 22 are
        // left zero.
        if (p < s)
            return w - s + p;
        if (p >= w && p < w + s)
            return SIZE_MAX;
        return p - s;
    });
}

} // namespace bignum::detail
