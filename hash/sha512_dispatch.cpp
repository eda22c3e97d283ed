// Chooses the SHA-512 compression at run time from what the processor
// reports.

#include "hash/sha512_engine.h"

#include <initializer_list>

namespace certivane::hash_detail {

#if defined(__x86_64__)
void sha512_compress_avx2(std::uint64_t* state, const std::uint8_t* blocks, std::size_t count,
                          const std::uint64_t* k);
void sha512_compress_avx512(std::uint64_t* state, const std::uint8_t* blocks, std::size_t count,
                            const std::uint64_t* k);

namespace {
// The library's checks include the operating system's support for the wide
// registers, not just the instruction bits.
bool have_avx2() {
    static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    return available;
}
bool have_avx512() {
    static const bool available =
        have_avx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    return available;
}
} // namespace

Sha512Compress sha512_compress_for(Sha512Path path) {
    switch (path) {
    case Sha512Path::portable:
        return &sha512_compress_portable;
    case Sha512Path::avx2:
        return have_avx2() ? &sha512_compress_avx2 : nullptr;
    case Sha512Path::avx512:
        return have_avx512() ? &sha512_compress_avx512 : nullptr;
    }
    return nullptr;
}
#else
Sha512Compress sha512_compress_for(Sha512Path path) {
    return path == Sha512Path::portable ? &sha512_compress_portable : nullptr;
}
#endif

Sha512Compress sha512_compress_best() {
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
