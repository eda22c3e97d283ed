#pragma once
// The one entry for every hash in the program: SHA-256, SHA-384 or SHA-512
// chosen by digest size in bits.

#include "hash/result_codes.h"

#include <cstdint>

// selector 256 writes 32 bytes to digest, 384 writes 48, 512 writes 64. Result 0; -101 when
// message or digest is null (checked first, even for length 0); -104 for any
// other selector. Nothing is written on failure.
std::int32_t SHA2_BufferHash(const std::uint8_t* message, std::uint32_t length,
                             std::int32_t selector, std::uint8_t* digest);
