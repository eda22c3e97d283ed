#pragma once
// Result codes of the big-number routines; 0 is success and callers pass
// every other code up unchanged.

#include <cstdint>

#include "base/result_text.h"

// Subtracting 1 from zero (also a trial quotient digit of zero to lower).
inline constexpr std::int32_t kBignumMinusOneOfZero = -5;
inline constexpr std::int32_t kBignumDivisionByZero = -7;
// Exponentiation with a zero modulus.
inline constexpr std::int32_t kBignumZeroModulus = -8;
// No modular inverse: the greatest common divisor is not 1.
inline constexpr std::int32_t kBignumNoInverse = -10;
// Barrett reduction: zero modulus, or too long a number to reduce.
inline constexpr std::int32_t kBignumBarrettRange = -11;
// The operating system's random source could not be opened, did not
// deliver or could not be closed.
inline constexpr std::int32_t kBignumRandomSourceFailed = -12;
// The private-key result on the two primes did not give back its input
// under the public exponent (a fault, or key numbers that do not belong
// together); nothing was written. Also key numbers whose sizes do not fit.
inline constexpr std::int32_t kBignumCrtCheckFailed = -13;

// The text of each code above.
inline constexpr ResultText kBignumResultTexts[] = {
    {kBignumMinusOneOfZero, "subtracting 1 from zero"},
    {kBignumDivisionByZero, "division by zero"},
    {kBignumZeroModulus, "exponentiation with a zero modulus"},
    {kBignumNoInverse, "no modular inverse"},
    {kBignumBarrettRange, "number out of range for the modular reduction"},
    {kBignumRandomSourceFailed, "the system's random source failed"},
    {kBignumCrtCheckFailed, "the private-key result failed its check against the public key"},
};
inline const bool kBignumResultTextsRegistered =
    register_result_texts("bignum", kBignumResultTexts);
