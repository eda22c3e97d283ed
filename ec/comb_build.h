#pragma once
// How the comb's generator tables (comb.h) are made: window i holds
// j * 2^(7i) * G for j = 1..64, in affine coordinates. The build runs this
// once (ec/gen/comb_tables.cpp) and compiles the result into the program; a
// test makes them again here and compares.

#include "ec/comb.h"

namespace ec::detail {

template <typename C> void build_comb_table(typename Comb<C>::Table* tab) {
    using K = typename Comb<C>::K;
    using Point = typename K::Point;
    using Fe = typename K::Fe;
    constexpr std::size_t entries = Comb<C>::entries;
    Point base = K::from_affine(K::generator());
    Point row[entries];
    Fe prefix[entries];
    for (std::size_t i = 0; i < Comb<C>::windows; ++i) {
        row[0] = base;
        for (std::size_t j = 1; j < entries; ++j) {
            K::add(row[j], row[j - 1], base);
        }
        // Next window's base: 128 * base = 2 * (64 * base).
        K::dbl(base, row[entries - 1]);
        // All 64 to affine with one inversion (none is infinity: the order
        // is prime and every multiple is below it times 2^7).
        prefix[0] = row[0].z;
        for (std::size_t j = 1; j < entries; ++j) {
            K::F::mul(prefix[j], prefix[j - 1], row[j].z);
        }
        Fe inv;
        K::F::inv(inv, prefix[entries - 1]);
        for (std::size_t j = entries; j-- > 0;) {
            Fe zi;
            if (j == 0) {
                zi = inv;
            } else {
                K::F::mul(zi, inv, prefix[j - 1]);
                K::F::mul(inv, inv, row[j].z);
            }
            K::F::mul(tab->t[i][j].x, row[j].x, zi);
            K::F::mul(tab->t[i][j].y, row[j].y, zi);
        }
    }
}

} // namespace ec::detail
