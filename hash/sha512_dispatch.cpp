// Chooses the SHA-512 compression at run time from what the processor
// reports.

#include "hash/sha512_engine.h"

namespace certivane::hash_detail {

#if defined(__x86_64__)
void sha512_compress_vector(std::uint64_t* state, const std::uint8_t* blocks, std::size_t count,
                            const std::uint64_t* k);

bool sha512_accelerated_available() {
    // The library's checks include the operating system's support for the
    // wide registers, not just the instruction bits.
    static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    return available;
}

Sha512Compress sha512_compress_for(Sha512Path path) {
    if (path == Sha512Path::portable) {
        return &sha512_compress_portable;
    }
    return sha512_accelerated_available() ? &sha512_compress_vector : nullptr;
}
#else
bool sha512_accelerated_available() { return false; }

Sha512Compress sha512_compress_for(Sha512Path path) {
    return path == Sha512Path::portable ? &sha512_compress_portable : nullptr;
}
#endif

Sha512Compress sha512_compress_best() {
    static const Sha512Compress best = sha512_accelerated_available()
                                           ? sha512_compress_for(Sha512Path::accelerated)
                                           : &sha512_compress_portable;
    return best;
}

} // namespace certivane::hash_detail
