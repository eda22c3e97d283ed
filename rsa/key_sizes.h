#pragma once
// The four RSA key sizes the engine accepts, and the figures tied to them.

#include <cstdint>

constexpr bool IsSupportedKeySize_rsa(std::uint32_t key_bits) {
    return key_bits == 1024 || key_bits == 2048 || key_bits == 3072 || key_bits == 4096;
}

// How many small primes trial division uses for a number of `size` bits.
constexpr std::uint32_t TrialDivisionBound_rsa(std::uint32_t size) {
    switch (size) {
    case 140:
        return 700;
    case 170:
        return 800;
    case 200:
        return 900;
    case 2048:
        return 1500;
    case 3072:
        return 3000;
    default:
        return 6000;
    }
}
