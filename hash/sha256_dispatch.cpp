// Chooses the SHA-256 compression at run time from what the processor
// reports, so one binary serves machines with and without SHA extensions.

#include "base/cpu_features.h"
#include "hash/sha256_engine.h"

namespace certivane::hash_detail {

#if defined(__x86_64__) || defined(__i386__)
bool sha256_accelerated_available() {
    return cpu_features().sha_extensions;
}

Sha256Compress sha256_compress_for(Sha256Path path) {
    if (path == Sha256Path::portable) {
        return &sha256_compress_portable;
    }
    return sha256_accelerated_available() ? &sha256_compress_shani : nullptr;
}
#else
bool sha256_accelerated_available() {
    return false;
}

Sha256Compress sha256_compress_for(Sha256Path path) {
    return path == Sha256Path::portable ? &sha256_compress_portable : nullptr;
}
#endif

Sha256Compress sha256_compress_best() {
    static const Sha256Compress best = sha256_accelerated_available()
                                           ? sha256_compress_for(Sha256Path::accelerated)
                                           : &sha256_compress_portable;
    return best;
}

} // namespace certivane::hash_detail
