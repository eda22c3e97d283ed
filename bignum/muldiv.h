#pragma once
// Multiplication, long division and the reductions built on it, for 32-bit
// limbs and their 16-bit twins. Same conventions as bignum/basic.h: inputs
// by value, outputs by pointer (and they may be the same object).
//
// Codes: -7 for a zero divisor (the outputs are then untouched).

#include <cstdint>

#include "bignum/types.h"

// out = a * b (flag set when exactly one operand's flag is); the sum of the
// operands' stored lengths must fit the capacity.
std::int32_t Mult_intbase32(intbase32 a, intbase32 b, intbase32* out);
std::int32_t LittleMult_intbase32(intbase32 a, std::uint32_t m, intbase32* out);
std::int32_t Karatsuba_intbase32(intbase32 a, intbase32 b, intbase32* out);
// For non-negative a and b: quotient = floor(a / b), remainder = a - quotient * b.
// An exact division leaves a zero remainder with flag 1. When a < b the
// quotient's limbs are cleared but its length and flag stay.
std::int32_t Integerdivision_intbase32(intbase32 a, intbase32 b, intbase32* quotient,
                                       intbase32* remainder);
// out = a mod m in [0, m) for either sign of a, m > 0.
std::int32_t ClassicalModulo_intbase32(intbase32 a, intbase32 m, intbase32* out);
// ceil(a / b) of two scalars (0 when b is 0).
std::uint32_t QuotientwithUpperBound_int32(std::uint32_t a, std::uint32_t b);
std::int32_t QuotientwithUpperBound_intbase32(intbase32 a, intbase32 b, intbase32* out);
// out = |a| mod 2^k; out's flag stays.
std::int32_t ModuloPower2_intbase32(intbase32 a, std::uint32_t k, intbase32* out);
// *r = |a| mod m; -7 when m is 0.
std::int32_t ModuloLittleMod_intbase32(intbase32 a, std::uint32_t m, std::uint32_t* r);
// out = (|a| + |b|) mod 2^(32n), with length n.
std::int32_t AddMod_intbase32(intbase32 a, intbase32 b, intbase32* out, std::uint32_t n);
// True when no non-zero limb lies at or above the stored length.
std::uint8_t TestLength(intbase32 a);

// The 16-bit twins.
std::int32_t Mult_intbase16(intbase16 a, intbase16 b, intbase16* out);
std::int32_t LittleMult_intbase16(intbase16 a, std::uint16_t m, intbase16* out);
std::int32_t Karatsuba_intbase16(intbase16 a, intbase16 b, intbase16* out);
std::int32_t Integerdivision_intbase16(intbase16 a, intbase16 b, intbase16* quotient,
                                       intbase16* remainder);
std::int32_t ClassicalModulo_intbase16(intbase16 a, intbase16 m, intbase16* out);
std::int32_t QuotientwithUpperBound_intbase16(intbase16 a, intbase16 b, intbase16* out);
std::int32_t ModuloPower2_intbase16(intbase16 a, std::uint32_t k, intbase16* out);
std::int32_t ModuloLittleMod_intbase16(intbase16 a, std::uint16_t m, std::uint16_t* r);
std::int32_t AddMod_intbase16(intbase16 a, intbase16 b, intbase16* out, std::uint32_t n);
