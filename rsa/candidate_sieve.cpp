/*
 * Filters candidate values R so that 2Rq + 1 is not divisible by any of the first few table
 * primes. Setup reduces 2q modulo each prime and stores, per prime, the one residue of R that
 * would make 2Rq + 1 divisible by it; Survives reduces R the same way and rejects it on any match.
 * Both reduce a multi-limb number once per group of primes whose product fits in 32 bits, then
 * split the remainder among the group's primes with a division-free modulus. Setup must fill a
 * sieve before Survives reads it, and both honour the sieve's count.
 */
#include "rsa/candidate_sieve.h"

#include <algorithm>

namespace {

__extension__ typedef unsigned __int128 u128;

// Consecutive table primes whose product fits in 32 bits: one pass over a
// number's limbs then serves every prime of the group.
struct PrimeGroup {
    // The primes are kSmallPrimes[first] up to kSmallPrimes[first + count - 1].
    std::uint32_t product;
    std::uint64_t reciprocal; // floor(2^64 / product)
    std::uint16_t first;
    std::uint16_t count;
};

struct GroupTable {
    std::array<PrimeGroup, kSmallPrimeCount> group{};
    std::uint32_t size = 0;
};

// Greedy: each group takes table primes in order until the next one would push the product past
// 2^32 - 1, then a new group starts.
constexpr GroupTable build_groups() {
    GroupTable t;
    std::uint32_t i = 0;
    while (i < kSmallPrimeCount) {
        std::uint64_t product = 1;
        const std::uint32_t first = i;
        while (i < kSmallPrimeCount && product * kSmallPrimes[i] <= 0xFFFFFFFFull)
            product *= kSmallPrimes[i++];
        PrimeGroup& g = t.group[t.size++];
        g.product = static_cast<std::uint32_t>(product);
        g.reciprocal = ~std::uint64_t{0} / product;
        g.first = static_cast<std::uint16_t>(first);
        g.count = static_cast<std::uint16_t>(i - first);
    }
    return t;
}

constexpr GroupTable kGroups = build_groups();

// Multipliers for an exact 32-bit remainder by a small prime without a
// division instruction: a mod p = ((M * a mod 2^64) * p) >> 64.
constexpr std::array<std::uint64_t, kSmallPrimeCount> build_fastmod() {
    std::array<std::uint64_t, kSmallPrimeCount> m{};
    for (std::size_t i = 0; i < kSmallPrimeCount; ++i)
        m[i] = ~std::uint64_t{0} / kSmallPrimes[i] + 1;
    return m;
}

constexpr std::array<std::uint64_t, kSmallPrimeCount> kFastmod = build_fastmod();

inline std::uint32_t fastmod(std::uint32_t a, std::size_t i) {
    const std::uint64_t low = kFastmod[i] * a;
    return static_cast<std::uint32_t>((static_cast<u128>(low) * kSmallPrimes[i]) >> 64);
}

// |a| mod the group's product, limbs taken from the top.
inline std::uint32_t group_mod(const std::uint32_t* limb, std::uint32_t len, const PrimeGroup& g) {
    std::uint64_t r = 0;
    for (std::uint32_t i = len; i-- > 0;) {
        const std::uint64_t x = (r << 32) | limb[i];
        const std::uint64_t q =
            static_cast<std::uint64_t>((static_cast<u128>(x) * g.reciprocal) >> 64);
        r = x - q * g.product;
        if (r >= g.product)
            r -= g.product;
    }
    return static_cast<std::uint32_t>(r);
}

// Clamped to capacity, then top zero limbs are dropped; zero gives 0, and group_mod then returns
// 0.
std::uint32_t real_length(const intbase32& a) {
    std::uint32_t len = std::min<std::uint32_t>(a.length, intbase32::capacity);
    while (len > 0 && a.limb[len - 1] == 0)
        --len;
    return len;
}

// x^-1 mod p for 0 < x < p, p prime.
std::uint32_t inverse_mod(std::uint32_t x, std::uint32_t p) {
    std::int64_t r0 = p, r1 = x, s0 = 0, s1 = 1;
    while (r1 != 0) {
        const std::int64_t q = r0 / r1;
        std::int64_t t = r0 - q * r1;
        r0 = r1;
        r1 = t;
        t = s0 - q * s1;
        s0 = s1;
        s1 = t;
    }
    s0 %= static_cast<std::int64_t>(p);
    if (s0 < 0)
        s0 += p;
    return static_cast<std::uint32_t>(s0);
}

} // namespace

// count is bound, capped at the table size. When p divides 2q, 2Rq + 1 is 1 mod p for every R, so
// kNoResidue is stored. For p = 7 and 2q = 3 (mod 7), the inverse is 5, so R = 2 is forbidden: 2 *
// 2 * 3 + 1 = 13... instead 3 * 2 + 1 = 7.
void CandidateSieveSetup_rsa(CandidateSieve* sieve, const intbase32& twice_q, std::uint32_t bound) {
    sieve->count = std::min<std::uint32_t>(bound, kSmallPrimeCount);
    const std::uint32_t len = real_length(twice_q);
    for (std::uint32_t gi = 0; gi < kGroups.size && kGroups.group[gi].first < sieve->count; ++gi) {
        const PrimeGroup& g = kGroups.group[gi];
        const std::uint32_t rg = group_mod(twice_q.limb, len, g);
        for (std::uint32_t i = g.first; i < g.first + g.count; ++i) {
            const std::uint32_t p = kSmallPrimes[i];
            const std::uint32_t t = fastmod(rg, i);
            // 2Rq + 1 = 0 (mod p)  <=>  R = -(2q)^-1 (mod p)
            sieve->forbidden[i] =
                t == 0 ? kNoResidue : static_cast<std::uint16_t>((p - inverse_mod(t, p)) % p);
        }
    }
}

// R is rejected as soon as its residue for any of the first count primes equals the forbidden one.
bool CandidateSieveSurvives_rsa(const CandidateSieve& sieve, const intbase32& r) {
    const std::uint32_t len = real_length(r);
    for (std::uint32_t gi = 0; gi < kGroups.size; ++gi) {
        const PrimeGroup& g = kGroups.group[gi];
        if (g.first >= sieve.count)
            break;
        const std::uint32_t rg = group_mod(r.limb, len, g);
        // The last group is cut at count, so primes beyond it are not tested even though setup may
        // have filled their entries.
        const std::uint32_t end = std::min<std::uint32_t>(g.first + g.count, sieve.count);
        for (std::uint32_t i = g.first; i < end; ++i)
            if (fastmod(rg, i) == sieve.forbidden[i])
                return false;
    }
    return true;
}
