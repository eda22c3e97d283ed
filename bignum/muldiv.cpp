// Thin entry points over the limb-generic multiplication and division.

#include "bignum/muldiv.h"

#include "bignum/detail/muldiv_impl.h"

namespace detail = bignum::detail;

// Any outcome of detail::multiply is discarded and the wrapper always returns 0. Keeping the
// header's capacity rule on the operands' lengths is therefore the caller's job.
std::int32_t Mult_intbase32(intbase32 a, intbase32 b, intbase32* out) {
    detail::multiply(a, b, *out);
    return 0;
}
std::int32_t LittleMult_intbase32(intbase32 a, std::uint32_t m, intbase32* out) {
    detail::multiply_limb(a, m, *out);
    return 0;
}
std::int32_t Karatsuba_intbase32(intbase32 a, intbase32 b, intbase32* out) {
    // Differs from Mult_intbase32 only in passing true as the last argument of detail::multiply.
    detail::multiply(a, b, *out, true);
    return 0;
}
std::int32_t Integerdivision_intbase32(intbase32 a, intbase32 b, intbase32* quotient,
                                       intbase32* remainder) {
    // The division's own code is passed through unchanged, for example -7 for a zero divisor.
    return detail::divide(a, b, quotient, remainder);
}
std::int32_t ClassicalModulo_intbase32(intbase32 a, intbase32 m, intbase32* out) {
    return detail::classical_modulo(a, m, *out);
}
std::uint32_t QuotientwithUpperBound_int32(std::uint32_t a, std::uint32_t b) {
    // A zero divisor gives 0 rather than a code, because the return value is the quotient itself.
    if (b == 0)
        return 0;
    // Adds 1 when the division leaves a remainder. For example, a=7, b=2 gives 3+1=4, and a=8, b=2
    // gives 4. Neither step can overflow for any 32-bit a.
    return a / b + (a % b != 0 ? 1u : 0u);
}
std::int32_t QuotientwithUpperBound_intbase32(intbase32 a, intbase32 b, intbase32* out) {
    return detail::quotient_rounded_up(a, b, *out);
}
std::int32_t ModuloPower2_intbase32(intbase32 a, std::uint32_t k, intbase32* out) {
    // Returns 0 whatever modulo_power2 does; the header says out keeps its sign flag.
    detail::modulo_power2(a, k, *out);
    return 0;
}
std::int32_t ModuloLittleMod_intbase32(intbase32 a, std::uint32_t m, std::uint32_t* r) {
    return detail::modulo_limb(a, m, *r);
}
std::int32_t AddMod_intbase32(intbase32 a, intbase32 b, intbase32* out, std::uint32_t n) {
    // The wrapper always returns 0. The header gives the result length n, so n also fixes the
    // modulus 2^(32n).
    detail::add_modulo_limbs(a, b, *out, n);
    return 0;
}
// The detail check's result is returned narrowed to a byte, as a true-or-false value.
std::uint8_t TestLength(intbase32 a) {
    return detail::length_covers(a);
}

// The 16-bit wrappers mirror the 32-bit ones one for one over the same limb-generic detail
// routines. There is no scalar ceiling-quotient twin.
std::int32_t Mult_intbase16(intbase16 a, intbase16 b, intbase16* out) {
    detail::multiply(a, b, *out);
    return 0;
}
std::int32_t LittleMult_intbase16(intbase16 a, std::uint16_t m, intbase16* out) {
    detail::multiply_limb(a, m, *out);
    return 0;
}
std::int32_t Karatsuba_intbase16(intbase16 a, intbase16 b, intbase16* out) {
    detail::multiply(a, b, *out, true);
    return 0;
}
std::int32_t Integerdivision_intbase16(intbase16 a, intbase16 b, intbase16* quotient,
                                       intbase16* remainder) {
    return detail::divide(a, b, quotient, remainder);
}
std::int32_t ClassicalModulo_intbase16(intbase16 a, intbase16 m, intbase16* out) {
    return detail::classical_modulo(a, m, *out);
}
std::int32_t QuotientwithUpperBound_intbase16(intbase16 a, intbase16 b, intbase16* out) {
    return detail::quotient_rounded_up(a, b, *out);
}
std::int32_t ModuloPower2_intbase16(intbase16 a, std::uint32_t k, intbase16* out) {
    detail::modulo_power2(a, k, *out);
    return 0;
}
std::int32_t ModuloLittleMod_intbase16(intbase16 a, std::uint16_t m, std::uint16_t* r) {
    return detail::modulo_limb(a, m, *r);
}
std::int32_t AddMod_intbase16(intbase16 a, intbase16 b, intbase16* out, std::uint32_t n) {
    detail::add_modulo_limbs(a, b, *out, n);
    return 0;
}
