#pragma once
// Montgomery product and square on MULX, ADCX and ADOX (BMI2 and ADX), for
// moduli of a multiple of four words. MULX leaves the flags alone and ADCX
// and ADOX each carry through a flag of its own, so one pass over the words
// adds two independent carry chains: the product's low halves and high
// halves, or the running total and a new row. Call them only when the
// processor has both extensions (mont_kernel_select.h decides).

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "bignum/detail/words.h"

namespace bignum::detail::modarith {

// The kernel in force as a MontKernel value; 0 until the first use decides.
extern std::atomic<std::uint8_t> mont_kernel_state;
std::uint8_t mont_kernel_decide();

#if defined(__x86_64__) && defined(__GNUC__)
#define CERTIVANE_MONT_MULX 1

// Whether the MULX kernels are in force (also under the IFMA one, which
// leaves single products to them).
inline bool mont_mulx_active() {
    std::uint8_t s = mont_kernel_state.load(std::memory_order_relaxed);
    if (s == 0)
        s = mont_kernel_decide();
    return s >= 2;
}

// The word counts the kernels take: 4, 8, ..., max_words.
inline bool mulx_words_supported(std::size_t words) {
    return words != 0 && words % 4 == 0 && words <= max_words;
}

// r = a b / 2^(64 words) mod n, for a < 2^(64 words), b < n, n odd and
// n0 = -n^-1 mod 2^64; r may be a or b.
void mont_mul_mulx(word* r, const word* a, const word* b, const word* n, word n0,
                   std::size_t words);

// r = a^2 / 2^(64 words) mod n for a < n; r may be a.
void mont_sqr_mulx(word* r, const word* a, const word* n, word n0, std::size_t words);
#endif

} // namespace bignum::detail::modarith
