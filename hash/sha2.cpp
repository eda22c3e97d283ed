/*
 * Dispatches a buffer hash to SHA-256, SHA-384 or SHA-512 by selector and passes the chosen
 * function's result through.
 */
#include "hash/sha2.h"

#include "hash/sha256.h"
#include "hash/sha384.h"
#include "hash/sha512.h"

std::int32_t SHA2_BufferHash(const std::uint8_t* message, std::uint32_t length,
                             std::int32_t selector, std::uint8_t* digest) {
    // Done before the selector switch, so a null pointer gives -101 whatever the selector.
    if (message == nullptr || digest == nullptr) {
        return kSha2NullPointer;
    }
    switch (selector) {
    case 256:
        return SHA256_BufferHash(message, length, digest);
    case 384:
        return SHA384_BufferHash(message, length, digest);
    case 512:
        return SHA512_BufferHash(message, length, digest);
    default:
        return kSha2BadSelector;
    }
}
