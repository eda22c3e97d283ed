/*
 * Gives each record type one name, api<R>, that points at its own gcd, extended Euclid, modular
 * inverse, exponentiation, Montgomery and Barrett routines. Typed tests can then call A::gcd or
 * A::inverse and run once per limb size. Each specialisation also records limb_bits and an
 * nprime_t integer type.
 */
#pragma once
// The gcd and exponentiation routines of each limb size under one name, so
// that every test runs on both twins.

#include <cstdint>

#include "bignum/expmod.h"
#include "bignum/gcd.h"
#include "bignum/types.h"

namespace modarith_test {

// Only declared here, so using api with a record type that is not specialised below fails to
// compile.
template <typename R> struct api;

// Pastes R onto each routine's prefix: with intbase32, PGCD_##R becomes PGCD_intbase32. limb_bits
// is the byte size of R::limb_type times 8.
#define MODARITH_API(R, NPRIME)                                                                    \
    template <> struct api<R> {                                                                    \
        using nprime_t = NPRIME;                                                                   \
        static constexpr unsigned limb_bits = sizeof(R::limb_type) * 8;                            \
        static constexpr auto exp_mod = ExpMod_##R;                                                \
        static constexpr auto exp_mod_alw = ExpModAlw_##R;                                         \
        static constexpr auto exp_mod_odd = ExpModOdd_##R;                                         \
        static constexpr auto exp_mod_even = ExpModEven_##R;                                       \
        static constexpr auto exp_mod_odd_alw = ExpModOddAlw_##R;                                  \
        static constexpr auto exp_mod_even_alw = ExpModEvenAlw_##R;                                \
        static constexpr auto montgomery = Montgomery_##R;                                         \
        static constexpr auto mu = CalculmuBarrett_##R;                                            \
        static constexpr auto barrett = BarrettReduction_##R;                                      \
        static constexpr auto gcd = PGCD_##R;                                                      \
        static constexpr auto euclid = EuclideEtendu_##R;                                          \
        static constexpr auto inverse = InverseModulo_##R;                                         \
    };
// The second argument becomes nprime_t: uint64_t for intbase32, uint32_t for intbase16.
MODARITH_API(intbase32, std::uint64_t)
MODARITH_API(intbase16, std::uint32_t)
#undef MODARITH_API

} // namespace modarith_test
