#pragma once
// Arithmetic on secret numbers in 64-bit words: no branch and no memory
// address depends on a value, only on the word counts. Selections are masks,
// a table entry is read by touching every entry, and the exponentiation
// runs a fixed window over every bit position of the exponent's storage.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/wipe.h"
#include "bignum/detail/mont_context.h"
#include "bignum/secret.h"

namespace bignum::detail::modarith {

// Hides a value from the optimiser, so that mask arithmetic on it stays
// arithmetic instead of turning back into a branch.
inline word ct_opaque(word x) {
#if defined(__GNUC__)
    __asm__("" : "+r"(x));
#endif
    return x;
}

// All ones when x is zero, else zero.
inline word ct_zero_mask(word x) {
    x = ct_opaque(x);
    return static_cast<word>(0) - ((~x & (x - 1)) >> 63);
}

// out = table entry `index` of `entries`, each `words` words, reading all of them.
inline void ct_table_read(word* out, const word* table, std::size_t entries, std::size_t words,
                          word index) {
    std::memset(out, 0, words * sizeof(word));
    for (std::size_t e = 0; e < entries; ++e) {
        const word mask = ct_zero_mask(static_cast<word>(e) ^ index);
        const word* entry = table + e * words;
        for (std::size_t i = 0; i < words; ++i)
            out[i] |= entry[i] & mask;
    }
}

// r = a - b mod n for a, b < n.
inline void ct_sub_mod(word* r, const word* a, const word* b, const word* n, std::size_t words) {
    word borrow = 0;
    for (std::size_t i = 0; i < words; ++i) {
        const dword d = static_cast<dword>(a[i]) - b[i] - borrow;
        r[i] = static_cast<word>(d);
        borrow = static_cast<word>(d >> 64) & 1u;
    }
    const word add = static_cast<word>(0) - borrow;
    word carry = 0;
    for (std::size_t i = 0; i < words; ++i) {
        const dword s = static_cast<dword>(r[i]) + (n[i] & add) + carry;
        r[i] = static_cast<word>(s);
        carry = static_cast<word>(s >> 64);
    }
}

// r = a + b mod n for a, b < n.
inline void ct_add_mod(word* r, const word* a, const word* b, const word* n, std::size_t words) {
    word sum[max_words];
    word carry = 0;
    for (std::size_t i = 0; i < words; ++i) {
        const dword s = static_cast<dword>(a[i]) + b[i] + carry;
        sum[i] = static_cast<word>(s);
        carry = static_cast<word>(s >> 64);
    }
    mont_final_subtract(r, sum, carry, n, words);
}

// r[0, na + nb) = a b, every word product formed whatever the values;
// r must not overlap a or b.
inline void ct_mul_words(word* r, const word* a, std::size_t na, const word* b, std::size_t nb) {
    std::memset(r, 0, (na + nb) * sizeof(word));
    for (std::size_t i = 0; i < nb; ++i) {
        word carry = 0;
        for (std::size_t j = 0; j < na; ++j) {
            const dword t = static_cast<dword>(a[j]) * b[i] + r[i + j] + carry;
            r[i + j] = static_cast<word>(t);
            carry = static_cast<word>(t >> 64);
        }
        r[i + na] = carry;
    }
}

// r[0, n) += a[0, na) (na <= n); the carry out of r is dropped.
inline void ct_add_into(word* r, std::size_t n, const word* a, std::size_t na) {
    word carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const dword s = static_cast<dword>(r[i]) + (i < na ? a[i] : 0) + carry;
        r[i] = static_cast<word>(s);
        carry = static_cast<word>(s >> 64);
    }
}

// The number of significant bits of x, found without a branch on its words.
inline std::size_t ct_bit_length(const word* x, std::size_t words) {
    word found = 0; // all ones once a non-zero word has been seen from the top
    word bits = 0;
    for (std::size_t i = words; i-- > 0;) {
        const word v = x[i];
        // Bit width of v without a branch or a table: smear the top bit down
        // and count the ones.
        word s = v;
        s |= s >> 1;
        s |= s >> 2;
        s |= s >> 4;
        s |= s >> 8;
        s |= s >> 16;
        s |= s >> 32;
        s -= (s >> 1) & 0x5555555555555555u;
        s = (s & 0x3333333333333333u) + ((s >> 2) & 0x3333333333333333u);
        s = (s + (s >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
        const word width = (s * 0x0101010101010101u) >> 56;
        const word take = ~found & ~ct_zero_mask(v);
        bits |= (static_cast<word>(64 * i) + width) & take;
        found |= take;
    }
    return static_cast<std::size_t>(bits);
}

// Prepares a secret odd modulus of `words` words. Its bit length is made
// public (it is the key size's half for every RSA prime); nothing else about
// it steers a branch.
template <typename Mac>
inline void mont_prepare_secret(const word* modulus, std::size_t words, mont_modulus& m) {
    m.words = words;
    std::memcpy(m.n, modulus, words * sizeof(word));
    m.n0 = mont_neg_inverse(m.n[0]);
    std::size_t nbits = ct_bit_length(m.n, words);
    Declassify(&nbits, sizeof nbits);
    if (nbits < 2) { // not a modulus the callers could have meant
        std::memset(m.one, 0, words * sizeof(word));
        std::memset(m.rr, 0, words * sizeof(word));
        return;
    }
    word x[max_words];
    std::memset(x, 0, words * sizeof(word));
    x[(nbits - 1) / 64] = static_cast<word>(1) << ((nbits - 1) % 64);
    for (std::size_t i = nbits - 1; i < 64 * words; ++i)
        double_mod(x, m.n, words);
    std::memcpy(m.one, x, words * sizeof(word));
    for (std::size_t i = 0; i < words; ++i)
        double_mod(x, m.n, words);
    for (int i = 0; i < 6; ++i)
        mont_sqr_any<Mac>(x, x, m.n, m.n0, words);
    std::memcpy(m.rr, x, words * sizeof(word));
}

// `width` bits of the exponent from bit position pos up (positions are public).
inline word exponent_window(const word* e, std::size_t ewords, std::size_t pos, unsigned width) {
    const std::size_t wi = pos / 64;
    const unsigned sh = static_cast<unsigned>(pos % 64);
    word v = e[wi] >> sh;
    if (sh + width > 64 && wi + 1 < ewords)
        v |= e[wi + 1] << (64 - sh);
    return v & ((static_cast<word>(1) << width) - 1);
}

// Window width of the fixed-window exponentiation for `bits` exponent bits.
inline unsigned fixed_window_bits(std::size_t bits) {
    return bits > 256 ? 5 : bits > 64 ? 4 : bits > 16 ? 3 : 1;
}

// a = base^e in Montgomery form: bt is the base in Montgomery form, e has
// ewords words and all its 64 ewords bit positions are worked through,
// whatever their values: per window the same squarings, one table read
// that touches every entry, and one product (by the form of 1 for a zero
// window).
template <typename Mac>
void fixed_window_power(word* a, const word* bt, const word* e, std::size_t ewords,
                        const mont_modulus& m) {
    const std::size_t w = m.words;
    const std::size_t bits = 64 * ewords;
    const unsigned wb = fixed_window_bits(bits);
    const std::size_t entries = std::size_t(1) << wb;
    static constexpr std::size_t max_entries = 32;
    word table[max_entries * max_words];
    std::memcpy(table, m.one, w * sizeof(word));
    std::memcpy(table + w, bt, w * sizeof(word));
    for (std::size_t i = 2; i < entries; ++i) {
        if (i % 2 == 0)
            mont_sqr_any<Mac>(table + i * w, table + (i / 2) * w, m.n, m.n0, w);
        else
            mont_mul_any<Mac>(table + i * w, table + (i - 1) * w, bt, m.n, m.n0, w);
    }
    const std::size_t windows = (bits + wb - 1) / wb;
    std::size_t pos = (windows - 1) * wb;
    ct_table_read(a, table, entries, w, exponent_window(e, ewords, pos, wb));
    word entry[max_words];
    while (pos != 0) {
        pos -= wb;
        for (unsigned s = 0; s < wb; ++s)
            mont_sqr_any<Mac>(a, a, m.n, m.n0, w);
        ct_table_read(entry, table, entries, w, exponent_window(e, ewords, pos, wb));
        mont_mul_any<Mac>(a, a, entry, m.n, m.n0, w);
    }
    wipe(table, entries * w * sizeof(word));
    wipe(entry, sizeof entry);
}

} // namespace bignum::detail::modarith
