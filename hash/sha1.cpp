// SHA-1 of a buffer, and the choice of its compression at run time.

#include "hash/sha1.h"

#include "base/cpu_features.h"
#include "hash/sha1_engine.h"
#include "hash/sha2_stream.h"

namespace certivane::hash_detail {

Sha1Compress sha1_compress_for(Sha1Path path) {
    // The portable path exists on every processor; the accelerated one only on x86 when the
    // feature check reports SHA extensions, otherwise nullptr.
    if (path == Sha1Path::portable) {
        return &sha1_compress_portable;
    }
#if defined(__x86_64__) || defined(__i386__)
    return cpu_features().sha_extensions ? &sha1_compress_shani : nullptr;
#else
    return nullptr;
#endif
}

Sha1Compress sha1_compress_best() {
    // A function-local static is set once, on the first call, so the processor is queried once;
    // the portable function is the fallback.
    static const Sha1Compress best = sha1_compress_for(Sha1Path::accelerated) != nullptr
                                         ? sha1_compress_for(Sha1Path::accelerated)
                                         : &sha1_compress_portable;
    return best;
}

} // namespace certivane::hash_detail

std::int32_t SHA1_BufferHash(const std::uint8_t* message, std::uint32_t length,
                             std::uint8_t* digest) {
    // A null message with length 0 passes and hashes as the empty string.
    if (digest == nullptr || (message == nullptr && length != 0)) {
        return kSha2NullPointer;
    }
    using namespace certivane::hash_detail;
    sha1_digest(sha1_compress_best(), message, length, digest);
    return kSha2Ok;
}
