/*
 * Maps each arithmetic operation to the library function for one limb width, so that the gcd and
 * exponentiation templates can call base_ops<R>::compare, mult, divide and so on without naming a
 * width. Each member forwards its arguments unchanged and returns that function's status code;
 * outputs go through pointers. Only intbase32 and intbase16 get a specialization here.
 */
#pragma once
// The signed and dividing routines that the gcd and exponentiation templates
// build on, reached through one name per operation whatever the limb size.

#include <cstdint>

#include "bignum/basic.h"
#include "bignum/muldiv.h"
#include "bignum/types.h"

namespace bignum::detail::modarith {

// The primary template is declared but never defined, so using base_ops with any other record type
// fails to compile rather than picking a wrong routine.
template <typename R> struct base_ops;

template <> struct base_ops<intbase32> {
    using R = intbase32;
    static std::int32_t compare(const R& a, const R& b) { return Comparison_intbase32(a, b); }
    static std::int32_t add_signed(const R& a, const R& b, R* o) {
        return AddwithNeg_intbase32(a, b, o);
    }
    static std::int32_t sub_signed(const R& a, const R& b, R* o) {
        return SubtractionwithNeg_intbase32(a, b, o);
    }
    static std::int32_t mult(const R& a, const R& b, R* o) { return Mult_intbase32(a, b, o); }
    // Both the quotient and the remainder come back through pointers.
    static std::int32_t divide(const R& a, const R& b, R* q, R* r) {
        return Integerdivision_intbase32(a, b, q, r);
    }
    static std::int32_t modulo(const R& a, const R& m, R* o) {
        return ClassicalModulo_intbase32(a, m, o);
    }
    static std::int32_t mod_power2(const R& a, std::uint32_t k, R* o) {
        return ModuloPower2_intbase32(a, k, o);
    }
};

// Mirrors the 32-bit specialization name for name, so a template written against one compiles
// unchanged against the other.
template <> struct base_ops<intbase16> {
    using R = intbase16;
    static std::int32_t compare(const R& a, const R& b) { return Comparison_intbase16(a, b); }
    static std::int32_t add_signed(const R& a, const R& b, R* o) {
        return AddwithNeg_intbase16(a, b, o);
    }
    static std::int32_t sub_signed(const R& a, const R& b, R* o) {
        return SubtractionwithNeg_intbase16(a, b, o);
    }
    static std::int32_t mult(const R& a, const R& b, R* o) { return Mult_intbase16(a, b, o); }
    static std::int32_t divide(const R& a, const R& b, R* q, R* r) {
        return Integerdivision_intbase16(a, b, q, r);
    }
    static std::int32_t modulo(const R& a, const R& m, R* o) {
        return ClassicalModulo_intbase16(a, m, o);
    }
    static std::int32_t mod_power2(const R& a, std::uint32_t k, R* o) {
        return ModuloPower2_intbase16(a, k, o);
    }
};

} // namespace bignum::detail::modarith
