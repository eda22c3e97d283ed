#pragma once
// Modular exponentiation on AVX-512 IFMA: numbers in 52-bit digits, eight
// to a vector register, multiplied with the 52-bit multiply-add
// instructions (vpmadd52luq, vpmadd52huq) into 64-bit lanes that keep the
// carries for later. Only the low digit's multiplier for the reduction is a
// serial step; everything else is independent lane arithmetic, which is why
// it outruns the carry chains of the 64-bit kernels. Two exponentiations
// (the two halves of an RSA private-key operation) can run interleaved,
// each filling the other's waits.
//
// Inputs and outputs are 64-bit words below the modulus; the 52-bit form
// and its own Montgomery radix 2^(52 L) stay inside. Call only when
// mont_ifma_active() (the processor has AVX-512F, VL and IFMA).

#include <cstddef>

#include "bignum/detail/mont_context.h"
#include "bignum/detail/mont_mulx.h"

namespace bignum::detail::modarith {

#if defined(__x86_64__) && defined(__GNUC__)
#define CERTIVANE_MONT_IFMA 1

// Moduli of 8 to 64 words (512 to 4096 bits): the sizes where the vector
// form pays and its digit masks fit in 128 bits.
inline bool ifma_words_supported(std::size_t words) {
    return words >= 8 && words <= 64;
}

// With the reduction multiplier formed on the scalar side, a single chain
// outruns the 64-bit kernels from 16 words (1024 bits) on; below that only
// the interleaved pair pays.
inline bool ifma_single_pays(std::size_t words) {
    return words >= 16 && ifma_words_supported(words);
}

inline bool mont_ifma_active() {
    std::uint8_t s = mont_kernel_state.load(std::memory_order_relaxed);
    if (s == 0)
        s = mont_kernel_decide();
    return s == 3;
}

inline constexpr std::size_t ifma_max_digits = 80;

// A modulus of `words` 64-bit words in L 52-bit digits (52 L >= 64 words + 2,
// so that 4 m < 2^(52 L)), with its constants for the radix 2^(52 L).
struct ifma_modulus {
    std::size_t words;
    std::size_t digits; // L
    std::size_t vecs;   // ceil(L / 8)
    word k0;            // -m^-1 mod 2^52
    word n[64];         // the modulus in 64-bit words
    alignas(64) word m[ifma_max_digits];
    alignas(64) word rr[ifma_max_digits];  // 2^(104 L) mod m
    alignas(64) word one[ifma_max_digits]; // 2^(52 L) mod m
};

// Prepares a public modulus n[0, words) (odd, words supported) once for
// any number of the operations below; its constants come from divisions,
// which branch on n.
void ifma_prepare_public(ifma_modulus& M, const word* n, std::size_t words);

// out = base^e mod m for base < m, e the words e[0, ewords) of which bits
// below `bits` count (a public exponent: a sliding window).
void ifma_power_public(word* out, const word* base, const word* e, std::size_t ewords,
                       std::size_t bits, const ifma_modulus& M);
void ifma_power_public(word* out, const word* base, const word* e, std::size_t ewords,
                       std::size_t bits, const mont_modulus& m);

// out = a b mod m for a, b < m; out may be a or b.
void ifma_mul_mod(word* out, const word* a, const word* b, const ifma_modulus& M);

// The same for a secret exponent: a fixed window over all 64 ewords bits,
// table reads that touch every entry, no branch on the exponent.
void ifma_power_secret(word* out, const word* base, const word* e, std::size_t ewords,
                       const mont_modulus& m);

// Two secret exponentiations interleaved, for moduli of the same word count
// and exponents of the same length.
void ifma_power_secret_x2(word* out1, const word* base1, const word* e1, const mont_modulus& m1,
                          word* out2, const word* base2, const word* e2, const mont_modulus& m2,
                          std::size_t ewords);
#endif

} // namespace bignum::detail::modarith
