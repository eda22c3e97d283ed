// Plain C++ SHA-1 compression (FIPS 180-4 6.1.2) over a rolling 16-word
// schedule.

#include "hash/sha1_engine.h"

#include <cstring>

namespace certivane::hash_detail {

// Rounds 0-19, 20-39, 40-59 and 60-79 each use one of these, picked in the compression by k[t /
// 20].
const std::uint32_t sha1_round_constants[4] = {0x5a827999U, 0x6ed9eba1U, 0x8f1bbcdcU, 0xca62c1d6U};
const std::uint32_t sha1_initial_state[5] = {0x67452301U, 0xefcdab89U, 0x98badcfeU, 0x10325476U,
                                             0xc3d2e1f0U};

namespace {

// Called only with n of 1, 5 and 30, so neither shift reaches 32 bits.
inline std::uint32_t rotl(std::uint32_t x, unsigned n) {
    return (x << n) | (x >> (32U - n));
}

// memcpy reads the word without needing p aligned; reversing the bytes gives the big-endian word
// on a little-endian host.
inline std::uint32_t load_be32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_bswap32(v);
}

} // namespace

void sha1_compress_portable(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count,
                            const std::uint32_t* k) {
    for (; count != 0; --count, blocks += 64) {
        std::uint32_t w[16];
        for (int t = 0; t < 16; ++t) {
            w[t] = load_be32(blocks + 4 * t);
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        for (int t = 0; t < 80; ++t) {
            std::uint32_t word;
            if (t < 16) {
                word = w[t];
            } else {
                // Rolling schedule: for t = 16 the indexes 13, 8, 2 and 0 hold W[t-3], W[t-8],
                // W[t-14] and W[t-16], and the new word overwrites W[t-16], which no later round
                // needs.
                word = rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
                w[t & 15] = word;
            }
            std::uint32_t f;
            if (t < 20) {
                f = (b & c) | (~b & d);
            } else if (t < 40 || t >= 60) {
                f = b ^ c ^ d;
            } else {
                f = (b & c) | (b & d) | (c & d);
            }
            const std::uint32_t temp = rotl(a, 5) + f + e + k[t / 20] + word;
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = temp;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

} // namespace certivane::hash_detail
