/*
 * Declares flat routines over intbase32, intbase16 and intbase8. In bignum/basic.cpp, each one
 * hands its arguments to a bignum::detail template. The 32-bit and 16-bit sets match name for
 * name; they differ only in limb type and in the scalar Sum takes, std::int64_t against
 * std::int32_t. intbase8 gets four routines, which use their own byte-string templates. Of the
 * routines returning a status, only Minus1 and Decrement pass on a code from their template; every
 * other one returns 0 whatever the template does.
 */
#pragma once
// Multi-precision integers: creation, inspection, comparison, addition,
// subtraction, shifts and bit operations, for 32-bit limbs and their 16-bit
// twins, and the byte-string routines of intbase8.
//
// Numbers that a routine only reads are taken by value, numbers it writes by
// pointer, so an output may be the same object as an input. Every routine
// returns 0 or a negative code, except the predicates (truth values),
// Comparison (1, 0, -1) and the counts.

#include <cstdint>

#include "bignum/types.h"

// Creation and inspection.
std::int32_t Init_intbase32(intbase32* x, std::uint32_t n);
std::int32_t Memsetzero_intbase32(intbase32* x);
std::uint32_t Reallength_intbase32(intbase32 a);
std::uint32_t Realnumberbits_intbase32(intbase32 a);
// This is length times the limb width, ignoring the limb values, so leading zero limbs count: 32
// limbs give 1024 bits here and 512 in the 16-bit twin.
std::uint32_t Numberbits_intbase32(intbase32 a);
std::uint8_t Testbit_intbase32(intbase32 a, std::uint32_t i);
std::int32_t Bittoone_intbase32(intbase32* x, std::uint32_t i);
std::int32_t Bittozero_intbase32(intbase32* x, std::uint32_t i);
std::int32_t Copy_intbase32(intbase32 a, intbase32* out);
std::int32_t Recopynewlength_intbase32(intbase32* x, std::uint32_t n);
std::int32_t Truncate_intbase32(intbase32* x, std::uint32_t n);
// Exchanges the whole structs through std::swap, limb storage and length together.
std::int32_t Swap_intbase32(intbase32* x, intbase32* y);

// Comparison.
std::int32_t Comparison_intbase32(intbase32 a, intbase32 b);
// Built on the same three-way comparison as Comparison, so it is true exactly when Comparison
// gives 0.
std::uint8_t Equality_intbase32(intbase32 a, intbase32 b);
std::uint8_t Equalzero_intbase32(intbase32 a);
std::uint8_t Equalone_intbase32(intbase32 a);

// Addition and subtraction.
std::int32_t Add_intbase32(intbase32 a, intbase32 b, intbase32* out);
std::int32_t Subtraction_intbase32(intbase32 a, intbase32 b, intbase32* out);
// This is the only addition taking a signed scalar; its 16-bit twin takes a std::int32_t instead.
std::int32_t Sum_intbase32_int64(intbase32* x, std::int64_t v);
std::int32_t Increment_intbase32(intbase32* x);
std::int32_t PlusTwo_intbase32(intbase32* x);
// Minus1 and Decrement forward their template's status, so in this group only these two can return
// a negative code; the others return 0.
std::int32_t Minus1_intbase32(intbase32 a, intbase32* out);
std::int32_t Decrement_intbase32(intbase32* x);
std::int32_t AddwithNeg_intbase32(intbase32 a, intbase32 b, intbase32* out);
std::int32_t SubtractionwithNeg_intbase32(intbase32 a, intbase32 b, intbase32* out);

// Shifts (Rightshift multiplies, Leftshift divides).
std::int32_t Rightshiftbase_intbase32(intbase32* x, std::uint32_t k);
// The base forms go to the limb-wise shift templates, and the nbit and onebit forms go to the
// bit-wise ones.
std::int32_t Leftshiftbase_intbase32(intbase32* x, std::uint32_t k);
std::int32_t Rightshiftnbit_intbase32(intbase32* x, std::uint32_t n);
std::int32_t Leftshiftnbit_intbase32(intbase32* x, std::uint32_t n);
std::int32_t Rightshiftonebit_intbase32(intbase32* x);
std::int32_t Leftshiftonebit_intbase32(intbase32* x);
// This is the only Rightshift whose input is taken by value, so the caller's a is unchanged and
// the result lands in out.
std::int32_t Rightshiftnbitwithoutextend_intbase32(intbase32 a, intbase32* out, std::uint32_t n);

// Bitwise operations and rotations.
std::int32_t And_intbase32(intbase32 a, intbase32 b, intbase32* out);
std::int32_t Or_intbase32(intbase32 a, intbase32 b, intbase32* out);
std::int32_t Xor_intbase32(intbase32 a, intbase32 b, intbase32* out);
// Not fills a separate out, while Reversebits changes x in place.
std::int32_t Not_intbase32(intbase32 a, intbase32* out);
std::int32_t Reversebits_intbase32(intbase32* x);
// The wordnbits forms take an extra w, which is passed along with g to the _within rotation
// templates.
std::int32_t Circularleftshift_intbase32(intbase32 a, intbase32* out, std::uint32_t g);
std::int32_t Circularrightshift_intbase32(intbase32 a, intbase32* out, std::uint32_t g);
std::int32_t Circularleftshiftwordnbits_intbase32(intbase32 a, intbase32* out, std::uint32_t g,
                                                  std::uint32_t w);
std::int32_t Circularrightshiftwordnbits_intbase32(intbase32 a, intbase32* out, std::uint32_t g,
                                                   std::uint32_t w);

// Byte strings.
std::int32_t Init_intbase8(intbase8* x, std::uint32_t n);
// The only Copy that assigns the struct directly instead of going through a normalising template.
std::int32_t Copy_intbase8(intbase8 src, intbase8* dst);
std::int32_t Truncate_intbase8(intbase8* x, std::uint32_t n);
// The only bitwise operation offered for byte strings.
std::int32_t Xor_intbase8(intbase8 a, intbase8 b, intbase8* out);

// The 16-bit twins.
std::int32_t Init_intbase16(intbase16* x, std::uint32_t n);
// Each routine below forwards to the same template as its 32-bit namesake, so a change to one
// set's behaviour lands in both.
std::int32_t Memsetzero_intbase16(intbase16* x);
std::uint32_t Reallength_intbase16(intbase16 a);
std::uint32_t Realnumberbits_intbase16(intbase16 a);
std::uint32_t Numberbits_intbase16(intbase16 a);
std::uint8_t Testbit_intbase16(intbase16 a, std::uint32_t i);
std::int32_t Bittoone_intbase16(intbase16* x, std::uint32_t i);
std::int32_t Bittozero_intbase16(intbase16* x, std::uint32_t i);
std::int32_t Copy_intbase16(intbase16 a, intbase16* out);
std::int32_t Recopynewlength_intbase16(intbase16* x, std::uint32_t n);
std::int32_t Truncate_intbase16(intbase16* x, std::uint32_t n);
std::int32_t Swap_intbase16(intbase16* x, intbase16* y);
std::int32_t Comparison_intbase16(intbase16 a, intbase16 b);
std::uint8_t Equality_intbase16(intbase16 a, intbase16 b);
std::uint8_t Equalzero_intbase16(intbase16 a);
std::uint8_t Equalone_intbase16(intbase16 a);
std::int32_t Add_intbase16(intbase16 a, intbase16 b, intbase16* out);
std::int32_t Subtraction_intbase16(intbase16 a, intbase16 b, intbase16* out);
// The scalar narrows to std::int32_t along with the limb.
std::int32_t Sum_intbase16_int32(intbase16* x, std::int32_t v);
std::int32_t Increment_intbase16(intbase16* x);
std::int32_t PlusTwo_intbase16(intbase16* x);
std::int32_t Minus1_intbase16(intbase16 a, intbase16* out);
std::int32_t Decrement_intbase16(intbase16* x);
std::int32_t AddwithNeg_intbase16(intbase16 a, intbase16 b, intbase16* out);
std::int32_t SubtractionwithNeg_intbase16(intbase16 a, intbase16 b, intbase16* out);
std::int32_t Rightshiftbase_intbase16(intbase16* x, std::uint32_t k);
std::int32_t Leftshiftbase_intbase16(intbase16* x, std::uint32_t k);
std::int32_t Rightshiftnbit_intbase16(intbase16* x, std::uint32_t n);
std::int32_t Leftshiftnbit_intbase16(intbase16* x, std::uint32_t n);
std::int32_t Rightshiftonebit_intbase16(intbase16* x);
std::int32_t Leftshiftonebit_intbase16(intbase16* x);
std::int32_t Rightshiftnbitwithoutextend_intbase16(intbase16 a, intbase16* out, std::uint32_t n);
std::int32_t And_intbase16(intbase16 a, intbase16 b, intbase16* out);
std::int32_t Or_intbase16(intbase16 a, intbase16 b, intbase16* out);
std::int32_t Xor_intbase16(intbase16 a, intbase16 b, intbase16* out);
std::int32_t Not_intbase16(intbase16 a, intbase16* out);
std::int32_t Reversebits_intbase16(intbase16* x);
std::int32_t Circularleftshift_intbase16(intbase16 a, intbase16* out, std::uint32_t g);
std::int32_t Circularrightshift_intbase16(intbase16 a, intbase16* out, std::uint32_t g);
std::int32_t Circularleftshiftwordnbits_intbase16(intbase16 a, intbase16* out, std::uint32_t g,
                                                  std::uint32_t w);
std::int32_t Circularrightshiftwordnbits_intbase16(intbase16 a, intbase16* out, std::uint32_t g,
                                                   std::uint32_t w);
