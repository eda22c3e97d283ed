/*
 * Computes HMAC as two streamed hashes over a padded key: the key is fitted to one block, XORed
 * with 0x36 to prefix the message in the inner hash, then XORed with 0x5C to prefix the inner
 * digest in the outer hash. SHA2_HMAC and SHA1_HMAC check the pointers and choose the stream type,
 * and SHA2_VerifyHMAC recomputes the tag and compares it with the caller's.
 */
#include "hash/hmac.h"

#include "base/wipe.h"
#include "hash/sha2_stream.h"

#include <cstddef>
#include <cstring>

namespace {

using namespace certivane::hash_detail;

// The inner and outer hashes are streamed, so no copy of the message is
// made and a message of any length needs no extra memory.
template <typename Stream, typename MakeStream>
void hmac(MakeStream make_stream, const std::uint8_t* message, std::uint32_t message_length,
          const std::uint8_t* key, std::uint32_t key_length, std::uint8_t* tag) {
    constexpr std::size_t block = Stream::block_bytes;
    constexpr std::size_t digest = Stream::digest_bytes;

    // The padded key and both pads derived from it are the key itself.
    std::uint8_t k0[block] = {};
    const WipeOnExit<std::uint8_t[block]> wipe_k0(k0);
    // A key longer than the block is replaced by its digest, zero-filled to the block; with
    // SHA-256 a 100-byte key gives 32 digest bytes followed by 32 zeros.
    if (key_length > block) {
        Stream key_hash = make_stream();
        key_hash.update(key, key_length);
        key_hash.finish(k0);
    } else if (key_length != 0) {
        std::memcpy(k0, key, key_length);
    }

    std::uint8_t pad[block];
    const WipeOnExit<std::uint8_t[block]> wipe_pad(pad);
    for (std::size_t i = 0; i < block; ++i) {
        pad[i] = static_cast<std::uint8_t>(k0[i] ^ 0x36);
    }
    // The streams' states after the pad block are as good as the key.
    std::uint8_t inner_digest[digest];
    Stream inner = make_stream();
    const WipeOnExit<Stream> wipe_inner(inner);
    inner.update(pad, block);
    inner.update(message, message_length);
    inner.finish(inner_digest);

    // The same buffer is reused for the outer pad, so this must come after the inner hash has
    // consumed the inner pad.
    for (std::size_t i = 0; i < block; ++i) {
        pad[i] = static_cast<std::uint8_t>(k0[i] ^ 0x5C);
    }
    Stream outer = make_stream();
    const WipeOnExit<Stream> wipe_outer(outer);
    outer.update(pad, block);
    // Only the inner digest, not the message, enters the outer hash, and tag receives digest
    // bytes.
    outer.update(inner_digest, digest);
    outer.finish(tag);
}

} // namespace

std::int32_t SHA2_HMAC(const std::uint8_t* message, std::uint32_t message_length,
                       const std::uint8_t* key, std::uint32_t key_length, std::int32_t selector,
                       std::uint8_t* tag) {
    // The selector is checked before any pointer, so a bad selector returns -104 even when tag is
    // null.
    if (selector != 256 && selector != 384 && selector != 512) {
        return kSha2BadSelector;
    }
    if ((key == nullptr && key_length != 0) || (message == nullptr && message_length != 0) ||
        tag == nullptr) {
        return kSha2NullPointer;
    }
    if (selector == 256) {
        hmac<Sha256Stream>([] { return make_sha256_stream(); }, message, message_length, key,
                           key_length, tag);
    } else if (selector == 384) {
        hmac<Sha384Stream>([] { return make_sha384_stream(); }, message, message_length, key,
                           key_length, tag);
    } else {
        hmac<Sha512Stream>([] { return make_sha512_stream(); }, message, message_length, key,
                           key_length, tag);
    }
    return kSha2Ok;
}

std::int32_t SHA1_HMAC(const std::uint8_t* message, std::uint32_t message_length,
                       const std::uint8_t* key, std::uint32_t key_length, std::uint8_t* tag) {
    if ((key == nullptr && key_length != 0) || (message == nullptr && message_length != 0) ||
        tag == nullptr) {
        return kSha2NullPointer;
    }
    hmac<Sha1Stream>([] { return make_sha1_stream(); }, message, message_length, key, key_length,
                     tag);
    return kSha2Ok;
}

std::int32_t SHA2_VerifyHMAC(const std::uint8_t* message, std::uint32_t message_length,
                             const std::uint8_t* key, std::uint32_t key_length,
                             std::int32_t selector, const std::uint8_t* expected_tag) {
    // 64 bytes hold the longest tag, SHA-512's; SHA2_HMAC rejects any selector whose tag would not
    // fit before the loop below uses selector / 8.
    std::uint8_t tag[64];
    const std::int32_t rc = SHA2_HMAC(message, message_length, key, key_length, selector, tag);
    if (rc != kSha2Ok) {
        return rc;
    }
    // Checked only after the HMAC, so a bad selector or a null input reports SHA2_HMAC's code
    // instead.
    if (expected_tag == nullptr) {
        return kSha2NullPointer;
    }
    // Accumulate every difference so the time taken tells nothing about
    // where the first one is.
    std::uint8_t diff = 0;
    // With selector 384 the loop compares 48 bytes, and diff ends non-zero if any of them differ.
    for (std::int32_t i = 0; i < selector / 8; ++i) {
        diff = static_cast<std::uint8_t>(diff | (tag[i] ^ expected_tag[i]));
    }
    return diff == 0 ? kSha2Ok : kSha2TagMismatch;
}
