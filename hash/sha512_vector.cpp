// SHA-512 compression with the message schedule in vector registers. The
// rounds are serial scalar work; the schedule for the next sixteen rounds is
// independent of them, so computing it with vector instructions in between
// lets the processor run both at once. Compiled for AVX2 and BMI2 by
// function attribute only (rorx for the scalar rotations, three-operand
// vector forms) and used only after a processor check.

#include "hash/sha2_logic.h"
#include "hash/sha512_engine.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

namespace certivane::hash_detail {

#define CV_VEC_TARGET __attribute__((target("avx2,bmi2")))

namespace {

CV_VEC_TARGET inline __m128i ror64(__m128i x, int n) {
    return _mm_or_si128(_mm_srli_epi64(x, n), _mm_slli_epi64(x, 64 - n));
}

// Two schedule words W[t], W[t+1] from the window of the previous sixteen,
// held as pairs: w0 = (t-16, t-15), w1 = (t-14, t-13), w4 = (t-8, t-7),
// w5 = (t-6, t-5), w7 = (t-2, t-1).
CV_VEC_TARGET inline __m128i next_pair(__m128i w0, __m128i w1, __m128i w4, __m128i w5, __m128i w7,
                                       __m128i rotate8) {
    const __m128i x15 = _mm_alignr_epi8(w1, w0, 8);
    const __m128i x7 = _mm_alignr_epi8(w5, w4, 8);
    const __m128i s0 = _mm_xor_si128(_mm_xor_si128(ror64(x15, 1), _mm_shuffle_epi8(x15, rotate8)),
                                     _mm_srli_epi64(x15, 7));
    const __m128i s1 =
        _mm_xor_si128(_mm_xor_si128(ror64(w7, 19), ror64(w7, 61)), _mm_srli_epi64(w7, 6));
    return _mm_add_epi64(_mm_add_epi64(w0, s0), _mm_add_epi64(x7, s1));
}

} // namespace

// `ab` enters as b ^ c of this round and leaves as a ^ b (b ^ c of the next).
#define CV_ROUND(a, b, c, d, e, f, g, h, t)                                                                \
    do {                                                                                                   \
        const std::uint64_t t1 = (h) + wk[(t)] + ((((f) ^ (g)) & (e)) ^ (g)) + bigsigma1_sha512(e);        \
        const std::uint64_t a_xor_b = (a) ^ (b);                                                           \
        const std::uint64_t maj = (a_xor_b & ab) ^ (b);                                                    \
        ab = a_xor_b;                                                                                      \
        (d) += t1;                                                                                         \
        (h) = t1 + bigsigma0_sha512(a) + maj;                                                              \
    } while (0)

// Schedule pair p (0..7) of the group that starts at round t0: words
// t0 + 2p and t0 + 2p + 1, replacing the oldest pair of the window.
#define CV_SCHEDULE(t0, p)                                                                                 \
    do {                                                                                                   \
        w[(p)] = next_pair(w[(p)], w[((p) + 1) & 7], w[((p) + 4) & 7], w[((p) + 5) & 7], w[((p) + 7) & 7], \
                           rotate8);                                                                       \
        _mm_store_si128(reinterpret_cast<__m128i*>(wk + (t0) + 2 * (p)),                                  \
                        _mm_add_epi64(w[(p)], _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + (t0) + 2 * (p))))); \
    } while (0)

// Sixteen rounds from t0; while they run, the schedule for the sixteen after
// them (from t0 + 16) is computed when `more` is set.
#define CV_ROUNDS16(t0, more)                                                                              \
    do {                                                                                                   \
        CV_ROUND(a, b, c, d, e, f, g, h, (t0) + 0);                                                        \
        CV_ROUND(h, a, b, c, d, e, f, g, (t0) + 1);                                                        \
        if (more) CV_SCHEDULE((t0) + 16, 0);                                                               \
        CV_ROUND(g, h, a, b, c, d, e, f, (t0) + 2);                                                        \
        CV_ROUND(f, g, h, a, b, c, d, e, (t0) + 3);                                                        \
        if (more) CV_SCHEDULE((t0) + 16, 1);                                                               \
        CV_ROUND(e, f, g, h, a, b, c, d, (t0) + 4);                                                        \
        CV_ROUND(d, e, f, g, h, a, b, c, (t0) + 5);                                                        \
        if (more) CV_SCHEDULE((t0) + 16, 2);                                                               \
        CV_ROUND(c, d, e, f, g, h, a, b, (t0) + 6);                                                        \
        CV_ROUND(b, c, d, e, f, g, h, a, (t0) + 7);                                                        \
        if (more) CV_SCHEDULE((t0) + 16, 3);                                                               \
        CV_ROUND(a, b, c, d, e, f, g, h, (t0) + 8);                                                        \
        CV_ROUND(h, a, b, c, d, e, f, g, (t0) + 9);                                                        \
        if (more) CV_SCHEDULE((t0) + 16, 4);                                                               \
        CV_ROUND(g, h, a, b, c, d, e, f, (t0) + 10);                                                       \
        CV_ROUND(f, g, h, a, b, c, d, e, (t0) + 11);                                                       \
        if (more) CV_SCHEDULE((t0) + 16, 5);                                                               \
        CV_ROUND(e, f, g, h, a, b, c, d, (t0) + 12);                                                       \
        CV_ROUND(d, e, f, g, h, a, b, c, (t0) + 13);                                                       \
        if (more) CV_SCHEDULE((t0) + 16, 6);                                                               \
        CV_ROUND(c, d, e, f, g, h, a, b, (t0) + 14);                                                       \
        CV_ROUND(b, c, d, e, f, g, h, a, (t0) + 15);                                                       \
        if (more) CV_SCHEDULE((t0) + 16, 7);                                                               \
    } while (0)

CV_VEC_TARGET void sha512_compress_vector(std::uint64_t* state, const std::uint8_t* blocks, std::size_t count,
                                          const std::uint64_t* k) {
    const __m128i byteswap = _mm_set_epi8(8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i rotate8 = _mm_set_epi8(8, 15, 14, 13, 12, 11, 10, 9, 0, 7, 6, 5, 4, 3, 2, 1);

    for (; count != 0; --count, blocks += 128) {
        alignas(16) std::uint64_t wk[80];
        __m128i w[8];
        for (int p = 0; p < 8; ++p) {
            w[p] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * p)), byteswap);
            _mm_store_si128(reinterpret_cast<__m128i*>(wk + 2 * p),
                            _mm_add_epi64(w[p], _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + 2 * p))));
        }
        std::uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
        std::uint64_t ab = b ^ c;
        CV_ROUNDS16(0, true);
        CV_ROUNDS16(16, true);
        CV_ROUNDS16(32, true);
        CV_ROUNDS16(48, true);
        CV_ROUNDS16(64, false);
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#undef CV_ROUNDS16
#undef CV_SCHEDULE
#undef CV_ROUND
#undef CV_VEC_TARGET

} // namespace certivane::hash_detail

#endif
