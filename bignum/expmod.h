#pragma once
// Modular exponentiation, Montgomery products and Barrett reduction.
// Inputs by value, outputs by pointer (an output may be an input); every
// routine returns 0 or a negative code: -8 zero modulus, -11 Barrett
// reduction of a zero modulus or of too long a number, -7 from the division.

#include <cstdint>

#include "bignum/types.h"

// base^exponent mod modulus. ExpModAlw runs one operation sequence for every
// exponent of the same stored length, whatever its value (for private
// exponents; odd moduli: a fixed window, table reads that touch every entry).
std::int32_t ExpMod_intbase32(intbase32 base, intbase32 exponent, intbase32 modulus,
                              intbase32* out);
std::int32_t ExpModAlw_intbase32(intbase32 base, intbase32 exponent, intbase32 modulus,
                                 intbase32* out);
std::int32_t ExpModOdd_intbase32(intbase32 base, intbase32 exponent, intbase32 modulus,
                                 intbase32* out);
std::int32_t ExpModEven_intbase32(intbase32 base, intbase32 exponent, intbase32 modulus,
                                  intbase32* out);
std::int32_t ExpModOddAlw_intbase32(intbase32 base, intbase32 exponent, intbase32 modulus,
                                    intbase32* out);
std::int32_t ExpModEvenAlw_intbase32(intbase32 base, intbase32 exponent, intbase32 modulus,
                                     intbase32* out);

// x * y * 2^(-32 k) mod n, k the real length of n; the low 32 bits of n_prime
// are -n^-1 mod 2^32.
std::int32_t Montgomery_intbase32(intbase32 x, intbase32 y, intbase32 n, std::uint64_t n_prime,
                                  intbase32* out);
// mu = floor(2^(64 k) / n).
std::int32_t CalculmuBarrett_intbase32(intbase32 n, intbase32* mu);
// x mod n for x of at most 2k + 1 limbs.
std::int32_t BarrettReduction_intbase32(intbase32 x, intbase32 n, intbase32 mu, intbase32* out);

std::int32_t ExpMod_intbase16(intbase16 base, intbase16 exponent, intbase16 modulus,
                              intbase16* out);
std::int32_t ExpModAlw_intbase16(intbase16 base, intbase16 exponent, intbase16 modulus,
                                 intbase16* out);
std::int32_t ExpModOdd_intbase16(intbase16 base, intbase16 exponent, intbase16 modulus,
                                 intbase16* out);
std::int32_t ExpModEven_intbase16(intbase16 base, intbase16 exponent, intbase16 modulus,
                                  intbase16* out);
std::int32_t ExpModOddAlw_intbase16(intbase16 base, intbase16 exponent, intbase16 modulus,
                                    intbase16* out);
std::int32_t ExpModEvenAlw_intbase16(intbase16 base, intbase16 exponent, intbase16 modulus,
                                     intbase16* out);
// The low 16 bits of n_prime are -n^-1 mod 2^16.
std::int32_t Montgomery_intbase16(intbase16 x, intbase16 y, intbase16 n, std::uint32_t n_prime,
                                  intbase16* out);
std::int32_t CalculmuBarrett_intbase16(intbase16 n, intbase16* mu);
std::int32_t BarrettReduction_intbase16(intbase16 x, intbase16 n, intbase16 mu, intbase16* out);
