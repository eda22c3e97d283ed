// SHA-256 compression on the x86 SHA extensions. Compiled for those
// instructions by function attribute only, so the rest of the program keeps
// the baseline instruction set; it runs only after a processor check.

#include "hash/sha256_engine.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace certivane::hash_detail {

#define CV_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace {

// Four rounds with message words m (already byte-swapped) and constants k.
CV_SHA_TARGET inline void four_rounds(__m128i& abef, __m128i& cdgh, __m128i m,
                                      const std::uint32_t* k) {
    __m128i wk = _mm_add_epi32(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(k)));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
    wk = _mm_shuffle_epi32(wk, 0x0E);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
}

// Next four schedule words from the previous sixteen (w0 oldest).
CV_SHA_TARGET inline __m128i next_words(__m128i w0, __m128i w1, __m128i w2, __m128i w3) {
    __m128i t = _mm_sha256msg1_epu32(w0, w1);
    t = _mm_add_epi32(t, _mm_alignr_epi8(w3, w2, 4));
    return _mm_sha256msg2_epu32(t, w3);
}

} // namespace

CV_SHA_TARGET void sha256_compress_shani(std::uint32_t* state, const std::uint8_t* blocks,
                                         std::size_t count, const std::uint32_t* k) {
    const __m128i byteswap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);

    // The round instructions want the state as ABEF and CDGH.
    __m128i abcd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i efgh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    abcd = _mm_shuffle_epi32(abcd, 0xB1);
    efgh = _mm_shuffle_epi32(efgh, 0x1B);
    __m128i abef = _mm_alignr_epi8(abcd, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, abcd, 0xF0);

    for (; count != 0; --count, blocks += 64) {
        const __m128i abef_in = abef;
        const __m128i cdgh_in = cdgh;
        const auto* p = reinterpret_cast<const __m128i*>(blocks);
        __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128(p + 0), byteswap);
        __m128i w1 = _mm_shuffle_epi8(_mm_loadu_si128(p + 1), byteswap);
        __m128i w2 = _mm_shuffle_epi8(_mm_loadu_si128(p + 2), byteswap);
        __m128i w3 = _mm_shuffle_epi8(_mm_loadu_si128(p + 3), byteswap);
        four_rounds(abef, cdgh, w0, k + 0);
        four_rounds(abef, cdgh, w1, k + 4);
        four_rounds(abef, cdgh, w2, k + 8);
        four_rounds(abef, cdgh, w3, k + 12);
        for (int j = 16; j < 64; j += 16) {
            w0 = next_words(w0, w1, w2, w3);
            four_rounds(abef, cdgh, w0, k + j);
            w1 = next_words(w1, w2, w3, w0);
            four_rounds(abef, cdgh, w1, k + j + 4);
            w2 = next_words(w2, w3, w0, w1);
            four_rounds(abef, cdgh, w2, k + j + 8);
            w3 = next_words(w3, w0, w1, w2);
            four_rounds(abef, cdgh, w3, k + j + 12);
        }
        abef = _mm_add_epi32(abef, abef_in);
        cdgh = _mm_add_epi32(cdgh, cdgh_in);
    }

    // Back to ABCD and EFGH.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    abcd = _mm_blend_epi16(feba, dchg, 0xF0);
    efgh = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), abcd);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), efgh);
}

#undef CV_SHA_TARGET

} // namespace certivane::hash_detail

#endif
