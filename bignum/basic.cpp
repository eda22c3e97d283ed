// Thin entry points over the limb-generic templates.

#include "bignum/basic.h"

#include <utility>

#include "bignum/detail/basic_impl.h"
#include "bignum/detail/bytestring_impl.h"
#include "bignum/detail/shift_impl.h"

namespace detail = bignum::detail;

// Each wrapper hands a reference or copy to a bignum::detail template. The ones with a fixed
// status report 0 whatever the template does, so callers learn nothing from it.
std::int32_t Init_intbase32(intbase32* x, std::uint32_t n) {
    detail::init(*x, n);
    return 0;
}
std::int32_t Memsetzero_intbase32(intbase32* x) {
    detail::clear_from(*x, 0);
    return 0;
}
std::uint32_t Reallength_intbase32(intbase32 a) {
    return detail::real_length(a);
}
std::uint32_t Realnumberbits_intbase32(intbase32 a) {
    return detail::real_bits(a);
}
// The count depends only on length, not on the limb values: 64 limbs of 32 bits give 2048 even
// when the top limb is zero.
std::uint32_t Numberbits_intbase32(intbase32 a) {
    return a.length * detail::limb_bits<intbase32>;
}
std::uint8_t Testbit_intbase32(intbase32 a, std::uint32_t i) {
    return detail::test_bit(a, i);
}
std::int32_t Bittoone_intbase32(intbase32* x, std::uint32_t i) {
    detail::bit_to_one(*x, i);
    return 0;
}
std::int32_t Bittozero_intbase32(intbase32* x, std::uint32_t i) {
    detail::bit_to_zero(*x, i);
    return 0;
}
std::int32_t Copy_intbase32(intbase32 a, intbase32* out) {
    // Goes through copy_normalised rather than plain assignment; Copy_intbase8 further down is the
    // copy that assigns the struct directly.
    detail::copy_normalised(a, *out);
    return 0;
}
std::int32_t Recopynewlength_intbase32(intbase32* x, std::uint32_t n) {
    detail::recopy_new_length(*x, n);
    return 0;
}
std::int32_t Truncate_intbase32(intbase32* x, std::uint32_t n) {
    detail::truncate(*x, n);
    return 0;
}
// std::swap moves whole structs, so the cost follows the struct's size rather than the lengths of
// the two numbers.
std::int32_t Swap_intbase32(intbase32* x, intbase32* y) {
    std::swap(*x, *y);
    return 0;
}
std::int32_t Comparison_intbase32(intbase32 a, intbase32 b) {
    return detail::compare_mag(a, b);
}
std::uint8_t Equality_intbase32(intbase32 a, intbase32 b) {
    // Reuses the three-way comparison, so Equality and Comparison cannot disagree on which numbers
    // are equal.
    return detail::compare_mag(a, b) == 0;
}
std::uint8_t Equalzero_intbase32(intbase32 a) {
    return detail::is_zero(a);
}
std::uint8_t Equalone_intbase32(intbase32 a) {
    return detail::equal_one(a);
}
std::int32_t Add_intbase32(intbase32 a, intbase32 b, intbase32* out) {
    detail::add_mag(a, b, *out);
    return 0;
}
std::int32_t Subtraction_intbase32(intbase32 a, intbase32 b, intbase32* out) {
    detail::sub_mag(a, b, *out);
    return 0;
}
// The scalar is signed and twice the 32-bit limb width; the 16-bit twin takes a std::int32_t in
// the same proportion.
std::int32_t Sum_intbase32_int64(intbase32* x, std::int64_t v) {
    detail::sum_scalar(*x, v);
    return 0;
}
std::int32_t Increment_intbase32(intbase32* x) {
    detail::increment(*x);
    return 0;
}
std::int32_t PlusTwo_intbase32(intbase32* x) {
    detail::plus_two(*x);
    return 0;
}
// Minus1 and Decrement are the only status routines here that return the template's own code, so
// only their callers can see a negative value.
std::int32_t Minus1_intbase32(intbase32 a, intbase32* out) {
    return detail::minus1(a, *out);
}
std::int32_t Decrement_intbase32(intbase32* x) {
    return detail::decrement(*x);
}
std::int32_t AddwithNeg_intbase32(intbase32 a, intbase32 b, intbase32* out) {
    detail::add_signed(a, b, *out);
    return 0;
}
std::int32_t SubtractionwithNeg_intbase32(intbase32 a, intbase32 b, intbase32* out) {
    detail::sub_signed(a, b, *out);
    return 0;
}
// Rightshift routines go to the shift_up templates and Leftshift ones go to shift_down, matching
// the header's rule that Rightshift multiplies and Leftshift divides.
std::int32_t Rightshiftbase_intbase32(intbase32* x, std::uint32_t k) {
    detail::shift_up_limbs(*x, k);
    return 0;
}
std::int32_t Leftshiftbase_intbase32(intbase32* x, std::uint32_t k) {
    detail::shift_down_limbs(*x, k);
    return 0;
}
std::int32_t Rightshiftnbit_intbase32(intbase32* x, std::uint32_t n) {
    detail::shift_up_bits(*x, n);
    return 0;
}
std::int32_t Leftshiftnbit_intbase32(intbase32* x, std::uint32_t n) {
    detail::shift_down_bits(*x, n);
    return 0;
}
std::int32_t Rightshiftonebit_intbase32(intbase32* x) {
    detail::shift_up_one(*x);
    return 0;
}
std::int32_t Leftshiftonebit_intbase32(intbase32* x) {
    detail::shift_down_one(*x);
    return 0;
}
// Unlike the other Rightshift routines, this one goes to a downward template,
// shift_down_bits_within, and writes into a separate output instead of in place.
std::int32_t Rightshiftnbitwithoutextend_intbase32(intbase32 a, intbase32* out, std::uint32_t n) {
    detail::shift_down_bits_within(a, *out, n);
    return 0;
}
std::int32_t And_intbase32(intbase32 a, intbase32 b, intbase32* out) {
    // And, Or and Xor share one bitwise template; only the generic lambda differs, and it is
    // instantiated for the limb type of the arguments.
    detail::bitwise(a, b, *out, [](auto x, auto y) { return x & y; });
    return 0;
}
std::int32_t Or_intbase32(intbase32 a, intbase32 b, intbase32* out) {
    detail::bitwise(a, b, *out, [](auto x, auto y) { return x | y; });
    return 0;
}
std::int32_t Xor_intbase32(intbase32 a, intbase32 b, intbase32* out) {
    detail::bitwise(a, b, *out, [](auto x, auto y) { return x ^ y; });
    return 0;
}
std::int32_t Not_intbase32(intbase32 a, intbase32* out) {
    detail::bit_not(a, *out);
    return 0;
}
// Works in place on x, unlike Not, which fills a separate output.
std::int32_t Reversebits_intbase32(intbase32* x) {
    detail::reverse_bits(*x);
    return 0;
}
// Circularleftshift goes to rotate_up and Circularrightshift goes to rotate_down.
std::int32_t Circularleftshift_intbase32(intbase32 a, intbase32* out, std::uint32_t g) {
    detail::rotate_up(a, *out, g);
    return 0;
}
std::int32_t Circularrightshift_intbase32(intbase32 a, intbase32* out, std::uint32_t g) {
    detail::rotate_down(a, *out, g);
    return 0;
}
// The word-bounded forms map the other way: the left one goes to rotate_down_within and the right
// one to rotate_up_within. The 16-bit set repeats this, so any change must be made in both sets.
std::int32_t Circularleftshiftwordnbits_intbase32(intbase32 a, intbase32* out, std::uint32_t g,
                                                  std::uint32_t w) {
    detail::rotate_down_within(a, *out, g, w);
    return 0;
}
std::int32_t Circularrightshiftwordnbits_intbase32(intbase32 a, intbase32* out, std::uint32_t g,
                                                   std::uint32_t w) {
    detail::rotate_up_within(a, *out, g, w);
    return 0;
}

// The 16-bit set calls the same templates as the 32-bit one, and the templates take the limb width
// from the type, as limb_bits shows.
std::int32_t Init_intbase16(intbase16* x, std::uint32_t n) {
    detail::init(*x, n);
    return 0;
}
std::int32_t Memsetzero_intbase16(intbase16* x) {
    detail::clear_from(*x, 0);
    return 0;
}
std::uint32_t Reallength_intbase16(intbase16 a) {
    return detail::real_length(a);
}
std::uint32_t Realnumberbits_intbase16(intbase16 a) {
    return detail::real_bits(a);
}
std::uint32_t Numberbits_intbase16(intbase16 a) {
    // With 16-bit limbs the same length counts half as many bits: 64 limbs give 1024.
    return a.length * detail::limb_bits<intbase16>;
}
std::uint8_t Testbit_intbase16(intbase16 a, std::uint32_t i) {
    return detail::test_bit(a, i);
}
std::int32_t Bittoone_intbase16(intbase16* x, std::uint32_t i) {
    detail::bit_to_one(*x, i);
    return 0;
}
std::int32_t Bittozero_intbase16(intbase16* x, std::uint32_t i) {
    detail::bit_to_zero(*x, i);
    return 0;
}
std::int32_t Copy_intbase16(intbase16 a, intbase16* out) {
    detail::copy_normalised(a, *out);
    return 0;
}
std::int32_t Recopynewlength_intbase16(intbase16* x, std::uint32_t n) {
    detail::recopy_new_length(*x, n);
    return 0;
}
std::int32_t Truncate_intbase16(intbase16* x, std::uint32_t n) {
    detail::truncate(*x, n);
    return 0;
}
std::int32_t Swap_intbase16(intbase16* x, intbase16* y) {
    std::swap(*x, *y);
    return 0;
}
std::int32_t Comparison_intbase16(intbase16 a, intbase16 b) {
    return detail::compare_mag(a, b);
}
std::uint8_t Equality_intbase16(intbase16 a, intbase16 b) {
    return detail::compare_mag(a, b) == 0;
}
std::uint8_t Equalzero_intbase16(intbase16 a) {
    return detail::is_zero(a);
}
std::uint8_t Equalone_intbase16(intbase16 a) {
    return detail::equal_one(a);
}
std::int32_t Add_intbase16(intbase16 a, intbase16 b, intbase16* out) {
    detail::add_mag(a, b, *out);
    return 0;
}
std::int32_t Subtraction_intbase16(intbase16 a, intbase16 b, intbase16* out) {
    detail::sub_mag(a, b, *out);
    return 0;
}
// Here the scalar is std::int32_t, again twice the limb width.
std::int32_t Sum_intbase16_int32(intbase16* x, std::int32_t v) {
    detail::sum_scalar(*x, v);
    return 0;
}
std::int32_t Increment_intbase16(intbase16* x) {
    detail::increment(*x);
    return 0;
}
std::int32_t PlusTwo_intbase16(intbase16* x) {
    detail::plus_two(*x);
    return 0;
}
// As in the 32-bit set, only this routine and Decrement return the template's code.
std::int32_t Minus1_intbase16(intbase16 a, intbase16* out) {
    return detail::minus1(a, *out);
}
std::int32_t Decrement_intbase16(intbase16* x) {
    return detail::decrement(*x);
}
std::int32_t AddwithNeg_intbase16(intbase16 a, intbase16 b, intbase16* out) {
    detail::add_signed(a, b, *out);
    return 0;
}
std::int32_t SubtractionwithNeg_intbase16(intbase16 a, intbase16 b, intbase16* out) {
    detail::sub_signed(a, b, *out);
    return 0;
}
std::int32_t Rightshiftbase_intbase16(intbase16* x, std::uint32_t k) {
    detail::shift_up_limbs(*x, k);
    return 0;
}
std::int32_t Leftshiftbase_intbase16(intbase16* x, std::uint32_t k) {
    detail::shift_down_limbs(*x, k);
    return 0;
}
std::int32_t Rightshiftnbit_intbase16(intbase16* x, std::uint32_t n) {
    detail::shift_up_bits(*x, n);
    return 0;
}
std::int32_t Leftshiftnbit_intbase16(intbase16* x, std::uint32_t n) {
    detail::shift_down_bits(*x, n);
    return 0;
}
std::int32_t Rightshiftonebit_intbase16(intbase16* x) {
    detail::shift_up_one(*x);
    return 0;
}
std::int32_t Leftshiftonebit_intbase16(intbase16* x) {
    detail::shift_down_one(*x);
    return 0;
}
std::int32_t Rightshiftnbitwithoutextend_intbase16(intbase16 a, intbase16* out, std::uint32_t n) {
    detail::shift_down_bits_within(a, *out, n);
    return 0;
}
std::int32_t And_intbase16(intbase16 a, intbase16 b, intbase16* out) {
    detail::bitwise(a, b, *out, [](auto x, auto y) { return x & y; });
    return 0;
}
std::int32_t Or_intbase16(intbase16 a, intbase16 b, intbase16* out) {
    detail::bitwise(a, b, *out, [](auto x, auto y) { return x | y; });
    return 0;
}
std::int32_t Xor_intbase16(intbase16 a, intbase16 b, intbase16* out) {
    detail::bitwise(a, b, *out, [](auto x, auto y) { return x ^ y; });
    return 0;
}
std::int32_t Not_intbase16(intbase16 a, intbase16* out) {
    detail::bit_not(a, *out);
    return 0;
}
std::int32_t Reversebits_intbase16(intbase16* x) {
    detail::reverse_bits(*x);
    return 0;
}
std::int32_t Circularleftshift_intbase16(intbase16 a, intbase16* out, std::uint32_t g) {
    detail::rotate_up(a, *out, g);
    return 0;
}
std::int32_t Circularrightshift_intbase16(intbase16 a, intbase16* out, std::uint32_t g) {
    detail::rotate_down(a, *out, g);
    return 0;
}
// Same mapping as the 32-bit word-bounded rotations: left goes to rotate_down_within.
std::int32_t Circularleftshiftwordnbits_intbase16(intbase16 a, intbase16* out, std::uint32_t g,
                                                  std::uint32_t w) {
    detail::rotate_down_within(a, *out, g, w);
    return 0;
}
std::int32_t Circularrightshiftwordnbits_intbase16(intbase16 a, intbase16* out, std::uint32_t g,
                                                   std::uint32_t w) {
    detail::rotate_up_within(a, *out, g, w);
    return 0;
}

// Byte strings use their own templates, init8, truncate8 and xor8, rather than the limb-generic
// ones, and intbase8 has only these four entry points.
std::int32_t Init_intbase8(intbase8* x, std::uint32_t n) {
    detail::init8(*x, n);
    return 0;
}
// Plain struct assignment with no normalising step, unlike Copy_intbase32 and Copy_intbase16.
std::int32_t Copy_intbase8(intbase8 src, intbase8* dst) {
    *dst = src;
    return 0;
}
std::int32_t Truncate_intbase8(intbase8* x, std::uint32_t n) {
    detail::truncate8(*x, n);
    return 0;
}
// Goes to xor8 rather than the shared bitwise template; there is no And or Or for byte strings.
std::int32_t Xor_intbase8(intbase8 a, intbase8 b, intbase8* out) {
    detail::xor8(a, b, *out);
    return 0;
}
