#pragma once
// Greatest common divisors, Bezout coefficients and modular inverses.
// Inputs by value, outputs by pointer (an output may be an input); every
// routine returns 0 or a negative code (-10: no inverse).

#include <cstdint>

#include "bignum/types.h"

std::int32_t PGCD_intbase32(intbase32 a, intbase32 b, intbase32* out);
std::int32_t EuclideEtendu_intbase32(intbase32 a, intbase32 b, intbase32* g, intbase32* s,
                                     intbase32* t);
std::int32_t InverseModulo_intbase32(intbase32 a, intbase32 m, intbase32* out);

std::int32_t PGCD_intbase16(intbase16 a, intbase16 b, intbase16* out);
std::int32_t EuclideEtendu_intbase16(intbase16 a, intbase16 b, intbase16* g, intbase16* s,
                                     intbase16* t);
std::int32_t InverseModulo_intbase16(intbase16 a, intbase16 m, intbase16* out);

// Scalar versions: the inverse lies between -m and m; *y must be 0 on entry.
std::int32_t InverseModulo_int32(std::uint32_t a, std::uint32_t m, std::int32_t* out);
std::int32_t InverseModulo_int64(std::uint64_t a, std::uint64_t m, std::int64_t* out);
std::int32_t EuclideEtendu_int32(std::uint32_t a, std::uint32_t b, std::uint32_t* g,
                                 std::int32_t* x, std::int32_t* y);
std::int32_t EuclideEtendu_int64(std::uint64_t a, std::uint64_t b, std::uint64_t* g,
                                 std::int64_t* x, std::int64_t* y);
