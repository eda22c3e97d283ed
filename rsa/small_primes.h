#pragma once
// The odd primes below 60000 that trial division walks through, smallest
// first. Built at compile time so that no table has to be maintained by hand.

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kSmallPrimeCount = 5999;

namespace small_primes_detail {
constexpr std::array<std::uint16_t, kSmallPrimeCount> build() {
    // Odd numbers only (entry k stands for 2k + 1): it halves the work, which
    // keeps the evaluation within clang's default constexpr step budget.
    constexpr std::uint32_t half = 59360 / 2;
    std::array<bool, half> composite{};
    std::array<std::uint16_t, kSmallPrimeCount> out{};
    std::size_t count = 0;
    for (std::uint32_t k = 1; k < half && count < kSmallPrimeCount; ++k) {
        if (composite[k])
            continue;
        const std::uint32_t p = 2 * k + 1;
        out[count++] = static_cast<std::uint16_t>(p);
        for (std::uint32_t j = p * p / 2; j < half; j += p)
            composite[j] = true;
    }
    return out;
}
} // namespace small_primes_detail

// kSmallPrimes[0] = 3, kSmallPrimes[5998] = 59359.
inline constexpr std::array<std::uint16_t, kSmallPrimeCount> kSmallPrimes =
    small_primes_detail::build();
static_assert(kSmallPrimes[0] == 3 && kSmallPrimes[kSmallPrimeCount - 1] == 59359);
