/*
 * Hashes a buffer with SHA-384 on the fastest SHA-512 compression, after turning away the null
 * pointers the header names.
 */
#include "hash/sha384.h"

#include "hash/sha2_stream.h"

std::int32_t SHA384_BufferHash(const std::uint8_t* message, std::uint32_t length,
                               std::uint8_t* digest) {
    if (digest == nullptr || (message == nullptr && length != 0)) {
        return kSha2NullPointer;
    }
    using namespace certivane::hash_detail;
    sha384_digest(sha512_compress_best(), message, length, digest);
    return kSha2Ok;
}
