#pragma once
// Random bytes and numbers from the operating system's cryptographic source.
// Every request asks the kernel afresh; nothing is kept between calls. A
// source that fails gives -12 (0xFFFFFFF4 for the unsigned variants).

#include <cstdint>

#include "bignum/types.h"

// length bytes into buffer; a negative length is refused with -12.
std::int32_t RandomBuffer(std::int32_t length, std::uint8_t* buffer);
std::uint32_t RandomUBuffer(std::int32_t length, std::uint8_t* buffer);
// x = n random limbs (length n, flag 0); on failure x is zero of length n.
std::int32_t Rand_intbase32(intbase32* x, std::uint32_t n);
std::int32_t Rand_intbase16(intbase16* x, std::uint32_t n);
// A value in 0..2^31-1 (first byte drawn is the most significant), or -12.
std::int32_t RandomInt();
std::uint32_t RandomUInt();
