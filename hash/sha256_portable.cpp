// Plain C++ SHA-256 compression: fully unrolled rounds over a rolling
// 16-word schedule, so the compiler keeps the working variables in registers.

#include "hash/sha256_engine.h"
#include "hash/sha2_logic.h"

#include <cstring>

namespace certivane::hash_detail {
namespace {

// memcpy avoids any alignment requirement on p; the byte swap yields the big-endian word on a
// little-endian host.
inline std::uint32_t load_be32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_bswap32(v);
}

} // namespace

// One round; names rotate between invocations instead of values moving.
#define CV_SHA256_ROUND(a, b, c, d, e, f, g, h, i)                                                 \
    do {                                                                                           \
        if (j != 0) {                                                                              \
            w[(i)] += littlesigma1_sha256(w[((i) + 14) & 15]) + w[((i) + 9) & 15] +                \
                      littlesigma0_sha256(w[((i) + 1) & 15]);                                      \
        }                                                                                          \
        const std::uint32_t t1 =                                                                   \
            (h) + bigsigma1_sha256(e) + ((((f) ^ (g)) & (e)) ^ (g)) + k[j + (i)] + w[(i)];         \
        (d) += t1;                                                                                 \
        (h) = t1 + bigsigma0_sha256(a) + ((((a) | (b)) & (c)) | ((a) & (b)));                      \
    } while (0)

void sha256_compress_portable(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count,
                              const std::uint32_t* k) {
    // Each pass consumes one 64-byte block and adds its result into state, so state chains across
    // all count blocks; a count of 0 leaves state unchanged.
    for (; count != 0; --count, blocks += 64) {
        std::uint32_t w[16];
        for (int t = 0; t < 16; ++t) {
            w[t] = load_be32(blocks + 4 * t);
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        // Four passes of sixteen rounds: at j = 0 the loaded words are used as they are, and from
        // j = 16 the macro's j != 0 test makes each round first replace w[i] with the next
        // schedule word, e.g. W16 = sigma1(W14) + W9 + sigma0(W1) + W0 at j = 16, i = 0.
        for (int j = 0; j < 64; j += 16) {
            // Each round leaves the new A in h and the new E in d, so the next call passes h as a
            // and d as e; after eight calls the names are back in their first order, which is why
            // the second eight calls repeat the first eight.
            CV_SHA256_ROUND(a, b, c, d, e, f, g, h, 0);
            CV_SHA256_ROUND(h, a, b, c, d, e, f, g, 1);
            CV_SHA256_ROUND(g, h, a, b, c, d, e, f, 2);
            CV_SHA256_ROUND(f, g, h, a, b, c, d, e, 3);
            CV_SHA256_ROUND(e, f, g, h, a, b, c, d, 4);
            CV_SHA256_ROUND(d, e, f, g, h, a, b, c, 5);
            CV_SHA256_ROUND(c, d, e, f, g, h, a, b, 6);
            CV_SHA256_ROUND(b, c, d, e, f, g, h, a, 7);
            CV_SHA256_ROUND(a, b, c, d, e, f, g, h, 8);
            CV_SHA256_ROUND(h, a, b, c, d, e, f, g, 9);
            CV_SHA256_ROUND(g, h, a, b, c, d, e, f, 10);
            CV_SHA256_ROUND(f, g, h, a, b, c, d, e, 11);
            CV_SHA256_ROUND(e, f, g, h, a, b, c, d, 12);
            CV_SHA256_ROUND(d, e, f, g, h, a, b, c, 13);
            CV_SHA256_ROUND(c, d, e, f, g, h, a, b, 14);
            CV_SHA256_ROUND(b, c, d, e, f, g, h, a, 15);
        }
        // Adding the working variables into the incoming state gives the chaining value for the
        // next block.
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

#undef CV_SHA256_ROUND

} // namespace certivane::hash_detail
