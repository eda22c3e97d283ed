// SHA-512 compression with the message schedule in vector registers. The
// rounds are serial scalar work; the schedule for the next sixteen rounds is
// independent of them, so computing it with vector instructions in between
// lets the processor run both at once. There are two builds of one body,
// selected by function attribute only and used only after a processor
// check: AVX2 with BMI2 (rorx for the scalar rotations, three-operand vector
// forms), and AVX-512VL, whose vector rotations and three-way XOR take about
// half the instructions for a schedule step.

#include "hash/sha2_logic.h"
#include "hash/sha512_engine.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

namespace certivane::hash_detail {

#define CV_AVX2_TARGET __attribute__((target("avx2,bmi2")))
#define CV_AVX512_TARGET __attribute__((target("avx2,bmi2,avx512f,avx512vl")))

namespace {

CV_AVX2_TARGET inline __m128i ror64(__m128i x, int n) {
    return _mm_or_si128(_mm_srli_epi64(x, n), _mm_slli_epi64(x, 64 - n));
}

// Two schedule words W[t], W[t+1] from the window of the previous sixteen,
// held as pairs: w0 = (t-16, t-15), w1 = (t-14, t-13), w4 = (t-8, t-7),
// w5 = (t-6, t-5), w7 = (t-2, t-1). rotate8 is the byte shuffle that
// rotates each 64-bit lane right by 8.
CV_AVX2_TARGET inline __m128i next_pair_avx2(__m128i w0, __m128i w1, __m128i w4, __m128i w5,
                                             __m128i w7, __m128i rotate8) {
    const __m128i x15 = _mm_alignr_epi8(w1, w0, 8);
    const __m128i x7 = _mm_alignr_epi8(w5, w4, 8);
    const __m128i s0 = _mm_xor_si128(_mm_xor_si128(ror64(x15, 1), _mm_shuffle_epi8(x15, rotate8)),
                                     _mm_srli_epi64(x15, 7));
    const __m128i s1 =
        _mm_xor_si128(_mm_xor_si128(ror64(w7, 19), ror64(w7, 61)), _mm_srli_epi64(w7, 6));
    return _mm_add_epi64(_mm_add_epi64(w0, s0), _mm_add_epi64(x7, s1));
}

// The same step with native rotations; 0x96 is the three-way XOR.
CV_AVX512_TARGET inline __m128i next_pair_avx512(__m128i w0, __m128i w1, __m128i w4, __m128i w5,
                                                 __m128i w7, __m128i) {
    const __m128i x15 = _mm_alignr_epi8(w1, w0, 8);
    const __m128i x7 = _mm_alignr_epi8(w5, w4, 8);
    const __m128i s0 = _mm_ternarylogic_epi64(_mm_ror_epi64(x15, 1), _mm_ror_epi64(x15, 8),
                                              _mm_srli_epi64(x15, 7), 0x96);
    const __m128i s1 = _mm_ternarylogic_epi64(_mm_ror_epi64(w7, 19), _mm_ror_epi64(w7, 61),
                                              _mm_srli_epi64(w7, 6), 0x96);
    return _mm_add_epi64(_mm_add_epi64(w0, s0), _mm_add_epi64(x7, s1));
}

} // namespace

#define CV_VEC_FN sha512_compress_avx2
#define CV_VEC_TARGET CV_AVX2_TARGET
#define CV_NEXT_PAIR next_pair_avx2
#include "hash/sha512_vector_body.inc"
#undef CV_VEC_FN
#undef CV_VEC_TARGET
#undef CV_NEXT_PAIR

#define CV_VEC_FN sha512_compress_avx512
#define CV_VEC_TARGET CV_AVX512_TARGET
#define CV_NEXT_PAIR next_pair_avx512
#include "hash/sha512_vector_body.inc"
#undef CV_VEC_FN
#undef CV_VEC_TARGET
#undef CV_NEXT_PAIR

#undef CV_AVX2_TARGET
#undef CV_AVX512_TARGET

} // namespace certivane::hash_detail

#endif
