/*
 * Screens candidate primes and builds random integers of an exact bit length. TrialDivision_rsa
 * rejects even numbers and numbers with a factor in the small-prime table, reducing multi-limb
 * numbers with limbs_mod. MillerRabin_rsa then runs randomized rounds whose witnesses come from
 * GenerateIntegerFixedLength_rsa. IsPseudoPrime_rsa chains the two and skips Miller-Rabin once
 * trial division returns 0 or an error code, while NbIterationsRabinMillerpq_rsa supplies round
 * counts for the supported key sizes.
 */
#include "rsa/primality.h"

#include <algorithm>
#include <cstdlib>

#include "bignum/basic.h"
#include "bignum/expmod.h"
#include "bignum/random.h"
#include "rsa/key_sizes.h"
#include "rsa/result_codes.h"
#include "rsa/small_primes.h"

namespace {

// |a| mod p over the stored limbs, most significant first.
std::uint32_t limbs_mod(const intbase32& a, std::uint32_t p) {
    // Horner's rule from the top limb down: r stays below p, so r shifted by 32 plus one limb fits
    // in 64 bits. Example: limbs {1, 1} (2^32 + 1) mod 3 gives r = 1, then (2^32 + 1) % 3 = 2.
    std::uint64_t r = 0;
    // Clamping to capacity stops a length above the array size from reading past the limbs.
    const std::uint32_t len = std::min<std::uint32_t>(a.length, intbase32::capacity);
    for (std::uint32_t i = len; i-- > 0;)
        r = ((r << 32) | a.limb[i]) % p;
    return static_cast<std::uint32_t>(r);
}

} // namespace

std::int32_t TrialDivision_rsa(const intbase32& number, std::uint32_t bound) {
    if (number.length == 0 || (number.limb[0] & 1u) == 0)
        return 0;
    // The bound is capped so the loop never indexes beyond the table.
    const std::uint32_t count = std::min<std::uint32_t>(bound, kSmallPrimeCount);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t p = kSmallPrimes[i];
        std::uint32_t rem;
        if (number.length < 2) {
            // Once a table prime reaches a one-limb number without dividing it, no smaller factor
            // exists and the number passes; a number equal to a table prime therefore passes
            // instead of being divided by itself.
            if (p >= number.limb[0])
                return 1;
            rem = number.limb[0] % p;
        } else {
            rem = limbs_mod(number, p);
        }
        if (rem == 0)
            return 0;
    }
    return 1;
}

std::int32_t MillerRabin_rsa(const intbase32& number, std::uint32_t rounds) {
    // The loops below need an odd number of at least 5; answer the rest here.
    if (Reallength_intbase32(number) <= 1 && number.limb[0] < 5)
        return (number.limb[0] == 2 || number.limb[0] == 3) ? 1 : 0;
    if ((number.limb[0] & 1u) == 0)
        return 0;

    intbase32 m;
    Init_intbase32(&m, number.length);
    std::int32_t rc = Minus1_intbase32(number, &m);
    if (rc != 0)
        return rc;
    // m = n - 1 is even because n is odd, so bit 0 is clear and the search starts at bit 1; s ends
    // as the count of trailing zero bits. Example n = 13: m = 1100b, bit 1 clear, bit 2 set, so s
    // = 2.
    std::uint32_t s = 1;
    while (!Testbit_intbase32(m, s))
        ++s;
    intbase32 r;
    Copy_intbase32(m, &r);
    Leftshiftnbit_intbase32(&r, s);

    const std::uint32_t e = static_cast<std::uint32_t>(Realnumberbits_intbase32(number));
    // With zero rounds, any odd number from 5 up is answered 1 after the decomposition.
    if (rounds == 0)
        return 1;

    intbase32 two;
    Init_intbase32(&two, 1);
    two.limb[0] = 2;

    intbase32 a;
    intbase32 y;
    for (std::uint32_t round = 0; round < rounds; ++round) {
        // Each witness has e - 1 bits with its top bit set and is redrawn while it reaches m or
        // equals 1, so it lies between 2^(e-2) and n - 2.
        Init_intbase32(&a, e / 32 + 1);
        do {
            rc = GenerateIntegerFixedLength_rsa(&a, e - 1);
            if (rc != 0)
                return rc;
        } while (Comparison_intbase32(a, m) >= 0 || Equalone_intbase32(a));
        a.length = static_cast<std::uint32_t>(Reallength_intbase32(a));

        Init_intbase32(&y, number.length);
        rc = ExpMod_intbase32(a, r, number, &y);
        if (rc != 0)
            return rc;
        // y = 1 at the first power means this witness gives no evidence against n.
        if (Equalone_intbase32(y))
            continue;
        // At most s - 1 squarings follow. Reaching n - 1 ends the round as a pass; reaching 1
        // first, or running out of squarings, proves n composite.
        for (std::uint32_t j = 1;; ++j) {
            if (Comparison_intbase32(y, m) == 0)
                break;
            if (j >= s)
                return 0;
            // Squaring is an ExpMod with exponent two, written back into y.
            rc = ExpMod_intbase32(y, two, number, &y);
            if (rc != 0)
                return rc;
            if (Equalone_intbase32(y))
                return 0;
        }
    }
    return 1;
}

// The error code is negative, so callers can tell it from a round count.
std::int32_t NbIterationsRabinMillerpq_rsa(std::uint32_t key_bits) {
    switch (key_bits) {
    case 1024:
    case 2048:
        return 5;
    case 3072:
    case 4096:
        return 4;
    default:
        return kRsaBadKeySize;
    }
}

std::int32_t IsPseudoPrime_rsa(const intbase32& number, std::uint32_t rounds, std::uint32_t size) {
    // A 0 (even or has a small factor) or a negative code is returned unchanged, so Miller-Rabin
    // only sees numbers that passed.
    const std::int32_t t = TrialDivision_rsa(number, TrialDivisionBound_rsa(size));
    if (t <= 0)
        return t;
    return MillerRabin_rsa(number, rounds);
}

std::int32_t GenerateIntegerFixedLength_rsa(intbase32* number, std::uint32_t bits) {
    // Example bits = 256: 8 limbs, 255 random bytes each giving one bit through its lowest bit,
    // and bit 255 forced on.
    const std::uint32_t limbs = (bits + 31) / 32;
    if (number->length < limbs)
        Recopynewlength_intbase32(number, limbs);
    const std::uint32_t count = bits - 1;
    // count is 0 when bits is 1, and the request is raised to 1 byte so malloc is never asked for
    // zero.
    auto* bytes = static_cast<std::uint8_t*>(std::malloc(count ? count : 1));
    if (bytes == nullptr)
        return kRsaNoMemory;
    // On a random-source failure the buffer is released and its code returned before any bit of
    // number is written.
    const std::int32_t rc = RandomBuffer(static_cast<std::int32_t>(count), bytes);
    if (rc != 0) {
        std::free(bytes);
        return rc;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t mask = 1u << (i % 32);
        if (bytes[i] & 1u)
            number->limb[i / 32] |= mask;
        else
            number->limb[i / 32] &= ~mask;
    }
    number->limb[(bits - 1) / 32] |= 1u << ((bits - 1) % 32);
    std::free(bytes);
    return 0;
}
