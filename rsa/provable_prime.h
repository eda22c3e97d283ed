#pragma once
// Provable primes by Maurer's method: every prime n = 2*R*q + 1 is certified
// by Pocklington's criterion with a smaller prime q built the same way one
// level down; primes of at most 20 bits are found by trial division.

#include <cstdint>

#include "bignum/types.h"

// A random odd number of exactly `bits` bits (bits >= 2). 0 or the random
// source's code.
std::int32_t RandomBits_rsa(std::uint32_t bits, intbase32* number);

// A provable prime of `bits` bits (rarely bits - 1 when bits > 20).
std::int32_t GenerationRandomProvablePrime_rsa(std::uint32_t bits, intbase32* prime);

// The two primes of an RSA key of key_bits bits: each of exactly
// key_bits / 2 bits and at least sqrt(2) * 2^(key_bits/2 - 1), so that
// their product has exactly key_bits bits, and |p - q| above the minimum
// distance for the size. -300 for an unsupported size.
std::int32_t GenerationRandomProvablePrimepq_rsa(std::uint32_t key_bits, intbase32* p,
                                                 intbase32* q);
