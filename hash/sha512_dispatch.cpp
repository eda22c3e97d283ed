// Chooses the SHA-512 compression at run time from what the processor
// reports.

#include "base/cpu_features.h"
#include "hash/sha512_engine.h"

#include <initializer_list>

namespace certivane::hash_detail {

#if defined(__x86_64__)
// A vector path comes back only when the processor reports the features it needs, so callers must
// test for nullptr before calling it.
Sha512Compress sha512_compress_for(Sha512Path path) {
    switch (path) {
    case Sha512Path::portable:
        return &sha512_compress_portable;
    case Sha512Path::avx2:
        return cpu_features().avx2_bmi2 ? &sha512_compress_avx2 : nullptr;
    case Sha512Path::avx512:
        return cpu_features().avx512vl ? &sha512_compress_avx512 : nullptr;
    }
    return nullptr;
}
#else
Sha512Compress sha512_compress_for(Sha512Path path) {
    return path == Sha512Path::portable ? &sha512_compress_portable : nullptr;
}
#endif

Sha512Compress sha512_compress_best() {
    // The static runs its initializer once, on the first call, even when first calls are
    // concurrent. It tries AVX-512 first, then AVX2, and falls back to the portable path, so the
    // result is never null.
    static const Sha512Compress best = [] {
        for (Sha512Path path : {Sha512Path::avx512, Sha512Path::avx2}) {
            if (const Sha512Compress c = sha512_compress_for(path)) {
                return c;
            }
        }
        return &sha512_compress_portable;
    }();
    return best;
}

} // namespace certivane::hash_detail
