#pragma once
// The 64-bit words every inner loop runs on, and the moves of record limbs
// into and out of them. Records of either limb width are packed into words
// (the host is little-endian, so that is a plain byte copy): a 64x64 product
// does the work of four 32x32 or sixteen 16x16 ones.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bignum/detail/limbs.h"

namespace bignum::detail {

static_assert(std::endian::native == std::endian::little,
              "limb packing assumes a little-endian host");

using word = std::uint64_t;
using dword = unsigned __int128;

// Words of a whole record (8704 bits for both limb widths): the largest
// operand of any word loop.
template <typename R>
inline constexpr std::size_t record_words = (R::capacity * sizeof(limb_of<R>) + 7) / 8;
inline constexpr std::size_t max_words = 136;
static_assert(record_words<intbase32> == max_words && record_words<intbase16> == max_words);

// Words needed for `limbs` limbs of R.
template <typename R> inline constexpr std::size_t words_for(std::size_t limbs) {
    return (limbs * sizeof(limb_of<R>) + 7) / 8;
}

// Limbs that nw words can fill.
template <typename R> inline std::size_t limbs_in(std::size_t nw) {
    return std::min(cap<R>, nw * 8 / sizeof(limb_of<R>));
}

// w[0, words) = the limbs of x below `limbs` and below x's stored length,
// zero above them.
template <typename R> inline void pack(const R& x, std::size_t limbs, word* w, std::size_t words) {
    const std::size_t n = std::min({limbs, used(x), limbs_in<R>(words)});
    std::memcpy(w, x.limb, n * sizeof(limb_of<R>));
    auto* rest = reinterpret_cast<unsigned char*>(w) + n * sizeof(limb_of<R>);
    std::memset(rest, 0, words * sizeof(word) - n * sizeof(limb_of<R>));
}

// |x| into words; returns their count, the top word non-zero.
template <typename R> inline std::size_t pack_value(const R& x, word* w) {
    const std::size_t n = real_length(x);
    const std::size_t nw = words_for<R>(n);
    pack(x, n, w, nw);
    return nw;
}

// Words [0, nw) into out's limbs; every limb above them is cleared. The
// length and flag are the caller's.
template <typename R> inline void unpack(const word* w, std::size_t nw, R& out) {
    const std::size_t bytes = std::min(nw * sizeof(word), sizeof(out.limb));
    auto* dst = reinterpret_cast<unsigned char*>(out.limb);
    std::memcpy(dst, w, bytes);
    std::memset(dst + bytes, 0, sizeof(out.limb) - bytes);
}

// out = the non-negative number in w[0, nw), with its real length.
template <typename R> inline void unpack_value(const word* w, std::size_t nw, R& out) {
    unpack(w, nw, out);
    normalise_within(out, limbs_in<R>(nw));
    out.negative = 0;
}

} // namespace bignum::detail
