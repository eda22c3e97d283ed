#pragma once
// The SHA-1 compression function over whole 64-byte blocks, portable and on
// the x86 SHA extensions. SHA-1 is here only so that old key files and
// PKCS#12 bundles can still be read; nothing new is written with it.

#include <cstddef>
#include <cstdint>

namespace certivane::hash_detail {

// Compresses `count` consecutive 64-byte blocks into state (H0..H4) with the
// four round constants k. The signature is SHA-256's, so the same streaming
// and HMAC code serves both.
using Sha1Compress = void (*)(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count,
                              const std::uint32_t* k);

enum class Sha1Path { portable, accelerated };

extern const std::uint32_t sha1_round_constants[4];
extern const std::uint32_t sha1_initial_state[5];

void sha1_compress_portable(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count,
                            const std::uint32_t* k);

#if defined(__x86_64__) || defined(__i386__)
// Needs the SHA extensions; call it only through sha1_compress_for. The round
// constants are built into its instructions, so k is not read.
void sha1_compress_shani(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count,
                         const std::uint32_t* k);
#endif

// The compression of the given path; nullptr when this processor lacks it.
Sha1Compress sha1_compress_for(Sha1Path path);

// The fastest compression on this processor.
Sha1Compress sha1_compress_best();

} // namespace certivane::hash_detail
