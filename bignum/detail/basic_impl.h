/*
 * Limb records are an array of limbs, a stored length and a sign flag. The magnitude helpers
 * add_mag and sub_mag do the limb loops. add_signed and sub_signed pick one of them by comparing
 * the two signs and magnitudes, then set the sign. The increment and decrement routines walk a
 * carry or borrow up the limbs. Several of them rely on limbs above the stored length being zero,
 * which init and truncate keep by clearing the whole array or its tail.
 */
#pragma once
// Creation, inspection, comparison, addition and subtraction, written once
// for every limb width. Inputs are const references and every output may be
// the same object as any input: each routine reads what it needs before it
// writes over it.

#include <type_traits>

#include "bignum/detail/limbs.h"
#include "bignum/result_codes.h"

namespace bignum::detail {

// Every limb is cleared, not just the first n, so later loops that read one limb past the length
// see zero; the sign becomes positive.
template <typename R> inline void init(R& x, std::uint32_t n) {
    std::memset(x.limb, 0, sizeof(x.limb));
    x.length = n;
    x.negative = 0;
}

template <typename R> inline void set_one(R& x) {
    init(x, 1);
    x.limb[0] = 1;
}

// For example, with 32-bit limbs, real length 2 and top limb 0x5, the result is 32 + 3 = 35; zero
// gives 0.
template <typename R> inline std::uint32_t real_bits(const R& a) {
    const std::uint32_t r = real_length(a);
    if (r == 0)
        return 0;
    return (r - 1) * limb_bits<R> + static_cast<std::uint32_t>(std::bit_width(a.limb[r - 1]));
}

// A bit in a limb at or above the stored length reads as 0 without touching the array.
template <typename R> inline bool test_bit(const R& a, std::uint32_t i) {
    const std::uint32_t k = i / limb_bits<R>;
    return k < a.length && get_bit(a, i);
}

// An index past the capacity is ignored; otherwise the length grows to cover the bit's limb, and
// the newly covered limbs are cleared first.
template <typename R> inline void bit_to_one(R& x, std::uint32_t i) {
    const std::uint32_t k = i / limb_bits<R>;
    if (k >= cap<R>)
        return;
    if (x.length < k + 1) {
        clear_range(x, x.length, k + 1);
        x.length = k + 1;
    }
    put_bit(x, i, true);
}

// A bit whose limb is not below the length is left unwritten.
template <typename R> inline void bit_to_zero(R& x, std::uint32_t i) {
    const std::uint32_t k = i / limb_bits<R>;
    if (x.length < k && k <= cap<R>) {
        clear_range(x, x.length, k);
        x.length = k;
    }
    if (k < x.length)
        put_bit(x, i, false);
}

template <typename R> inline void recopy_new_length(R& x, std::uint32_t n) {
    // A shorter n would leave non-zero limbs above the length; keep x whole.
    if (n < x.length)
        return;
    clear_range(x, x.length, n);
    x.length = n;
}

// Limbs from n upward are zeroed, whatever value they held, so this can change the number.
template <typename R> inline void truncate(R& x, std::uint32_t n) {
    x.length = n;
    clear_from(x, n);
}

// Only limb 0 and the used limbs above it are tested; the sign flag is not consulted.
template <typename R> inline bool equal_one(const R& a) {
    if (a.limb[0] != 1)
        return false;
    const std::size_t n = used(a);
    for (std::size_t i = 1; i < n; ++i)
        if (a.limb[i] != 0)
            return false;
    return true;
}

// |a| + |b| over limbs 0..max(length) (one beyond the longer operand).
template <typename R> inline void add_mag(const R& a, const R& b, R& out) {
    if (real_length(a) == 0)
        return copy_normalised(b, out);
    if (real_length(b) == 0)
        return copy_normalised(a, out);
    using W = wide_of<R>;
    // One limb past the longer operand takes the last carry, capped at cap-1 so the loop stays in
    // the array. For example, with 32-bit limbs, 0xFFFFFFFF + 1 gives limb 0 = 0 and limb 1 = 1.
    const std::size_t top = std::min<std::size_t>(std::max(a.length, b.length), cap<R> - 1);
    W carry = 0;
    for (std::size_t i = 0; i <= top; ++i) {
        const W s = W(a.limb[i]) + W(b.limb[i]) + carry;
        out.limb[i] = static_cast<limb_of<R>>(s);
        carry = s >> limb_bits<R>;
    }
    clear_from(out, top + 1);
    normalise_within(out, top + 1);
    out.negative = 0;
}

// |a| - |b| over a's stored limbs; the final borrow is dropped.
template <typename R> inline void sub_mag(const R& a, const R& b, R& out) {
    const std::uint32_t rb = real_length(b);
    if (rb == 0)
        return copy_normalised(a, out);
    using W = wide_of<R>;
    const std::size_t la = used(a);
    W borrow = 0;
    for (std::size_t i = 0; i < la; ++i) {
        const W t = W(a.limb[i]) - W(i < rb ? b.limb[i] : 0) - borrow;
        out.limb[i] = static_cast<limb_of<R>>(t);
        // The wide difference wraps on underflow, so its top bit is the borrow. For example, 0 - 1
        // leaves limb 0xFF..F and borrow 1.
        borrow = (t >> (sizeof(W) * 8 - 1)) & 1u;
    }
    clear_from(out, la);
    normalise_within(out, la);
    out.negative = 0;
}

template <typename R> inline void add_signed(const R& a, const R& b, R& out) {
    const bool na = a.negative != 0, nb = b.negative != 0;
    // Equal magnitudes go to the last branch, so x + (-x) yields a zero flagged with b's sign.
    const bool bigger = compare_mag(a, b) == 1;
    std::uint8_t flag;
    if (na == nb) {
        add_mag(a, b, out);
        flag = na;
    } else if (bigger) {
        sub_mag(a, b, out);
        flag = na;
    } else {
        sub_mag(b, a, out);
        flag = nb;
    }
    out.negative = flag;
}

template <typename R> inline void sub_signed(const R& a, const R& b, R& out) {
    const bool na = a.negative != 0, nb = b.negative != 0;
    // With equal signs and equal magnitudes, the result is a zero whose flag is !na.
    const bool bigger = compare_mag(a, b) == 1;
    std::uint8_t flag;
    if (na != nb) {
        add_mag(a, b, out);
        flag = na;
    } else if (bigger) {
        sub_mag(a, b, out);
        flag = na;
    } else {
        sub_mag(b, a, out);
        flag = !na;
    }
    out.negative = flag;
}

// x += v for a signed value of at most two limbs.
template <typename R, typename S> inline void sum_scalar(R& x, S v) {
    static_assert(sizeof(S) == 2 * sizeof(limb_of<R>));
    using U = std::make_unsigned_t<S>;
    // The magnitude is negated in the unsigned type, so the most negative S maps to 2^(bits-1)
    // without signed overflow.
    const U mag = v < 0 ? static_cast<U>(U(0) - static_cast<U>(v)) : static_cast<U>(v);
    R w;
    init(w, 2);
    w.limb[0] = static_cast<limb_of<R>>(mag);
    w.limb[1] = static_cast<limb_of<R>>(mag >> limb_bits<R>);
    w.negative = v < 0;
    add_signed(x, w, x);
}

// Carries 1 into limb i and upward; a carry out of the top limb grows the
// length by one.
template <typename R> inline void carry_up_from(R& x, std::size_t i) {
    // The length grows only when the carry leaves the top stored limb and there is room; a carry
    // past the capacity is lost.
    while (i < cap<R> && x.limb[i] == limb_max<R>) {
        x.limb[i] = 0;
        if (i + 1 == x.length && x.length < cap<R>) {
            ++x.length;
            x.limb[i + 1] = 0;
        }
        ++i;
    }
    if (i < cap<R>)
        ++x.limb[i];
}

template <typename R> inline void increment(R& x) {
    if (x.length == 0) {
        x.length = 1;
        x.limb[0] = 1;
    } else {
        carry_up_from(x, 0);
    }
}

// When limb 0 would pass limb_max, it wraps modulo the base and 1 is carried from limb 1. For
// example, a 16-bit 0xFFFF becomes limb 0 = 0x0001 with the carry moved up.
template <typename R> inline void plus_two(R& x) {
    if (x.length == 0) {
        x.length = 1;
        x.limb[0] = 2;
    } else if (x.limb[0] <= limb_max<R> - 2) {
        x.limb[0] = static_cast<limb_of<R>>(x.limb[0] + 2);
    } else {
        x.limb[0] = static_cast<limb_of<R>>(x.limb[0] + 2);
        if (x.length == 1 && cap < R >> 1) {
            x.length = 2;
            x.limb[1] = 0;
        }
        carry_up_from(x, 1);
    }
}

// Subtracts 1 from a non-zero magnitude; the length stays.
template <typename R> inline void borrow_one(R& x) {
    // The number must be non-zero, or the scan runs past the limbs; for example, [0, 0, 5] becomes
    // [max, max, 4].
    std::size_t i = 0;
    while (x.limb[i] == 0)
        x.limb[i++] = limb_max<R>;
    --x.limb[i];
}

// On zero, out still receives the normalised copy before the error is returned.
template <typename R> inline std::int32_t minus1(const R& a, R& out) {
    copy_normalised(a, out);
    if (is_zero(out))
        return kBignumMinusOneOfZero;
    borrow_one(out);
    return 0;
}

template <typename R> inline std::int32_t decrement(R& x) {
    if (is_zero(x))
        return kBignumMinusOneOfZero;
    borrow_one(x);
    return 0;
}

} // namespace bignum::detail
