#pragma once
// GMP as the oracle for the gcd and exponentiation tests: moves between
// records and mpz values, and random operands of chosen sizes.

#include "support/gmp.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "bignum/types.h"

namespace modarith_test {

using mpz = gmp_test::Mpz;
using gmp_test::hex;
using gmp_test::magnitude;

// A record holding |z| with the given stored length (at least z's limbs).
template <typename R> R record(mpz_srcptr z, std::size_t length = 0, bool negative = false) {
    R x;
    std::memset(&x, 0, sizeof x);
    std::size_t count = 0;
    mpz_export(x.limb, &count, -1, sizeof(x.limb[0]), 0, 0, z);
    if (mpz_sgn(z) == 0)
        count = 0;
    x.length = static_cast<std::uint32_t>(length > count ? length : count);
    x.negative = negative ? 1 : 0;
    return x;
}

template <typename R> R small(unsigned long v, std::size_t length = 0) {
    mpz z(v);
    return record<R>(z, length);
}

template <typename R> std::size_t real_length(const R& x) {
    std::size_t n = x.length;
    while (n > 0 && x.limb[n - 1] == 0)
        --n;
    return n;
}

// Limbs at and above the stored length are zero.
template <typename R> bool tail_clear(const R& x) {
    for (std::size_t i = x.length; i < R::capacity; ++i)
        if (x.limb[i] != 0)
            return false;
    return true;
}

struct random_source {
    gmp_randstate_t state;
    std::mt19937 gen;
    explicit random_source(unsigned long seed) : gen(static_cast<std::mt19937::result_type>(seed)) {
        gmp_randinit_default(state);
        gmp_randseed_ui(state, seed);
    }
    ~random_source() { gmp_randclear(state); }
    random_source(const random_source&) = delete;
    random_source& operator=(const random_source&) = delete;

    // A number of exactly `bits` bits (top bit set), with long runs of ones
    // and zeros that meet carries and borrows at limb edges.
    mpz bits(unsigned long bits) {
        mpz z;
        if (bits == 0)
            return z;
        mpz_rrandomb(z, state, bits);
        mpz_setbit(z, bits - 1);
        return z;
    }
    // Uniform below 2^bits.
    mpz below_power(unsigned long bits) {
        mpz z;
        mpz_urandomb(z, state, bits);
        return z;
    }
    mpz below(mpz_srcptr n) {
        mpz z;
        mpz_urandomm(z, state, n);
        return z;
    }
    unsigned pick(unsigned lo, unsigned hi) {
        return std::uniform_int_distribution<unsigned>(lo, hi)(gen);
    }
};

} // namespace modarith_test
