#pragma once
// Trial division of the candidates n = 2*R*q + 1 of one provable-prime
// search. q is fixed for the whole search, so the residues of R that would
// make n divisible by each small prime are worked out once; a candidate is
// then screened by reducing R alone, several primes per pass over its limbs.
// The verdict is exactly that of trial division of n by the same primes.

#include <array>
#include <cstdint>

#include "bignum/types.h"
#include "rsa/small_primes.h"

struct CandidateSieve {
    // The residue of R that makes 2*R*q + 1 divisible by kSmallPrimes[i];
    // kNoResidue when no R does (the prime divides 2q).
    std::array<std::uint16_t, kSmallPrimeCount> forbidden;
    std::uint32_t count; // primes in use: min(bound, 5999)
};

inline constexpr std::uint16_t kNoResidue = 0xFFFF;

// Prepares the sieve for twice_q = 2q and the first min(bound, 5999) primes.
void CandidateSieveSetup_rsa(CandidateSieve* sieve, const intbase32& twice_q, std::uint32_t bound);

// True when no prime of the sieve divides 2*R*q + 1. Valid for candidates
// of at least two limbs, where trial division never stops early.
bool CandidateSieveSurvives_rsa(const CandidateSieve& sieve, const intbase32& r);
