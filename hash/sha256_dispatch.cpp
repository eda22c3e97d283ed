// Chooses the SHA-256 compression at run time from what the processor
// reports, so one binary serves machines with and without SHA extensions.

#include "hash/sha256_engine.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace certivane::hash_detail {

#if defined(__x86_64__) || defined(__i386__)
void sha256_compress_shani(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count,
                           const std::uint32_t* k);

namespace {
bool detect_sha_extensions() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    const bool ssse3 = (ecx & (1U << 9)) != 0;
    const bool sse41 = (ecx & (1U << 19)) != 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    const bool sha = (ebx & (1U << 29)) != 0;
    return ssse3 && sse41 && sha;
}
} // namespace

bool sha256_accelerated_available() {
    static const bool available = detect_sha_extensions();
    return available;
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
