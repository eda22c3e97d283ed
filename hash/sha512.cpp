/*
 * Hashes a whole buffer with SHA-512 and exposes one raw compression step, both on this
 * processor's fastest compression path.
 */
#include "hash/sha512.h"

#include "hash/sha2_stream.h"

std::int32_t SHA512_BufferHash(const std::uint8_t* message, std::uint32_t length,
                               std::uint8_t* digest) {
    if (digest == nullptr || (message == nullptr && length != 0)) {
        return kSha2NullPointer;
    }
    using namespace certivane::hash_detail;
    sha512_digest(sha512_compress_best(), message, length, digest);
    return kSha2Ok;
}

void SHA512_BlockHash(const std::uint8_t* block, const std::uint64_t* constants,
                      std::uint64_t* state) {
    if (block == nullptr || constants == nullptr || state == nullptr) {
        return;
    }
    // With count 1, exactly one 128-byte block is read, and the state is changed in place.
    certivane::hash_detail::sha512_compress_best()(state, block, 1, constants);
}
