#pragma once
// The fixed-size number records of the arithmetic. Every number lives in
// one of these on the caller's stack; nothing in bignum/ touches the heap.

#include <cstddef>
#include <cstdint>

// A signed integer of at most Limbs limbs, least significant limb first.
// Limbs at or above `length` are kept zero; `negative` is 1 for a negative
// value (a zero may carry it too).
template <typename Limb, std::size_t Limbs> struct intbase_record {
    using limb_type = Limb;
    static constexpr std::size_t capacity = Limbs;
    Limb limb[Limbs];
    std::uint32_t length;
    std::uint8_t negative;
};

// 8704 bits either way: 272 limbs of 32 bits, or 544 of 16.
using intbase32 = intbase_record<std::uint32_t, 272>;
using intbase16 = intbase_record<std::uint16_t, 544>;

// A non-negative byte string, least significant byte first, one byte value
// per cell.
struct intbase8 {
    static constexpr std::size_t capacity = 10000;
    std::uint16_t digit[10000];
    std::uint32_t length;
};
