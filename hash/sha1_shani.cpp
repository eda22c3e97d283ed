// SHA-1 compression on the x86 SHA extensions, compiled for them by function
// attribute only; it runs only after a processor check.

#include "hash/sha1_engine.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <utility>

namespace certivane::hash_detail {

#define CV_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace {

// Four rounds: group g of the twenty, with the message words of groups
// g-4 .. g-1 in m[g % 4] .. m[(g + 3) % 4]. abcd_prev is the state before the
// previous group, whose A gives this group's E.
template <int G>
CV_SHA_TARGET inline void four_rounds(__m128i& abcd, __m128i& abcd_prev, __m128i* m) {
    __m128i& w = m[G & 3];
    w = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(w, m[(G + 1) & 3]), m[(G + 2) & 3]),
                           m[(G + 3) & 3]);
    const __m128i e = _mm_sha1nexte_epu32(abcd_prev, w);
    abcd_prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, G / 5);
}

template <int... G>
CV_SHA_TARGET inline void rounds_16_to_79(__m128i& abcd, __m128i& abcd_prev, __m128i* m,
                                          std::integer_sequence<int, G...>) {
    (four_rounds<G + 4>(abcd, abcd_prev, m), ...);
}

} // namespace

CV_SHA_TARGET void sha1_compress_shani(std::uint32_t* state, const std::uint8_t* blocks,
                                       std::size_t count, const std::uint32_t* /*k*/) {
    // Reverses all sixteen bytes: the first big-endian word lands in the top
    // lane, where the round instructions want it.
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);

    for (; count != 0; --count, blocks += 64) {
        const __m128i abcd_in = abcd;
        const auto* p = reinterpret_cast<const __m128i*>(blocks);
        __m128i m[4];
        for (int i = 0; i < 4; ++i) {
            m[i] = _mm_shuffle_epi8(_mm_loadu_si128(p + i), reverse);
        }
        __m128i abcd_prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e0, m[0]), 0);
        __m128i e = _mm_sha1nexte_epu32(abcd_prev, m[1]);
        abcd_prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
        e = _mm_sha1nexte_epu32(abcd_prev, m[2]);
        abcd_prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
        e = _mm_sha1nexte_epu32(abcd_prev, m[3]);
        abcd_prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
        rounds_16_to_79(abcd, abcd_prev, m, std::make_integer_sequence<int, 16>{});
        // E after the last round is the A of four rounds before, rotated.
        e0 = _mm_sha1nexte_epu32(abcd_prev, e0);
        abcd = _mm_add_epi32(abcd, abcd_in);
    }

    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

#undef CV_SHA_TARGET

} // namespace certivane::hash_detail

#endif
