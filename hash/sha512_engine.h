#pragma once
// The SHA-512 compression function over whole 128-byte blocks. The plain
// version is written for 64-bit processors; where the processor has BMI2
// (three-operand rotations) the same code is compiled once more for it and
// chosen at run time. Tests name a path to check that both agree.

#include <cstddef>
#include <cstdint>

namespace certivane::hash_detail {

// Compresses `count` consecutive 128-byte blocks into state (H0..H7) with
// the 80 round constants k.
using Sha512Compress = void (*)(std::uint64_t* state, const std::uint8_t* blocks, std::size_t count,
                                const std::uint64_t* k);

enum class Sha512Path { portable, accelerated };

void sha512_compress_portable(std::uint64_t* state, const std::uint8_t* blocks, std::size_t count,
                              const std::uint64_t* k);

bool sha512_accelerated_available();

// The compression of the given path; nullptr when this processor lacks it.
Sha512Compress sha512_compress_for(Sha512Path path);

// The fastest compression on this processor.
Sha512Compress sha512_compress_best();

} // namespace certivane::hash_detail
