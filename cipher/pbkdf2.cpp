// PBKDF2 with HMAC over SHA-256 or SHA-1. HMAC's two pad blocks depend only
// on the password, so their compressions are done once; every iteration
// after the first is then exactly two compressions of one fixed-layout block
// (the previous U with its padding), straight on the compression kernel.

#include "cipher/pbkdf2.h"

#include "base/wipe.h"
#include "cipher/kdf_hash.h"

#include <cstring>

namespace certivane::cipher_detail {

namespace {

// The HMAC key's inner and outer states: the initial state after the
// key XOR ipad block and after the key XOR opad block.
template <typename Hash> struct HmacStates {
    // The state after compressing K0 XOR ipad; resume() continues from it with one block already
    // counted, so each HMAC skips that block.
    std::uint32_t inner[Hash::words];
    std::uint32_t outer[Hash::words];
};

// A key longer than a block is hashed to its digest, e.g. a 100-byte password under SHA-256
// becomes 32 digest bytes then 32 zeros. A shorter key is copied and zero-filled. An empty key
// skips the memcpy, so a null pointer never reaches it.
template <typename Hash>
void hmac_states(const Hash& hash, const std::uint8_t* key, std::uint32_t key_length,
                 HmacStates<Hash>* states) {
    std::uint8_t k0[Hash::block_bytes] = {};
    const WipeOnExit<std::uint8_t[Hash::block_bytes]> wipe_k0(k0);
    if (key_length > Hash::block_bytes) {
        typename Hash::Stream s = hash.stream();
        const WipeOnExit<typename Hash::Stream> wipe_s(s);
        s.update(key, key_length);
        s.finish(k0);
    } else if (key_length != 0) {
        std::memcpy(k0, key, key_length);
    }
    // One buffer serves for both pads in turn; it holds key material, so it is wiped on exit.
    std::uint8_t pad[Hash::block_bytes];
    const WipeOnExit<std::uint8_t[Hash::block_bytes]> wipe_pad(pad);
    for (std::size_t i = 0; i < Hash::block_bytes; ++i) {
        pad[i] = static_cast<std::uint8_t>(k0[i] ^ 0x36);
    }
    std::memcpy(states->inner, hash.initial, sizeof states->inner);
    hash.compress(states->inner, pad, 1, hash.k);
    for (std::size_t i = 0; i < Hash::block_bytes; ++i) {
        pad[i] = static_cast<std::uint8_t>(k0[i] ^ 0x5c);
    }
    std::memcpy(states->outer, hash.initial, sizeof states->outer);
    hash.compress(states->outer, pad, 1, hash.k);
}

// Output block number index is the XOR of U_1 to U_iterations. As many blocks are made as
// key_length needs: 64 bytes take indices 1 and 2 under SHA-256 (32 each), or indices 1 to 4 under
// SHA-1, the last giving 4 bytes.
template <typename Hash>
void pbkdf2(const Hash& hash, const std::uint8_t* password, std::uint32_t password_length,
            const std::uint8_t* salt, std::uint32_t salt_length, std::uint32_t iterations,
            std::uint8_t* key, std::uint32_t key_length) {
    constexpr std::size_t d = Hash::digest_bytes;
    HmacStates<Hash> states;
    const WipeOnExit<HmacStates<Hash>> wipe_states(states);
    hmac_states(hash, password, password_length, &states);

    std::uint8_t block[Hash::block_bytes];
    std::uint32_t u[Hash::words];
    std::uint32_t t[Hash::words];
    const WipeOnExit<std::uint8_t[Hash::block_bytes]> wipe_block(block);
    const WipeOnExit<std::uint32_t[Hash::words]> wipe_u(u);
    const WipeOnExit<std::uint32_t[Hash::words]> wipe_t(t);

    std::size_t done = 0;
    for (std::uint32_t index = 1; done < key_length; ++index) {
        // U_1 = HMAC(password, salt || INT(index)).
        const std::uint8_t index_be[4] = {
            static_cast<std::uint8_t>(index >> 24), static_cast<std::uint8_t>(index >> 16),
            static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index)};
        {
            // The inner digest over salt and index lands in the first d bytes of block. The outer
            // hash then reads those bytes and overwrites them with U_1.
            typename Hash::Stream inner = hash.resume(states.inner);
            const WipeOnExit<typename Hash::Stream> wipe_inner(inner);
            inner.update(salt, salt_length);
            inner.update(index_be, 4);
            inner.finish(block);
            typename Hash::Stream outer = hash.resume(states.outer);
            const WipeOnExit<typename Hash::Stream> wipe_outer(outer);
            outer.update(block, d);
            outer.finish(block);
        }
        // t accumulates the XOR as words, starting from U_1.
        load_be_words(t, block, Hash::words);
        // U_i = HMAC(password, U_(i-1)): the inner and the outer message are
        // both one digest after one pad block, so one padded block serves.
        pad_digest_block<Hash>(block, 1);
        // With one iteration this loop is skipped and the block is U_1. Each pass overwrites only
        // the first d bytes, so the padding written above stays valid. Its bit count is 8 * (64 +
        // d): 768 for SHA-256, 672 for SHA-1. That count fits both the inner and the outer
        // compression.
        for (std::uint32_t i = 1; i < iterations; ++i) {
            std::memcpy(u, states.inner, sizeof u);
            hash.compress(u, block, 1, hash.k);
            store_be_words(block, u, Hash::words);
            std::memcpy(u, states.outer, sizeof u);
            hash.compress(u, block, 1, hash.k);
            // U_i replaces U_(i-1) as the next pass's input.
            store_be_words(block, u, Hash::words);
            for (std::size_t w = 0; w < Hash::words; ++w) {
                t[w] ^= u[w];
            }
        }
        store_be_words(block, t, Hash::words);
        // Every block but the last gives d bytes; the last gives what remains.
        const std::size_t take = key_length - done < d ? key_length - done : d;
        std::memcpy(key + done, block, take);
        done += take;
    }
}

} // namespace

void pbkdf2_sha256(hash_detail::Sha256Compress compress, const std::uint8_t* password,
                   std::uint32_t password_length, const std::uint8_t* salt,
                   std::uint32_t salt_length, std::uint32_t iterations, std::uint8_t* key,
                   std::uint32_t key_length) {
    pbkdf2(sha256_kdf(compress), password, password_length, salt, salt_length, iterations, key,
           key_length);
}

void pbkdf2_sha1(hash_detail::Sha1Compress compress, const std::uint8_t* password,
                 std::uint32_t password_length, const std::uint8_t* salt, std::uint32_t salt_length,
                 std::uint32_t iterations, std::uint8_t* key, std::uint32_t key_length) {
    pbkdf2(sha1_kdf(compress), password, password_length, salt, salt_length, iterations, key,
           key_length);
}

} // namespace certivane::cipher_detail

// The checks run in order (selector, pointers, iteration count, output length) and the first
// failure returns before anything is derived or written.
std::int32_t PBKDF2_HMAC(std::int32_t selector, const std::uint8_t* password,
                         std::uint32_t password_length, const std::uint8_t* salt,
                         std::uint32_t salt_length, std::uint32_t iterations, std::uint8_t* key,
                         std::uint32_t key_length) {
    if (selector != 256 && selector != 160) {
        return kCipherBadDigest;
    }
    if ((password == nullptr && password_length != 0) || (salt == nullptr && salt_length != 0) ||
        key == nullptr) {
        return kCipherNullPointer;
    }
    if (iterations == 0 || iterations > kKdfMaxIterations) {
        return kCipherBadIterationCount;
    }
    if (key_length == 0 || key_length > kKdfMaxOutput) {
        return kCipherBadDerivedLength;
    }
    using namespace certivane::cipher_detail;
    if (selector == 256) {
        pbkdf2_sha256(certivane::hash_detail::sha256_compress_best(), password, password_length,
                      salt, salt_length, iterations, key, key_length);
    } else {
        pbkdf2_sha1(certivane::hash_detail::sha1_compress_best(), password, password_length, salt,
                    salt_length, iterations, key, key_length);
    }
    return kCipherOk;
}
