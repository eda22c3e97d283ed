#pragma once
// Little-endian conversions between numbers, raw bytes and intbase8 digit
// strings. None of them fails; buffers and lengths are the caller's.

#include <cstdint>

#include "bignum/types.h"

// count bytes into limbs 0..ceil(count/4)-1; x's length and flag stay.
std::int32_t ChartoIntbase32(const std::uint8_t* bytes, intbase32* x, std::uint32_t count);
// Writes 4*a.length bytes, except the high bytes of a limb that are above
// its value: those keep the buffer's content (callers clear it first).
std::int32_t Intbase32tochar(intbase32 a, std::uint8_t* bytes);
std::int32_t Intbase8toIntbase32(intbase8 e, intbase32* x);
std::int32_t Intbase32toIntbase8(intbase32 a, intbase8* e);
// Digits 0..3 of e from a non-negative v; e's length stays.
std::int32_t Formatint32_intbase8(intbase8* e, std::uint32_t v);
std::int32_t Formatint64_intbase32(intbase32* x, std::int64_t v);

// The 16-bit twins: two bytes or digits per limb.
std::int32_t ChartoIntbase16(const std::uint8_t* bytes, intbase16* x, std::uint32_t count);
std::int32_t Intbase16tochar(intbase16 a, std::uint8_t* bytes);
std::int32_t Intbase8toIntbase16(intbase8 e, intbase16* x);
std::int32_t Intbase16toIntbase8(intbase16 a, intbase8* e);
std::int32_t Formatint32_intbase16(intbase16* x, std::int32_t v);
