#pragma once
// Primality tools: trial division by the small-prime table, Miller-Rabin,
// the tables that size them, and random integers of an exact bit length.

#include <cstdint>

#include "bignum/types.h"

// 1 when none of the first min(bound, 5999) odd primes divides `number`
// (or the number, held in one limb, is itself reached by the table),
// 0 when it is even or has such a divisor.
std::int32_t TrialDivision_rsa(const intbase32& number, std::uint32_t bound);

// 1 when `number` passed every round (probably prime), 0 when a round
// proved it composite, or a negative code. Small or even inputs are
// answered directly: 2 and 3 give 1, 0, 1 and other even numbers give 0.
std::int32_t MillerRabin_rsa(const intbase32& number, std::uint32_t rounds);

// Miller-Rabin rounds by key size; -300 for an unsupported size.
std::int32_t NbIterationsRabinMillerpq_rsa(std::uint32_t key_bits);

// Trial division sized by `size`, then Miller-Rabin with `rounds` rounds.
std::int32_t IsPseudoPrime_rsa(const intbase32& number, std::uint32_t rounds, std::uint32_t size);

// Fills bits 0 .. bits-2 of `number` at random and sets bit bits-1.
// 0, -302 without memory for the random bytes, or the random source's code.
std::int32_t GenerateIntegerFixedLength_rsa(intbase32* number, std::uint32_t bits);
