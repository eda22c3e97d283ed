#pragma once
// Creation, inspection, comparison, addition, subtraction, shifts and bit
// operations, written once for every limb width. Inputs are const
// references and every output may be the same object as any input: each
// routine reads what it needs before it writes over it.

#include <type_traits>

#include "bignum/detail/limbs.h"

namespace bignum::detail {

template <typename R> inline void init(R& x, std::uint32_t n) {
    std::memset(x.limb, 0, sizeof(x.limb));
    x.length = n;
    x.negative = 0;
}

template <typename R> inline std::uint32_t real_bits(const R& a) {
    const std::uint32_t r = real_length(a);
    if (r == 0) return 0;
    return (r - 1) * limb_bits<R> + static_cast<std::uint32_t>(std::bit_width(a.limb[r - 1]));
}

template <typename R> inline bool test_bit(const R& a, std::uint32_t i) {
    const std::uint32_t k = i / limb_bits<R>;
    return k < a.length && get_bit(a, i);
}

template <typename R> inline void bit_to_one(R& x, std::uint32_t i) {
    const std::uint32_t k = i / limb_bits<R>;
    if (k >= cap<R>) return;
    if (x.length < k + 1) {
        clear_range(x, x.length, k + 1);
        x.length = k + 1;
    }
    put_bit(x, i, true);
}

template <typename R> inline void bit_to_zero(R& x, std::uint32_t i) {
    const std::uint32_t k = i / limb_bits<R>;
    if (x.length < k && k <= cap<R>) {
        clear_range(x, x.length, k);
        x.length = k;
    }
    if (k < x.length) put_bit(x, i, false);
}

template <typename R> inline void recopy_new_length(R& x, std::uint32_t n) {
    // A shorter n would leave non-zero limbs above the length; keep x whole.
    if (n < x.length) return;
    clear_range(x, x.length, n);
    x.length = n;
}

template <typename R> inline void truncate(R& x, std::uint32_t n) {
    x.length = n;
    clear_from(x, n);
}

template <typename R> inline bool equal_one(const R& a) {
    if (a.limb[0] != 1) return false;
    const std::size_t n = used(a);
    for (std::size_t i = 1; i < n; ++i)
        if (a.limb[i] != 0) return false;
    return true;
}

// |a| + |b| over limbs 0..max(length) (one beyond the longer operand).
template <typename R> inline void add_mag(const R& a, const R& b, R& out) {
    if (real_length(a) == 0) return copy_normalised(b, out);
    if (real_length(b) == 0) return copy_normalised(a, out);
    using W = wide_of<R>;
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
    if (rb == 0) return copy_normalised(a, out);
    using W = wide_of<R>;
    const std::size_t la = used(a);
    W borrow = 0;
    for (std::size_t i = 0; i < la; ++i) {
        const W t = W(a.limb[i]) - W(i < rb ? b.limb[i] : 0) - borrow;
        out.limb[i] = static_cast<limb_of<R>>(t);
        borrow = (t >> (sizeof(W) * 8 - 1)) & 1u;
    }
    clear_from(out, la);
    normalise_within(out, la);
    out.negative = 0;
}

template <typename R> inline void add_signed(const R& a, const R& b, R& out) {
    const bool na = a.negative != 0, nb = b.negative != 0;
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
    while (i < cap<R> && x.limb[i] == limb_max<R>) {
        x.limb[i] = 0;
        if (i + 1 == x.length && x.length < cap<R>) {
            ++x.length;
            x.limb[i + 1] = 0;
        }
        ++i;
    }
    if (i < cap<R>) ++x.limb[i];
}

template <typename R> inline void increment(R& x) {
    if (x.length == 0) {
        x.length = 1;
        x.limb[0] = 1;
    } else {
        carry_up_from(x, 0);
    }
}

template <typename R> inline void plus_two(R& x) {
    if (x.length == 0) {
        x.length = 1;
        x.limb[0] = 2;
    } else if (x.limb[0] <= limb_max<R> - 2) {
        x.limb[0] = static_cast<limb_of<R>>(x.limb[0] + 2);
    } else {
        x.limb[0] = static_cast<limb_of<R>>(x.limb[0] + 2);
        if (x.length == 1 && cap<R> > 1) {
            x.length = 2;
            x.limb[1] = 0;
        }
        carry_up_from(x, 1);
    }
}

// Subtracts 1 from a non-zero magnitude; the length stays.
template <typename R> inline void borrow_one(R& x) {
    std::size_t i = 0;
    while (x.limb[i] == 0) x.limb[i++] = limb_max<R>;
    --x.limb[i];
}

template <typename R> inline std::int32_t minus1(const R& a, R& out) {
    copy_normalised(a, out);
    if (is_zero(out)) return -5;
    borrow_one(out);
    return 0;
}

template <typename R> inline std::int32_t decrement(R& x) {
    if (is_zero(x)) return -5;
    borrow_one(x);
    return 0;
}

// x * 2^(bits*k); the length is raised to k + real length, never lowered.
template <typename R> inline void shift_up_limbs(R& x, std::uint32_t k) {
    const std::size_t r = real_length(x);
    const std::size_t want = std::min<std::size_t>(std::size_t(k) + r, cap<R>);
    if (x.length < want) x.length = static_cast<std::uint32_t>(want);
    if (k >= cap<R>) {
        clear_from(x, 0);
        return;
    }
    const std::size_t moved = std::min<std::size_t>(r, cap<R> - k);
    std::memmove(&x.limb[k], &x.limb[0], moved * sizeof(limb_of<R>));
    std::memset(&x.limb[0], 0, k * sizeof(limb_of<R>));
}

// floor(x / 2^(bits*k)); the length stays.
template <typename R> inline void shift_down_limbs(R& x, std::uint32_t k) {
    const std::size_t r = real_length(x);
    if (k < r) {
        std::memmove(&x.limb[0], &x.limb[k], (r - k) * sizeof(limb_of<R>));
        std::memset(&x.limb[r - k], 0, k * sizeof(limb_of<R>));
    } else {
        clear_from(x, 0);
    }
}

template <typename R> inline void shift_up_bits(R& x, std::uint32_t n) {
    constexpr unsigned B = limb_bits<R>;
    if (x.length == 0) {
        const std::uint32_t k = std::min<std::uint32_t>(n / B, cap<R>);
        clear_range(x, 0, k);
        x.length = k;
        return;
    }
    if (n > B - 1) {
        shift_up_limbs(x, n / B);
        n %= B;
    }
    if (n == 0) return;
    std::size_t len = used(x);
    if ((x.limb[len - 1] >> (B - n)) != 0 && len < cap<R>) {
        x.limb[len] = 0;
        x.length = static_cast<std::uint32_t>(++len);
    }
    for (std::size_t i = len - 1; i > 0; --i)
        x.limb[i] = static_cast<limb_of<R>>((x.limb[i] << n) | (x.limb[i - 1] >> (B - n)));
    x.limb[0] = static_cast<limb_of<R>>(x.limb[0] << n);
}

template <typename R> inline void shift_down_bits(R& x, std::uint32_t n) {
    constexpr unsigned B = limb_bits<R>;
    if (x.length == 0) return;
    if (n > B - 1) {
        shift_down_limbs(x, n / B);
        n %= B;
    }
    if (n == 0) return;
    const std::size_t len = used(x);
    if (len == 0) return;
    for (std::size_t i = 0; i + 1 < len; ++i)
        x.limb[i] = static_cast<limb_of<R>>((x.limb[i] >> n) | (x.limb[i + 1] << (B - n)));
    x.limb[len - 1] = static_cast<limb_of<R>>(x.limb[len - 1] >> n);
}

template <typename R> inline void shift_up_one(R& x) {
    std::size_t len = used(x);
    if (len == 0) return;
    constexpr unsigned B = limb_bits<R>;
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
    if (len == 0) return;
    constexpr unsigned B = limb_bits<R>;
    for (std::size_t i = 0; i + 1 < len; ++i)
        x.limb[i] = static_cast<limb_of<R>>((x.limb[i] >> 1) | (x.limb[i + 1] << (B - 1)));
    x.limb[len - 1] = static_cast<limb_of<R>>(x.limb[len - 1] >> 1);
}

// Mirrors the stored width: bit i goes to bit bits*length - 1 - i.
template <typename R> inline void reverse_bits(R& x) {
    const std::size_t len = used(x);
    for (std::size_t i = 0, j = len; i < j--; ++i) {
        const limb_of<R> lo = reverse_limb(x.limb[i]);
        x.limb[i] = reverse_limb(x.limb[j]);
        x.limb[j] = lo;
    }
    normalise(x);
    x.negative = 0;
}

template <typename R> inline void shift_down_bits_within(const R& a, R& out, std::uint32_t n) {
    const std::uint32_t width = a.length;
    copy_normalised(a, out);
    reverse_bits(out);
    shift_up_bits(out, n);
    out.length = width;
    clear_from(out, width);
    reverse_bits(out);
}

template <typename R, typename Op> inline void bitwise(const R& a, const R& b, R& out, Op op) {
    const std::size_t d = std::min<std::size_t>(std::max(a.length, b.length), cap<R>);
    for (std::size_t i = 0; i < d; ++i) out.limb[i] = static_cast<limb_of<R>>(op(a.limb[i], b.limb[i]));
    clear_from(out, d);
    normalise_within(out, d);
    out.negative = 0;
}

template <typename R> inline void bit_not(const R& a, R& out) {
    const std::uint32_t r = real_length(a);
    copy_normalised(a, out);
    for (std::size_t i = 0; i < r; ++i) out.limb[i] = static_cast<limb_of<R>>(~out.limb[i]);
}

// Rotations, done bit by bit: they lie on no hot path. src is a private copy
// so that out may alias the input.
template <typename R, typename Map> inline void rotate_bits(const R& a, R& out, Map source_of) {
    const R src = a;
    const std::size_t len = used(src);
    const std::size_t width = len * limb_bits<R>;
    clear_from(out, 0);
    for (std::size_t p = 0; p < width; ++p) {
        const std::size_t s = source_of(p);
        if (s != SIZE_MAX && get_bit(src, s)) put_bit(out, p, true);
    }
    out.length = src.length;
    out.negative = 0;
}

// Toward the most significant end within the stored width.
template <typename R> inline void rotate_up(const R& a, R& out, std::uint32_t g) {
    const std::size_t w = used(a) * limb_bits<R>;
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
template <typename R> inline void rotate_down_within(const R& a, R& out, std::uint32_t g, std::uint32_t w) {
    if (w % limb_bits<R> == 0) return rotate_up(a, out, g);
    const std::size_t s = g % w;
    rotate_bits(a, out, [&](std::size_t p) -> std::size_t {
        if (p + s >= w && p < w) return p + s - w;
        return p + s;
    });
}

// Toward the most significant end within w bits (w not a whole limb count).
template <typename R> inline void rotate_up_within(const R& a, R& out, std::uint32_t g, std::uint32_t w) {
    if (w % limb_bits<R> == 0) return rotate_down(a, out, g);
    const std::size_t s = g % w;
    rotate_bits(a, out, [&](std::size_t p) -> std::size_t {
        if (p < s) return w - s + p;
        if (p >= w && p < w + s) return SIZE_MAX;
        return p - s;
    });
}

// Byte strings.
inline void init8(intbase8& x, std::uint32_t n) {
    std::memset(x.digit, 0, sizeof(x.digit));
    x.length = n;
}

inline void truncate8(intbase8& x, std::uint32_t n) {
    x.length = n;
    if (n < intbase8::capacity) std::memset(&x.digit[n], 0, (intbase8::capacity - n) * sizeof(x.digit[0]));
}

inline void xor8(const intbase8& a, const intbase8& b, intbase8& out) {
    const std::size_t la = std::min<std::size_t>(a.length, intbase8::capacity);
    const std::size_t lb = std::min<std::size_t>(b.length, intbase8::capacity);
    const std::uint32_t d = std::max(a.length, b.length);
    const std::size_t n = std::max(la, lb);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t x = i < la ? a.digit[i] : 0;
        const std::uint16_t y = i < lb ? b.digit[i] : 0;
        out.digit[i] = static_cast<std::uint16_t>(x ^ y);
    }
    if (n < intbase8::capacity) std::memset(&out.digit[n], 0, (intbase8::capacity - n) * sizeof(out.digit[0]));
    out.length = d;
}

}  // namespace bignum::detail
