#pragma once
// Round constants and initial chaining values of SHA-256, SHA-384 and
// SHA-512 (FIPS 180-4 sections 4.2.2, 4.2.3, 5.3.3, 5.3.4 and 5.3.5).

#include <cstdint>

// Writes the 64 SHA-256 round constants into table (64 words).
void Constants_sha2(std::uint32_t* table);
// Writes the 80 SHA-512 round constants into table (80 words).
void Constants_sha512(std::uint64_t* table);

namespace certivane::hash_detail {
extern const std::uint32_t sha256_round_constants[64];
extern const std::uint64_t sha512_round_constants[80];
extern const std::uint32_t sha256_initial_state[8];
extern const std::uint64_t sha512_initial_state[8];
extern const std::uint64_t sha384_initial_state[8];
} // namespace certivane::hash_detail
