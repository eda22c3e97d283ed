// Entry points over the limb-generic exponentiation templates.

#include "bignum/expmod.h"

#include "bignum/detail/expmod_impl.h"
#include "bignum/detail/montgomery_impl.h"

namespace ma = bignum::detail::modarith;
using mac = ma::mac_default;
using ma::exp_kind;

// The records arrive by value, so out may point at an input, and the template writes only through
// *out. Its status code (0 or negative) is returned unchanged. The plain kind lets the operation
// sequence follow the exponent's value.
std::int32_t ExpMod_intbase32(intbase32 base, intbase32 exponent, intbase32 modulus,
                              intbase32* out) {
    return ma::expmod_dispatch<mac>(base, exponent, modulus, *out, exp_kind::plain);
}
// The uniform kind selects the sequence that the header promises is the same for every exponent of
// one stored length.
std::int32_t ExpModAlw_intbase32(intbase32 base, intbase32 exponent, intbase32 modulus,
                                 intbase32* out) {
    return ma::expmod_dispatch<mac>(base, exponent, modulus, *out, exp_kind::uniform);
}
// The Odd and Even entries bypass expmod_dispatch and call their template directly. expmod_even
// takes no multiply-accumulate parameter, unlike expmod_odd.
std::int32_t ExpModOdd_intbase32(intbase32 base, intbase32 exponent, intbase32 modulus,
                                 intbase32* out) {
    return ma::expmod_odd<mac>(base, exponent, modulus, *out, exp_kind::plain);
}
std::int32_t ExpModEven_intbase32(intbase32 base, intbase32 exponent, intbase32 modulus,
                                  intbase32* out) {
    return ma::expmod_even(base, exponent, modulus, *out, exp_kind::plain);
}
std::int32_t ExpModOddAlw_intbase32(intbase32 base, intbase32 exponent, intbase32 modulus,
                                    intbase32* out) {
    return ma::expmod_odd<mac>(base, exponent, modulus, *out, exp_kind::uniform);
}
std::int32_t ExpModEvenAlw_intbase32(intbase32 base, intbase32 exponent, intbase32 modulus,
                                     intbase32* out) {
    return ma::expmod_even(base, exponent, modulus, *out, exp_kind::uniform);
}
// n_prime is passed as 64 bits; per the header only its low 32 bits carry the inverse.
std::int32_t Montgomery_intbase32(intbase32 x, intbase32 y, intbase32 n, std::uint64_t n_prime,
                                  intbase32* out) {
    return ma::montgomery_product<mac>(x, y, n, n_prime, *out);
}
// mu is written through the pointer. The Barrett pair below expects this mu for the same n.
std::int32_t CalculmuBarrett_intbase32(intbase32 n, intbase32* mu) {
    return ma::barrett_mu(n, *mu);
}
std::int32_t BarrettReduction_intbase32(intbase32 x, intbase32 n, intbase32 mu, intbase32* out) {
    return ma::barrett_reduce(x, n, mu, *out);
}

// The 16-bit entries repeat the 32-bit ones over the same templates; only the record type and
// n_prime's width change.
std::int32_t ExpMod_intbase16(intbase16 base, intbase16 exponent, intbase16 modulus,
                              intbase16* out) {
    return ma::expmod_dispatch<mac>(base, exponent, modulus, *out, exp_kind::plain);
}
std::int32_t ExpModAlw_intbase16(intbase16 base, intbase16 exponent, intbase16 modulus,
                                 intbase16* out) {
    return ma::expmod_dispatch<mac>(base, exponent, modulus, *out, exp_kind::uniform);
}
std::int32_t ExpModOdd_intbase16(intbase16 base, intbase16 exponent, intbase16 modulus,
                                 intbase16* out) {
    return ma::expmod_odd<mac>(base, exponent, modulus, *out, exp_kind::plain);
}
std::int32_t ExpModEven_intbase16(intbase16 base, intbase16 exponent, intbase16 modulus,
                                  intbase16* out) {
    return ma::expmod_even(base, exponent, modulus, *out, exp_kind::plain);
}
std::int32_t ExpModOddAlw_intbase16(intbase16 base, intbase16 exponent, intbase16 modulus,
                                    intbase16* out) {
    return ma::expmod_odd<mac>(base, exponent, modulus, *out, exp_kind::uniform);
}
std::int32_t ExpModEvenAlw_intbase16(intbase16 base, intbase16 exponent, intbase16 modulus,
                                     intbase16* out) {
    return ma::expmod_even(base, exponent, modulus, *out, exp_kind::uniform);
}
// Here n_prime is 32 bits wide, of which the low 16 are used.
std::int32_t Montgomery_intbase16(intbase16 x, intbase16 y, intbase16 n, std::uint32_t n_prime,
                                  intbase16* out) {
    return ma::montgomery_product<mac>(x, y, n, n_prime, *out);
}
std::int32_t CalculmuBarrett_intbase16(intbase16 n, intbase16* mu) {
    return ma::barrett_mu(n, *mu);
}
std::int32_t BarrettReduction_intbase16(intbase16 x, intbase16 n, intbase16 mu, intbase16* out) {
    return ma::barrett_reduce(x, n, mu, *out);
}
