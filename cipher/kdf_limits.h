#pragma once
// Bounds on what the password-based key derivations accept. A file names its
// own iteration count; these keep an absurd one from tying up the program
// for hours, while staying far above what anyone writes (600,000 for
// PBKDF2-HMAC-SHA-256 today, 2,048 for PKCS#12 MACs).

#include <cstdint>

inline constexpr std::uint32_t kKdfMaxIterations = 10'000'000;
// More than any AES or HMAC key needs.
inline constexpr std::uint32_t kKdfMaxOutput = 64;
// Password (in the form the derivation hashes) and salt, each.
inline constexpr std::uint32_t kKdfMaxInput = 1024;
