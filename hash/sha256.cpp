/*
 * Entry points that run the compression chosen at run time, over a whole message or over one block
 * the caller supplies.
 */
#include "hash/sha256.h"

#include "hash/sha2_stream.h"

std::int32_t SHA256_BufferHash(const std::uint8_t* message, std::uint32_t length,
                               std::uint8_t* digest) {
    if (digest == nullptr || (message == nullptr && length != 0)) {
        return kSha2NullPointer;
    }
    using namespace certivane::hash_detail;
    sha256_digest(sha256_compress_best(), message, length, digest);
    return kSha2Ok;
}

void SHA256_BlockHash(const std::uint8_t* block, const std::uint32_t* constants,
                      std::uint32_t* state) {
    if (block == nullptr || constants == nullptr || state == nullptr) {
        return;
    }
    // A count of 1 compresses exactly one block with the caller's constants; no padding or length
    // is added.
    certivane::hash_detail::sha256_compress_best()(state, block, 1, constants);
}
