#pragma once
// The RSA private-key operation through the Chinese remainder theorem:
// x^d mod n computed as x^dP mod p and x^dQ mod q, recombined with
// qInv = q^-1 mod p. Constant time in p, q, dP, dQ and qInv (only their
// stored lengths and the primes' bit lengths steer branches and addresses);
// the base is blinded; the result is raised to the public exponent and
// compared with x before it is released, so that a fault in one half never
// gives out a value that would reveal a factor.

#include <cstdint>

#include "bignum/types.h"

struct crt_key_intbase32 {
    const intbase32* modulus;         // n = p q
    const intbase32* public_exponent; // e
    const intbase32* prime1;          // p
    const intbase32* prime2;          // q
    const intbase32* exponent1;       // dP = d mod (p - 1)
    const intbase32* exponent2;       // dQ = d mod (q - 1)
    const intbase32* coefficient;     // qInv = q^-1 mod p
};

// out = x^d mod n for x < n. blind holds 126 random bits (the top two of
// blind[1] are ignored), drawn afresh by the caller for every call: x is
// multiplied by r^e before the exponentiations and the result by r^-1 after
// them. 2^126 blinded bases are far beyond what an attacker could try, and
// an r that short has its inverse modulo n from one division instead of a
// gcd over n's size. 0; kBignumCrtCheckFailed (out zeroed);
// kBignumNoInverse for r < 2 or r sharing a factor with n;
// kBignumZeroModulus for a zero n.
std::int32_t ExpModCrt_intbase32(const intbase32& x, const crt_key_intbase32& key,
                                 const std::uint64_t blind[2], intbase32* out);
