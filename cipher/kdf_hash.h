#pragma once
// What the password-based derivations need of SHA-1 and SHA-256, the same
// way for both: the streaming hash over the chosen compression, and words
// to and from big-endian bytes.

#include "hash/sha2_constants.h"
#include "hash/sha2_stream.h"

#include <cstddef>
#include <cstdint>

namespace certivane::cipher_detail {

using Compress = hash_detail::Sha256Compress; // SHA-1's has the same signature

// One of the two hashes: its state size, initial state and round constants.
template <std::size_t Words> struct KdfHash {
    static constexpr std::size_t words = Words;
    static constexpr std::size_t digest_bytes = 4 * Words;
    static constexpr std::size_t block_bytes = 64;
    using Stream = hash_detail::Sha2Stream<std::uint32_t, 64, Compress, Words>;

    Compress compress;
    const std::uint32_t* initial;
    const std::uint32_t* k;

    Stream stream() const { return Stream(compress, initial, k); }
    // A stream that resumes from a state that has absorbed one block.
    Stream resume(const std::uint32_t* state) const {
        return Stream(compress, state, k, block_bytes);
    }
};

using Sha1Kdf = KdfHash<5>;
using Sha256Kdf = KdfHash<8>;

inline Sha1Kdf sha1_kdf(Compress compress) {
    return {compress, hash_detail::sha1_initial_state, hash_detail::sha1_round_constants};
}

inline Sha256Kdf sha256_kdf(Compress compress) {
    return {compress, hash_detail::sha256_initial_state, hash_detail::sha256_round_constants};
}

inline void store_be_words(std::uint8_t* out, const std::uint32_t* words, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        out[4 * i] = static_cast<std::uint8_t>(words[i] >> 24);
        out[4 * i + 1] = static_cast<std::uint8_t>(words[i] >> 16);
        out[4 * i + 2] = static_cast<std::uint8_t>(words[i] >> 8);
        out[4 * i + 3] = static_cast<std::uint8_t>(words[i]);
    }
}

inline void load_be_words(std::uint32_t* words, const std::uint8_t* in, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        words[i] = (std::uint32_t{in[4 * i]} << 24) | (std::uint32_t{in[4 * i + 1]} << 16) |
                   (std::uint32_t{in[4 * i + 2]} << 8) | std::uint32_t{in[4 * i + 3]};
    }
}

// The 64-byte block of a message that is one digest long after `prefix`
// whole blocks: digest, 0x80, zeros, the bit count. Only the first
// digest_bytes change from one use to the next.
template <typename Hash> void pad_digest_block(std::uint8_t* block, std::size_t prefix_blocks) {
    constexpr std::size_t d = Hash::digest_bytes;
    block[d] = 0x80;
    for (std::size_t i = d + 1; i < Hash::block_bytes - 2; ++i) {
        block[i] = 0;
    }
    const std::size_t bits = 8 * (prefix_blocks * Hash::block_bytes + d);
    block[Hash::block_bytes - 2] = static_cast<std::uint8_t>(bits >> 8);
    block[Hash::block_bytes - 1] = static_cast<std::uint8_t>(bits);
}

} // namespace certivane::cipher_detail
