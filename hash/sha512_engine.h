#pragma once
// The SHA-512 compression function over whole 128-byte blocks: a plain
// version written for 64-bit processors, and versions that compute the
// message schedule with AVX2 or AVX-512VL vector instructions beside the
// scalar rounds. The fastest one this processor runs is chosen at run time;
// tests name each path to check that all of them agree.

#include <cstddef>
#include <cstdint>

namespace certivane::hash_detail {

// Compresses `count` consecutive 128-byte blocks into state (H0..H7) with
// the 80 round constants k.
using Sha512Compress = void (*)(std::uint64_t* state, const std::uint8_t* blocks, std::size_t count,
                                const std::uint64_t* k);

enum class Sha512Path { portable, avx2, avx512 };

void sha512_compress_portable(std::uint64_t* state, const std::uint8_t* blocks, std::size_t count,
                              const std::uint64_t* k);

#if defined(__x86_64__)
// These need AVX2 with BMI2, and AVX-512VL; call them only through
// sha512_compress_for.
void sha512_compress_avx2(std::uint64_t* state, const std::uint8_t* blocks, std::size_t count,
                          const std::uint64_t* k);
void sha512_compress_avx512(std::uint64_t* state, const std::uint8_t* blocks, std::size_t count,
                            const std::uint64_t* k);
#endif

// The compression of the given path; nullptr when this processor lacks it.
Sha512Compress sha512_compress_for(Sha512Path path);

// The fastest compression on this processor.
Sha512Compress sha512_compress_best();

} // namespace certivane::hash_detail
