#pragma once
// Multiples of the generator from precomputed affine tables, and of any
// point by signed sliding windows.
//
// Tables: for window i (7 bits each) the 64 points j * 2^(7i) * G, j = 1..64,
// compiled into the program (comb_build.h). A scalar is recoded into signed digits in
// [-64, 64] (Booth), so k*G is a sum of one table point (or its negative)
// per window: 37 additions for P-256, 55 for P-384, and no doubling at all.

#include "ec/point.h"

#include <cstddef>
#include <cstdint>

namespace ec::detail {

template <typename C> struct Comb {
    using K = CurveOps<C>;
    using Fe = typename K::Fe;
    using Point = typename K::Point;
    using Affine = typename K::Affine;
    static constexpr std::size_t N = C::N;
    static constexpr std::size_t width = 7;
    static constexpr std::size_t windows = C::order_bits / width + 1;
    static constexpr std::size_t entries = 64;

    struct Table {
        Affine t[windows][entries];
    };

    // Compiled in (comb_build.h makes them at build time).
    static const Table& table();

    // r = k*G for k < 2^order_bits, in constant time: every table entry of
    // every window is read, the digit's sign and zero are applied by masks.
    static void mul_base(Point& r, const Limbs<N>& k);

    // For the verifier, whose scalars and points are public: only the
    // needed entries are read, and the result is in Jacobian coordinates
    // (see CurveOps::jdbl), as are q and r of mul_public.
    static void mul_base_public(Point& r, const Limbs<N>& k);

    // r = k*q for a public k and point q (width-5 signed windows).
    static void mul_public(Point& r, const Limbs<N>& k, const Point& q);
};

// Constant-time table read: out = entry number `index` (1..count) of the
// `count` entries of `words` words each at table, or zeros for index 0.
// Every entry is read whatever the index. The AVX2 form does the same in
// 256-bit registers; select_entry picks it when the processor has AVX2.
void select_entry_portable(std::uint64_t* out, const std::uint64_t* table, std::size_t count,
                           std::size_t words, std::uint64_t index);
#if defined(__x86_64__)
void select_entry_avx2(std::uint64_t* out, const std::uint64_t* table, std::size_t count,
                       std::size_t words, std::uint64_t index);
#endif
void select_entry(std::uint64_t* out, const std::uint64_t* table, std::size_t count,
                  std::size_t words, std::uint64_t index);

extern template struct Comb<P256>;
extern template struct Comb<P384>;

} // namespace ec::detail
