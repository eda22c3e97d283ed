// Entry points over the limb-generic gcd templates.

#include "bignum/gcd.h"

#include "bignum/detail/gcd_impl.h"

namespace ma = bignum::detail::modarith;

// Inputs are copied in by value, so out may alias a or b. The template's status code is returned
// as is.
std::int32_t PGCD_intbase32(intbase32 a, intbase32 b, intbase32* out) {
    return ma::pgcd(a, b, *out);
}
// The three outputs are written through g, s and t, any of which may be an input.
std::int32_t EuclideEtendu_intbase32(intbase32 a, intbase32 b, intbase32* g, intbase32* s,
                                     intbase32* t) {
    return ma::euclid_extended(a, b, *g, *s, *t);
}
std::int32_t InverseModulo_intbase32(intbase32 a, intbase32 m, intbase32* out) {
    return ma::inverse_modulo(a, m, *out);
}

std::int32_t PGCD_intbase16(intbase16 a, intbase16 b, intbase16* out) {
    return ma::pgcd(a, b, *out);
}
std::int32_t EuclideEtendu_intbase16(intbase16 a, intbase16 b, intbase16* g, intbase16* s,
                                     intbase16* t) {
    return ma::euclid_extended(a, b, *g, *s, *t);
}
std::int32_t InverseModulo_intbase16(intbase16 a, intbase16 m, intbase16* out) {
    return ma::inverse_modulo(a, m, *out);
}

// The scalar inverse stores the template's result directly, and no error code is produced on this
// path.
std::int32_t InverseModulo_int32(std::uint32_t a, std::uint32_t m, std::int32_t* out) {
    *out = ma::inverse_scalar<std::uint32_t, std::int32_t>(a, m);
    // Always 0, whatever a and m are.
    return 0;
}
std::int32_t InverseModulo_int64(std::uint64_t a, std::uint64_t m, std::int64_t* out) {
    *out = ma::inverse_scalar<std::uint64_t, std::int64_t>(a, m);
    return 0;
}
std::int32_t EuclideEtendu_int32(std::uint32_t a, std::uint32_t b, std::uint32_t* g,
                                 std::int32_t* x, std::int32_t* y) {
    // euclid_scalar writes g, x and y itself, and this wrapper has no failure return.
    ma::euclid_scalar(a, b, g, x, y);
    return 0;
}
std::int32_t EuclideEtendu_int64(std::uint64_t a, std::uint64_t b, std::uint64_t* g,
                                 std::int64_t* x, std::int64_t* y) {
    ma::euclid_scalar(a, b, g, x, y);
    return 0;
}
