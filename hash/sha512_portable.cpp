// Plain C++ SHA-512 compression for 64-bit processors: fully unrolled rounds
// over a rolling 16-word schedule, with the majority function sharing one
// XOR between neighbouring rounds.

#include "hash/sha2_logic.h"
#include "hash/sha512_engine.h"

#include <cstring>

namespace certivane::hash_detail {

// One round; names rotate between invocations instead of values moving.
// `ab` enters as b ^ c of this round and leaves as a ^ b, which is b ^ c of
// the next one.
#define CV_SHA512_ROUND(a, b, c, d, e, f, g, h, i)                                                 \
    do {                                                                                           \
        if (j != 0) {                                                                              \
            w[(i)] += littlesigma1_sha512(w[((i) + 14) & 15]) + w[((i) + 9) & 15] +                \
                      littlesigma0_sha512(w[((i) + 1) & 15]);                                      \
        }                                                                                          \
        const std::uint64_t t1 =                                                                   \
            (h) + k[j + (i)] + w[(i)] + ((((f) ^ (g)) & (e)) ^ (g)) + bigsigma1_sha512(e);         \
        const std::uint64_t a_xor_b = (a) ^ (b);                                                   \
        const std::uint64_t maj = (a_xor_b & ab) ^ (b);                                            \
        ab = a_xor_b;                                                                              \
        (d) += t1;                                                                                 \
        (h) = t1 + bigsigma0_sha512(a) + maj;                                                      \
    } while (0)

// Compresses the blocks one after another, and state is both input and output, so a count of zero
// leaves state untouched. Each block is 128 bytes read as sixteen 64-bit words.
void sha512_compress_portable(std::uint64_t* state, const std::uint8_t* blocks, std::size_t count,
                              const std::uint64_t* k) {
    for (; count != 0; --count, blocks += 128) {
        std::uint64_t w[16];
        for (int t = 0; t < 16; ++t) {
            std::uint64_t v;
            std::memcpy(&v, blocks + 8 * t, sizeof v);
            // The memcpy loads in host byte order with no aligned cast, and the swap reverses the
            // bytes to give the word SHA-512 reads big-endian.
            w[t] = __builtin_bswap64(v);
        }
        std::uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
        // Majority works here as ((a^b)&(b^c))^b. For example, with bits a=1, b=0, c=1 it gives
        // (1&1)^0 = 1, and two of the three are 1.
        std::uint64_t ab = b ^ c;
        // Five passes of sixteen rounds make the 80 rounds, and j offsets into k. In the first
        // pass w is the message itself. In later passes each round first overwrites w[i] with the
        // schedule word for round j+i, taken modulo 16: (i+14)&15 is t-2, (i+9)&15 is t-7,
        // (i+1)&15 is t-15, and w[i] itself is t-16.
        for (int j = 0; j < 80; j += 16) {
            // The argument list shifts right by one name each round, so the new value written into
            // h becomes the next round's a. After eight rounds the names line up again, so each
            // pass of sixteen ends aligned.
            CV_SHA512_ROUND(a, b, c, d, e, f, g, h, 0);
            CV_SHA512_ROUND(h, a, b, c, d, e, f, g, 1);
            CV_SHA512_ROUND(g, h, a, b, c, d, e, f, 2);
            CV_SHA512_ROUND(f, g, h, a, b, c, d, e, 3);
            CV_SHA512_ROUND(e, f, g, h, a, b, c, d, 4);
            CV_SHA512_ROUND(d, e, f, g, h, a, b, c, 5);
            CV_SHA512_ROUND(c, d, e, f, g, h, a, b, 6);
            CV_SHA512_ROUND(b, c, d, e, f, g, h, a, 7);
            CV_SHA512_ROUND(a, b, c, d, e, f, g, h, 8);
            CV_SHA512_ROUND(h, a, b, c, d, e, f, g, 9);
            CV_SHA512_ROUND(g, h, a, b, c, d, e, f, 10);
            CV_SHA512_ROUND(f, g, h, a, b, c, d, e, 11);
            CV_SHA512_ROUND(e, f, g, h, a, b, c, d, 12);
            CV_SHA512_ROUND(d, e, f, g, h, a, b, c, 13);
            CV_SHA512_ROUND(c, d, e, f, g, h, a, b, 14);
            CV_SHA512_ROUND(b, c, d, e, f, g, h, a, 15);
        }
        // This is the feed-forward: each state word gains its working variable, wrapping modulo
        // 2^64, and the next block starts from this sum.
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

#undef CV_SHA512_ROUND

} // namespace certivane::hash_detail
