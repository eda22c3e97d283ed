/*
 * Produces primes certified by Pocklington's criterion through Maurer's recursive construction.
 * maurer_prime picks a relative size r and builds a smaller prime q recursively. It then draws R
 * uniformly from the range r_range gives, so that n = 2Rq + 1 has the wanted size, screens n with
 * a sieve or trial division, and accepts it when a random base a gives a^(n-1) = 1 and gcd(a^(2R)
 * - 1, n) = 1. At 20 bits or fewer, small_prime tests odd random numbers by trial division alone.
 * GenerationRandomProvablePrimepq_rsa uses the narrowed key range and redraws q until it lies far
 * enough from p.
 */
#include "rsa/provable_prime.h"

#include <cmath>

#include "bignum/basic.h"
#include "bignum/expmod.h"
#include "bignum/gcd.h"
#include "bignum/muldiv.h"
#include "bignum/random.h"
#include "rsa/candidate_sieve.h"
#include "rsa/key_sizes.h"
#include "rsa/primality.h"
#include "rsa/result_codes.h"

namespace {

// At or below this many bits the recursion stops and primes come from trial division.
constexpr std::uint32_t kSmallPrimeBits = 20;
constexpr std::uint32_t kFractionLimbs = 50; // R is drawn with a 1600-bit random fraction
// floor(sqrt(2) * 2^63) + 1: scaled by 2^(k-64) it bounds sqrt(2) * 2^(k-1) from above.
constexpr std::uint64_t kSqrt2Top = 0xB504F333F9DE6485ull;

// Resets x to a single limb holding v.
void set_small(intbase32* x, std::uint32_t v) {
    Init_intbase32(x, 1);
    x->limb[0] = v;
}

// Relative size of the certifying prime for a k-bit prime (k > 40).
std::int32_t draw_relative_size(std::uint32_t k, float* r) {
    // RandomInt's nonnegative values, at most 2^31 - 1, put exponent in [-1, -0.5), so r lies in
    // [0.5, about 0.707). A draw is kept only if k - k*r exceeds 20. For k = 41 that holds only
    // for r below about 0.512, while for k = 1024 every draw qualifies.
    const float kf = static_cast<float>(k);
    for (;;) {
        const std::int32_t v = RandomInt();
        if (v < 0)
            return v; // a failing random source would otherwise loop for ever
        const float exponent = static_cast<float>(v) * 0x1p-32f - 1.0f;
        *r = static_cast<float>(std::exp2(static_cast<double>(exponent)));
        if (kf - kf * *r > 20.0f)
            return 0;
    }
}

// The range [lo, lo + width - 1] of R for a k-bit prime certified by q.
// Plain Maurer: lo = width = floor(2^(k-1) / 2q) - 1. For a key's prime the
// range is narrowed so that n = 2Rq + 1 lies in [sqrt(2) * 2^(k-1), 2^k).
std::int32_t r_range(std::uint32_t k, const intbase32& twice_q, bool key_prime, intbase32* lo,
                     intbase32* width) {
    intbase32 top, quotient, remainder;
    // Plain range: R runs from lo to 2lo - 1, so 2Rq + 1 spans about 2^(k-1) to 2^k.
    if (!key_prime) {
        Init_intbase32(&top, k / 32 + 1);
        Bittoone_intbase32(&top, k - 1);
        Init_intbase32(&quotient, top.length);
        Init_intbase32(&remainder, twice_q.length);
        std::int32_t rc = Integerdivision_intbase32(top, twice_q, &quotient, &remainder);
        if (rc != 0)
            return rc;
        rc = Minus1_intbase32(quotient, lo);
        if (rc != 0)
            return rc;
        return Copy_intbase32(*lo, width);
    }

    // lo = ceil((L - 1) / 2q) with L = kSqrt2Top * 2^(k-64)
    Init_intbase32(&top, k / 32 + 1);
    // The 64-bit constant is loaded as two limbs, low word first.
    top.limb[0] = static_cast<std::uint32_t>(kSqrt2Top);
    top.limb[1] = static_cast<std::uint32_t>(kSqrt2Top >> 32);
    top.length = 2;
    Rightshiftnbit_intbase32(&top, k - 64);
    // Subtract one because n = 2Rq + 1 >= L is the same as R >= (L - 1) / 2q.
    Decrement_intbase32(&top);
    Init_intbase32(&quotient, top.length);
    Init_intbase32(&remainder, twice_q.length);
    std::int32_t rc = Integerdivision_intbase32(top, twice_q, &quotient, &remainder);
    if (rc != 0)
        return rc;
    // A nonzero remainder turns the floor quotient into the ceiling.
    if (!Equalzero_intbase32(remainder))
        Increment_intbase32(&quotient);
    Copy_intbase32(quotient, lo);

    // hi = floor((2^k - 2) / 2q); width = hi - lo + 1
    Init_intbase32(&top, k / 32 + 1);
    // The top is 2^k - 2 because n <= 2^k - 1 is the same as R <= (2^k - 2) / 2q.
    Bittoone_intbase32(&top, k);
    Decrement_intbase32(&top);
    Decrement_intbase32(&top);
    Init_intbase32(&quotient, top.length);
    Init_intbase32(&remainder, twice_q.length);
    rc = Integerdivision_intbase32(top, twice_q, &quotient, &remainder);
    if (rc != 0)
        return rc;
    SubtractionwithNeg_intbase32(quotient, *lo, width);
    // Adding one counts both ends: lo = 5 and hi = 9 give width 5.
    Increment_intbase32(width);
    return 0;
}

std::int32_t small_prime(std::uint32_t k, intbase32* prime) {
    // Below 2^20 any composite has a factor of at most 2^10, so a table reaching that far decides
    // primality outright; odd k-bit numbers are drawn until one passes, and a negative code ends
    // the search.
    for (;;) {
        std::int32_t rc = RandomBits_rsa(k, prime);
        if (rc != 0)
            return rc;
        const std::int32_t t = TrialDivision_rsa(*prime, 6000);
        if (t != 0)
            return t == 1 ? 0 : t;
    }
}

std::int32_t maurer_prime(std::uint32_t k, intbase32* prime, bool key_prime) {
    if (k <= kSmallPrimeBits)
        return small_prime(k, prime);

    // The trial-division and sieve bound grows as k squared over 10; for k = 512 it is 26214.
    const auto bound = static_cast<std::uint32_t>(static_cast<double>(k) * k / 10.0);

    float r = 0.5f;
    if (k > 40) {
        const std::int32_t rc = draw_relative_size(k, &r);
        if (rc != 0)
            return rc;
    }
    // Example k = 512, r = 0.6: kq = floor(307.2) + 1 = 308. For k <= 40, r stays 0.5, so k = 30
    // gives kq = 16.
    const std::uint32_t kq = static_cast<std::uint32_t>(static_cast<float>(k) * r) + 1;

    intbase32 q;
    Init_intbase32(&q, kq / 32 + 1);
    // q always uses the plain range; only the top call of a key prime narrows it.
    std::int32_t rc = maurer_prime(kq, &q, false);
    if (rc != 0)
        return rc;

    intbase32 twice_q;
    Add_intbase32(q, q, &twice_q);

    intbase32 lo, width;
    Init_intbase32(&lo, k / 32 + 1);
    Init_intbase32(&width, k / 32 + 1);
    rc = r_range(k, twice_q, key_prime, &lo, &width);
    if (rc != 0)
        return rc;

    // Candidates of two limbs or more are screened on R alone.
    const bool sieved = k >= 34;
    CandidateSieve sieve;
    if (sieved)
        CandidateSieveSetup_rsa(&sieve, twice_q, bound);

    intbase32 u, t, big_r, n, n_minus_1, a, y, twice_r, g;
    for (;;) {
        // u is a fresh 1600-bit random number; the product with width is scaled by
        // Leftshiftbase_intbase32 over kFractionLimbs limbs, the fraction that places R inside the
        // range.
        rc = Rand_intbase32(&u, kFractionLimbs);
        if (rc != 0)
            return rc;
        Mult_intbase32(u, width, &t);
        Leftshiftbase_intbase32(&t, kFractionLimbs);
        // The length is trimmed to the significant limbs before the addition.
        t.length = static_cast<std::uint32_t>(Reallength_intbase32(t));
        Add_intbase32(lo, t, &big_r);

        if (sieved && !CandidateSieveSurvives_rsa(sieve, big_r))
            continue;
        Mult_intbase32(big_r, twice_q, &n);
        Increment_intbase32(&n);
        // Candidates below the sieve size are trial-divided whole, with the same bound; a negative
        // code aborts.
        if (!sieved) {
            const std::int32_t td = TrialDivision_rsa(n, bound);
            if (td < 0)
                return td;
            if (td == 0)
                continue;
        }

        // The base must lie below n: a one-limb n reduces RandomInt modulo n, and a longer n gets
        // a base with one limb fewer.
        if (n.length == 1) {
            const std::int32_t v = RandomInt();
            if (v < 0)
                return v;
            set_small(&a, static_cast<std::uint32_t>(v) % n.limb[0]);
        } else {
            rc = Rand_intbase32(&a, n.length - 1);
            if (rc != 0)
                return rc;
        }

        rc = Minus1_intbase32(n, &n_minus_1);
        if (rc != 0)
            return rc;
        Init_intbase32(&y, n.length);
        rc = ExpMod_intbase32(a, n_minus_1, n, &y);
        if (rc != 0)
            return rc;
        // a^(n-1) other than 1 proves n composite, so a new R is drawn.
        if (!Equalone_intbase32(y))
            continue;

        Add_intbase32(big_r, big_r, &twice_r);
        rc = ExpMod_intbase32(a, twice_r, n, &y);
        if (rc != 0)
            return rc;
        // a^(2R) = 1 would make the gcd equal n, so the candidate is dropped without computing it.
        if (Equalone_intbase32(y))
            continue;

        rc = Minus1_intbase32(y, &y);
        if (rc != 0)
            return rc;
        Init_intbase32(&g, n.length);
        // q is prime and divides n - 1 = 2Rq, so these two conditions are Pocklington's; gcd 1
        // certifies n.
        rc = PGCD_intbase32(y, n, &g);
        if (rc != 0)
            return rc;
        if (Equalone_intbase32(g))
            return Copy_intbase32(n, prime);
    }
}

} // namespace

// Example bits = 20: one limb is drawn, bits 20..31 cleared, and bits 19 and 0 set, giving an odd
// number in [2^19, 2^20). The clearing loop runs only to the end of the top limb, which is the
// last limb drawn.
std::int32_t RandomBits_rsa(std::uint32_t bits, intbase32* number) {
    intbase32 drawn;
    const std::int32_t rc = Rand_intbase32(&drawn, bits / 32 + 1);
    if (rc != 0)
        return rc;
    Copy_intbase32(drawn, number);
    for (std::uint32_t i = bits; i <= (bits | 31u); ++i)
        Bittozero_intbase32(number, i);
    Bittoone_intbase32(number, bits - 1);
    Bittoone_intbase32(number, 0);
    return 0;
}

std::int32_t GenerationRandomProvablePrime_rsa(std::uint32_t bits, intbase32* prime) {
    return maurer_prime(bits, prime, false);
}

std::int32_t GenerationRandomProvablePrimepq_rsa(std::uint32_t key_bits, intbase32* p,
                                                 intbase32* q) {
    // distance_bit is half the key minus 100 for 1024 and 2048 bits and minus 112 for 3072 and
    // 4096; for 2048 it is 1024 - 100 = 924.
    std::uint32_t distance_bit;
    switch (key_bits) {
    case 1024:
        distance_bit = 412;
        break;
    case 2048:
        distance_bit = 924;
        break;
    case 3072:
        distance_bit = 1424;
        break;
    case 4096:
        distance_bit = 1936;
        break;
    default:
        return kRsaBadKeySize;
    }
    intbase32 distance;
    Init_intbase32(&distance, distance_bit / 32 + 1);
    Bittoone_intbase32(&distance, distance_bit);

    const std::uint32_t half = key_bits / 2;
    std::int32_t rc = maurer_prime(half, p, true);
    if (rc != 0)
        return rc;
    intbase32 d;
    // p is kept and only q is redrawn, each time by a full Maurer construction, until d compares
    // above 2^distance_bit.
    for (;;) {
        rc = maurer_prime(half, q, true);
        if (rc != 0)
            return rc;
        SubtractionwithNeg_intbase32(*p, *q, &d);
        if (Comparison_intbase32(d, distance) > 0)
            return 0;
    }
}
