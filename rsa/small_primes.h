#pragma once
// The odd primes below 60000 that trial division walks through, smallest
// first. Built at compile time so that no table has to be maintained by hand.

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kSmallPrimeCount = 5999;

namespace small_primes_detail {
constexpr std::array<std::uint16_t, kSmallPrimeCount> build() {
    constexpr std::uint32_t limit = 59360;
    std::array<bool, limit> composite{};
    std::array<std::uint16_t, kSmallPrimeCount> out{};
    std::size_t count = 0;
    for (std::uint32_t i = 2; i < limit; ++i) {
        if (composite[i])
            continue;
        for (std::uint32_t j = i * i; j < limit; j += i)
            composite[j] = true;
        if (i != 2 && count < kSmallPrimeCount)
            out[count++] = static_cast<std::uint16_t>(i);
    }
    return out;
}
} // namespace small_primes_detail

// kSmallPrimes[0] = 3, kSmallPrimes[5998] = 59359.
inline constexpr std::array<std::uint16_t, kSmallPrimeCount> kSmallPrimes =
    small_primes_detail::build();
static_assert(kSmallPrimes[0] == 3 && kSmallPrimes[kSmallPrimeCount - 1] == 59359);
