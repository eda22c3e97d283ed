#pragma once
// The SHA-256 compression function over whole 64-byte blocks, in two
// implementations: a portable one and one on the x86 SHA extensions. The
// buffer, HMAC and file digests take the fastest one this processor runs;
// tests name a path to check that both give the same digests.

#include <cstddef>
#include <cstdint>

namespace certivane::hash_detail {

// Compresses `count` consecutive 64-byte blocks into state (H0..H7) with the
// 64 round constants k.
using Sha256Compress = void (*)(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count,
                                const std::uint32_t* k);

enum class Sha256Path { portable, accelerated };

void sha256_compress_portable(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count,
                              const std::uint32_t* k);

#if defined(__x86_64__) || defined(__i386__)
// Needs the SHA extensions; call it only through sha256_compress_for.
void sha256_compress_shani(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count,
                           const std::uint32_t* k);
#endif

// True when the processor has the SHA extensions with SSE4.1 (checked once).
bool sha256_accelerated_available();

// The compression of the given path; nullptr when this processor lacks it.
Sha256Compress sha256_compress_for(Sha256Path path);

// The fastest compression on this processor.
Sha256Compress sha256_compress_best();

} // namespace certivane::hash_detail
