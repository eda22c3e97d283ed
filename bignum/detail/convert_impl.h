/*
 * Packs bytes or intbase8 digits into limbs and unpacks them back, plus a two-limb signed scalar
 * writer. Only the digit conversions touch a length. bytes_to_number, number_to_bytes and
 * format_scalar leave the length, and the limbs or bytes they skip, as the caller set them.
 * Callers therefore size and clear the target first.
 */
#pragma once
// Little-endian moves between numbers, raw bytes and intbase8 digits, for
// any limb width: byte i of limb j is byte j*sizeof(limb) + i of the string.

#include <type_traits>

#include "bignum/detail/limbs.h"

namespace bignum::detail {

template <typename R> inline constexpr std::size_t limb_bytes = sizeof(limb_of<R>);

template <typename R>
inline void bytes_to_number(const std::uint8_t* bytes, R& x, std::uint32_t count) {
    constexpr std::size_t K = limb_bytes<R>;
    // count is clipped to the capacity in bytes. A partial last limb is filled from its low bytes:
    // with K = 4 and count = 6, limb 1 comes from bytes 4 and 5 only.
    const std::size_t n = std::min<std::size_t>(count, cap<R> * K);
    const std::size_t limbs = (n + K - 1) / K;
    for (std::size_t j = 0; j < limbs; ++j) {
        limb_of<R> v = 0;
        for (std::size_t i = 0; i < K && j * K + i < n; ++i)
            v = static_cast<limb_of<R>>(v | (limb_of<R>(bytes[j * K + i]) << (8 * i)));
        x.limb[j] = v;
    }
}

// Byte i > 0 of a limb is written only when the limb exceeds 2^(8i) - 1;
// skipped bytes keep what the buffer held.
template <typename R> inline void number_to_bytes(const R& a, std::uint8_t* bytes) {
    constexpr std::size_t K = limb_bytes<R>;
    const std::size_t len = used(a);
    for (std::size_t j = 0; j < len; ++j) {
        const limb_of<R> v = a.limb[j];
        bytes[j * K] = static_cast<std::uint8_t>(v);
        for (std::size_t i = 1; i < K; ++i)
            if ((v >> (8 * i)) != 0)
                bytes[j * K + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

template <typename R> inline void digits_to_number(const intbase8& e, R& x) {
    constexpr std::size_t K = limb_bytes<R>;
    const std::size_t n = std::min<std::size_t>({e.length, intbase8::capacity, cap<R> * K});
    // The limb count comes from the unclamped e.length, and the raised length is capped at the
    // capacity; an existing longer length is kept.
    const std::uint32_t limbs = static_cast<std::uint32_t>((std::size_t(e.length) + K - 1) / K);
    if (x.length < limbs) {
        clear_range(x, x.length, limbs);
        x.length = std::min<std::uint32_t>(limbs, cap<R>);
    }
    for (std::size_t j = 0; j * K < n; ++j) {
        limb_of<R> v = 0;
        for (std::size_t i = 0; i < K && j * K + i < n; ++i)
            v = static_cast<limb_of<R>>(v | (limb_of<R>(e.digit[j * K + i] & 0xFFu) << (8 * i)));
        x.limb[j] = v;
    }
}

template <typename R> inline void number_to_digits(const R& a, intbase8& e) {
    constexpr std::size_t K = limb_bytes<R>;
    const std::uint32_t entry = e.length;
    // a.length limbs are K digits each; e's length is raised to that, capped at the capacity, but
    // never lowered here.
    const std::uint32_t wanted = a.length * static_cast<std::uint32_t>(K);
    const bool raised = entry < wanted;
    if (raised)
        e.length = std::min<std::uint32_t>(wanted, intbase8::capacity);
    const std::size_t n = std::min<std::size_t>(e.length, intbase8::capacity);
    const std::size_t limbs = used(a);
    for (std::size_t p = 0; p < n; ++p) {
        const std::size_t j = p / K;
        e.digit[p] = static_cast<std::uint8_t>(j < limbs ? a.limb[j] >> (8 * (p % K)) : 0u);
    }
    // When the length was not raised, one trailing zero digit is dropped. For example, a 32-bit a
    // of value 1 with e.length 4 gives digits [1, 0, 0, 0], and the length becomes 3.
    if (!raised && entry > 0 && entry <= intbase8::capacity && e.digit[entry - 1] == 0)
        e.length = entry - 1;
}

// A signed value of at most two limbs; zero writes nothing, the length stays.
template <typename R, typename S> inline void format_scalar(R& x, S v) {
    static_assert(sizeof(S) == 2 * sizeof(limb_of<R>));
    if (v == 0)
        return;
    using U = std::make_unsigned_t<S>;
    const U mag = v < 0 ? static_cast<U>(U(0) - static_cast<U>(v)) : static_cast<U>(v);
    x.limb[0] = static_cast<limb_of<R>>(mag);
    const limb_of<R> high = static_cast<limb_of<R>>(mag >> limb_bits<R>);
    // A zero high half leaves limb 1 as it was.
    if (high != 0)
        x.limb[1] = high;
    // The flag is only ever set, so a positive v keeps an earlier negative flag.
    if (v < 0)
        x.negative = 1;
}

} // namespace bignum::detail
