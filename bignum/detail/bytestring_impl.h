/*
 * Byte strings are intbase8 records whose 16-bit digits each hold one byte value. Both routines
 * keep digits at and above the stored length at zero.
 */
#pragma once
// The intbase8 byte-string routines.

#include <algorithm>
#include <cstring>

#include "bignum/types.h"

namespace bignum::detail {

inline void init8(intbase8& x, std::uint32_t n) {
    std::memset(x.digit, 0, sizeof(x.digit));
    x.length = n;
}

// Clears from n to the capacity, so anything stored above the new length is dropped.
inline void truncate8(intbase8& x, std::uint32_t n) {
    x.length = n;
    if (n < intbase8::capacity)
        std::memset(&x.digit[n], 0, (intbase8::capacity - n) * sizeof(x.digit[0]));
}

// The digits read are clamped to the capacity, but the result length is the larger stored length,
// even one past the capacity; the shorter operand counts as zero-padded.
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
    if (n < intbase8::capacity)
        std::memset(&out.digit[n], 0, (intbase8::capacity - n) * sizeof(out.digit[0]));
    out.length = d;
}

} // namespace bignum::detail
