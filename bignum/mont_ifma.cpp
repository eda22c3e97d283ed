// The IFMA exponentiations. A number of L 52-bit digits fills V = L/8
// vector registers (rounded up); the Montgomery product takes one digit of
// b per round: every lane adds the low halves of a_j b_i and m_j y, the
// registers shift down one lane (the low digit is now a multiple of 2^52,
// its carry goes up), and the high halves land where they belong. The
// result is below 2m for inputs below 2m when 4m < 2^(52 L) ("almost
// Montgomery"), so only the final result is reduced. Lanes are normalised
// to 52 bits after every product with one vector carry step and a
// carry-lookahead over the lane masks: no branch on a digit.

#include "bignum/detail/mont_ifma.h"

#if defined(CERTIVANE_MONT_IFMA)

// GCC 12 reports the deliberately undefined pass-through operands inside
// its own AVX-512 intrinsics as uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <cstring>

#include "base/wipe.h"
#include "bignum/detail/ct_impl.h"
#include "bignum/detail/mont_fixed.h"

namespace bignum::detail::modarith {

namespace {

#define CV_IFMA_TARGET __attribute__((target("avx512f,avx512vl,avx512ifma")))

constexpr word kMask52 = (static_cast<word>(1) << 52) - 1;
constexpr std::size_t kLanes = 8; // 64-bit lanes per register
constexpr std::size_t kMaxVecs = 10;
constexpr std::size_t kMaxDigits = kLanes * kMaxVecs;

struct ifma_modulus {
    std::size_t words;  // of the modulus in 64-bit words
    std::size_t digits; // L: 52 L >= 64 words + 2, so that 4 m < 2^(52 L)
    std::size_t vecs;   // V = ceil(L / 8)
    word k0;            // -m^-1 mod 2^52
    alignas(64) word m[kMaxDigits];
    alignas(64) word rr[kMaxDigits];  // 2^(104 L) mod m
    alignas(64) word one[kMaxDigits]; // 2^(52 L) mod m
};

// d[0, count) = the 52-bit digits of w[0, words).
void to_digits(word* d, std::size_t count, const word* w, std::size_t words) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t bit = 52 * i, wi = bit / 64;
        const unsigned sh = static_cast<unsigned>(bit % 64);
        word v = wi < words ? w[wi] >> sh : 0;
        if (sh > 12 && wi + 1 < words)
            v |= w[wi + 1] << (64 - sh);
        d[i] = v & kMask52;
    }
}

// w[0, words) = the number of normalised digits d[0, count) (below 2^(64 words)).
void from_digits(word* w, std::size_t words, const word* d, std::size_t count) {
    std::memset(w, 0, words * sizeof(word));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t bit = 52 * i, wi = bit / 64;
        const unsigned sh = static_cast<unsigned>(bit % 64);
        if (wi < words)
            w[wi] |= d[i] << sh;
        if (sh > 12 && wi + 1 < words)
            w[wi + 1] |= d[i] >> (64 - sh);
    }
}

void prepare(ifma_modulus& M, const mont_modulus& mm) {
    const std::size_t w = mm.words;
    M.words = w;
    M.digits = (64 * w + 2 + 51) / 52;
    M.vecs = (M.digits + kLanes - 1) / kLanes;
    M.k0 = mont_neg_inverse(mm.n[0]) & kMask52;
    const std::size_t total = kLanes * M.vecs;
    to_digits(M.m, total, mm.n, w);
    // 2^(52 L) mod m from 2^(64 w) mod m by doubling; its square through
    // the 64-bit Montgomery form.
    word x[max_words], t[max_words];
    std::memcpy(x, mm.one, w * sizeof(word));
    for (std::size_t i = 64 * w; i < 52 * M.digits; ++i)
        double_mod(x, mm.n, w);
    to_digits(M.one, total, x, w);
    const word one[max_words] = {1};
    mont_mul_any<mac_default>(t, x, mm.rr, mm.n, mm.n0, w);
    mont_sqr_any<mac_default>(t, t, mm.n, mm.n0, w);
    mont_mul_any<mac_default>(t, t, one, mm.n, mm.n0, w);
    to_digits(M.rr, total, t, w);
}

// Lanes of up to 64 bits to digits of 52: each lane's carry goes one lane
// up, then the carries that this creates ripple through lanes that are all
// ones. G marks lanes above 2^52 - 1 (they carry), P lanes equal to it
// (they pass a carry on); ((G << 1) + P) ^ P marks the lanes that receive
// one. The value is below 2^(52 L), so nothing leaves the top lane.
template <std::size_t V> CV_IFMA_TARGET inline void normalise(__m512i* acc) {
    const __m512i mask = _mm512_set1_epi64(static_cast<long long>(kMask52));
    const __m512i zero = _mm512_setzero_si512();
    __m512i carry[V];
    for (std::size_t k = 0; k < V; ++k) {
        carry[k] = _mm512_srli_epi64(acc[k], 52);
        acc[k] = _mm512_and_si512(acc[k], mask);
    }
    for (std::size_t k = 0; k < V; ++k)
        acc[k] = _mm512_add_epi64(acc[k],
                                  _mm512_alignr_epi64(carry[k], k == 0 ? zero : carry[k - 1], 7));
    unsigned __int128 g = 0, p = 0;
    for (std::size_t k = 0; k < V; ++k) {
        g |= static_cast<unsigned __int128>(_mm512_cmpgt_epu64_mask(acc[k], mask)) << (8 * k);
        p |= static_cast<unsigned __int128>(_mm512_cmpeq_epu64_mask(acc[k], mask)) << (8 * k);
    }
    const unsigned __int128 x = ((g << 1) + p) ^ p;
    const __m512i one = _mm512_set1_epi64(1);
    for (std::size_t k = 0; k < V; ++k) {
        const auto m = static_cast<__mmask8>(x >> (8 * k));
        acc[k] = _mm512_and_si512(_mm512_mask_add_epi64(acc[k], m, acc[k], one), mask);
    }
}

// r[n] = a[n] b[n] 2^(-52 L) mod M[n] (below 2 M[n]) for each of the N
// chains, digits normalised; r may be a or b.
//
// The serial part of a round is the reduction multiplier y, which needs the
// low digit of the running total. The vectors would give it only at the end
// of a round (four dependent multiply-adds, a shift and a lane extraction),
// so the low digit is kept in a scalar instead: the next round's low digit
// is the vector's digit one place up as it was at the start of this round
// plus what this round adds there, which the scalar side forms from
// a[0], a[1], m[0], m[1], b[i] and y on its own. The vectors run one round
// behind, and the lane they shift out (the low digit, which the scalar
// holds) is never read. The vector side adds the high halves into a fresh
// register and joins it after the shift, so that its own chain is two
// multiply-adds long.
template <std::size_t V, std::size_t N>
CV_IFMA_TARGET void amm(word* const* r, const word* const* a, const word* const* b,
                        const ifma_modulus* const* M) {
    using u128 = unsigned __int128;
    const std::size_t L = M[0]->digits;
    const __m512i zero = _mm512_setzero_si512();
    __m512i acc[N][V], av[N][V], mv[N][V];
    word k0[N], a0[N], a1[N], m0[N], m1[N], low[N];
    for (std::size_t n = 0; n < N; ++n) {
        k0[n] = M[n]->k0;
        a0[n] = a[n][0];
        a1[n] = a[n][1];
        m0[n] = M[n]->m[0];
        m1[n] = M[n]->m[1];
        low[n] = (a0[n] * b[n][0]) & kMask52;
        for (std::size_t k = 0; k < V; ++k) {
            acc[n][k] = zero;
            av[n][k] = _mm512_load_si512(a[n] + kLanes * k);
            mv[n][k] = _mm512_load_si512(M[n]->m + kLanes * k);
        }
    }
    for (std::size_t i = 0; i < L; ++i) {
        for (std::size_t n = 0; n < N; ++n) {
            const word bi = b[n][i];
            const word y = (low[n] * k0[n]) & kMask52;
            const __m512i bv = _mm512_set1_epi64(static_cast<long long>(bi));
            const __m512i yv = _mm512_set1_epi64(static_cast<long long>(y));
            // Digit i + 1 as it stands before this round.
            const auto up =
                static_cast<word>(_mm_extract_epi64(_mm512_castsi512_si128(acc[n][0]), 1));
            __m512i t[V], h[V];
            for (std::size_t k = 0; k < V; ++k) {
                t[k] = _mm512_madd52lo_epu64(acc[n][k], av[n][k], bv);
                h[k] = _mm512_madd52hi_epu64(zero, av[n][k], bv);
            }
            for (std::size_t k = 0; k < V; ++k) {
                t[k] = _mm512_madd52lo_epu64(t[k], mv[n][k], yv);
                h[k] = _mm512_madd52hi_epu64(h[k], mv[n][k], yv);
            }
            for (std::size_t k = 0; k + 1 < V; ++k)
                acc[n][k] = _mm512_add_epi64(_mm512_alignr_epi64(t[k + 1], t[k], 1), h[k]);
            acc[n][V - 1] = _mm512_add_epi64(_mm512_alignr_epi64(zero, t[V - 1], 1), h[V - 1]);
            // The scalar side: digit i is a multiple of 2^52 once m y is in;
            // its carry and the products' high halves go to digit i + 1.
            const u128 p0 = static_cast<u128>(a0[n]) * bi;
            const u128 q0 = static_cast<u128>(m0[n]) * y;
            const word carry = (low[n] + (static_cast<word>(q0) & kMask52)) >> 52;
            word next = up + ((a1[n] * bi) & kMask52) + ((m1[n] * y) & kMask52) +
                        static_cast<word>(p0 >> 52) + static_cast<word>(q0 >> 52) + carry;
            if (i + 1 < L)
                next += (a0[n] * b[n][i + 1]) & kMask52;
            low[n] = next;
        }
    }
    for (std::size_t n = 0; n < N; ++n) {
        acc[n][0] = _mm512_mask_set1_epi64(acc[n][0], 1, static_cast<long long>(low[n]));
        normalise<V>(acc[n]);
        for (std::size_t k = 0; k < V; ++k)
            _mm512_store_si512(r[n] + kLanes * k, acc[n][k]);
    }
}

template <std::size_t N>
using amm_fn = void (*)(word* const*, const word* const*, const word* const*,
                        const ifma_modulus* const*);

template <std::size_t N> amm_fn<N> amm_for(std::size_t vecs) {
    switch (vecs) {
    case 2:
        return &amm<2, N>;
    case 3:
        return &amm<3, N>;
    case 4:
        return &amm<4, N>;
    case 5:
        return &amm<5, N>;
    case 6:
        return &amm<6, N>;
    case 7:
        return &amm<7, N>;
    case 8:
        return &amm<8, N>;
    case 9:
        return &amm<9, N>;
    default:
        return &amm<10, N>;
    }
}

// out = entry `index` of the table, every entry read (entries of V
// vectors): each entry is blended in under a lane mask that is all ones for
// the entry wanted and all zeros otherwise, so no address and no branch
// depends on the index.
CV_IFMA_TARGET void table_read(word* out, const word* table, std::size_t entries, std::size_t vecs,
                               word index) {
    __m512i v[kMaxVecs];
    for (std::size_t k = 0; k < vecs; ++k)
        v[k] = _mm512_setzero_si512();
    const __m512i want = _mm512_set1_epi64(static_cast<long long>(index));
    __m512i counter = _mm512_setzero_si512();
    const __m512i step = _mm512_set1_epi64(1);
    for (std::size_t e = 0; e < entries; ++e) {
        const __mmask8 mask = _mm512_cmpeq_epi64_mask(counter, want);
        counter = _mm512_add_epi64(counter, step);
        const word* entry = table + e * kLanes * vecs;
        for (std::size_t k = 0; k < vecs; ++k)
            v[k] = _mm512_mask_mov_epi64(v[k], mask, _mm512_load_si512(entry + kLanes * k));
    }
    for (std::size_t k = 0; k < vecs; ++k)
        _mm512_store_si512(out + kLanes * k, v[k]);
}

// The running state of one exponentiation: its modulus and numbers, 52-bit.
struct ifma_chain {
    ifma_modulus M;
    alignas(64) word acc[kMaxDigits];
    alignas(64) word base[kMaxDigits]; // the base in Montgomery form
    alignas(64) word tmp[kMaxDigits];
};

// Starts a chain: the base (below m, 64-bit words) into Montgomery form.
template <std::size_t N>
void start(ifma_chain* const* c, const word* const* base, const mont_modulus* const* mm) {
    const word* a[N];
    const word* b[N];
    word* r[N];
    const ifma_modulus* M[N];
    for (std::size_t n = 0; n < N; ++n) {
        prepare(c[n]->M, *mm[n]);
        to_digits(c[n]->tmp, kLanes * c[n]->M.vecs, base[n], mm[n]->words);
        a[n] = c[n]->tmp;
        b[n] = c[n]->M.rr;
        r[n] = c[n]->base;
        M[n] = &c[n]->M;
    }
    amm_for<N>(c[0]->M.vecs)(r, a, b, M);
}

// Ends a chain: acc out of Montgomery form, reduced below m, into words.
template <std::size_t N>
void finish(ifma_chain* const* c, word* const* out, const mont_modulus* const* mm) {
    const word* a[N];
    const word* b[N];
    word* r[N];
    const ifma_modulus* M[N];
    alignas(64) word one[kMaxDigits] = {1};
    for (std::size_t n = 0; n < N; ++n) {
        a[n] = c[n]->acc;
        b[n] = one;
        r[n] = c[n]->acc;
        M[n] = &c[n]->M;
    }
    amm_for<N>(c[0]->M.vecs)(r, a, b, M);
    for (std::size_t n = 0; n < N; ++n) {
        word w[max_words];
        from_digits(w, mm[n]->words, c[n]->acc, c[n]->M.digits);
        mont_final_subtract(out[n], w, 0, mm[n]->n, mm[n]->words);
    }
}

inline word window_at(const word* e, std::size_t ewords, std::size_t pos, unsigned width) {
    return exponent_window(e, ewords, pos, width);
}

// N fixed-window exponentiations side by side (the exponents of the same
// length).
template <std::size_t N>
void power_fixed(ifma_chain* const* c, const word* const* e, std::size_t ewords) {
    const std::size_t vecs = c[0]->M.vecs, stride = kLanes * vecs;
    const amm_fn<N> mul = amm_for<N>(vecs);
    const std::size_t bits = 64 * ewords;
    const unsigned wb = fixed_window_bits(bits);
    const std::size_t entries = std::size_t(1) << wb;
    alignas(64) word tables[N][32 * kMaxDigits];
    const word* a[N];
    const word* b[N];
    word* r[N];
    const ifma_modulus* M[N];
    for (std::size_t n = 0; n < N; ++n) {
        M[n] = &c[n]->M;
        std::memcpy(tables[n], c[n]->M.one, stride * sizeof(word));
        std::memcpy(tables[n] + stride, c[n]->base, stride * sizeof(word));
    }
    for (std::size_t i = 2; i < entries; ++i) {
        for (std::size_t n = 0; n < N; ++n) {
            a[n] = tables[n] + (i % 2 == 0 ? i / 2 : i - 1) * stride;
            b[n] = tables[n] + (i % 2 == 0 ? i / 2 : 1) * stride;
            r[n] = tables[n] + i * stride;
        }
        mul(r, a, b, M);
    }
    const std::size_t windows = (bits + wb - 1) / wb;
    std::size_t pos = (windows - 1) * wb;
    for (std::size_t n = 0; n < N; ++n) {
        table_read(c[n]->acc, tables[n], entries, vecs, window_at(e[n], ewords, pos, wb));
        a[n] = c[n]->acc;
        r[n] = c[n]->acc;
    }
    while (pos != 0) {
        pos -= wb;
        for (std::size_t n = 0; n < N; ++n)
            b[n] = c[n]->acc;
        for (unsigned s = 0; s < wb; ++s)
            mul(r, a, b, M);
        for (std::size_t n = 0; n < N; ++n) {
            table_read(c[n]->tmp, tables[n], entries, vecs, window_at(e[n], ewords, pos, wb));
            b[n] = c[n]->tmp;
        }
        mul(r, a, b, M);
    }
    for (std::size_t n = 0; n < N; ++n)
        wipe(tables[n], entries * stride * sizeof(word));
}

bool bit_of(const word* e, std::size_t i) {
    return ((e[i / 64] >> (i % 64)) & 1u) != 0;
}

unsigned sliding_window_bits(std::size_t bits) {
    return bits > 671 ? 6 : bits > 239 ? 5 : bits > 79 ? 4 : bits > 23 ? 3 : 1;
}

} // namespace

void ifma_power_public(word* out, const word* base, const word* e, std::size_t ewords,
                       std::size_t bits, const mont_modulus& m) {
    (void)ewords;
    ifma_chain chain;
    ifma_chain* c[1] = {&chain};
    const mont_modulus* mm[1] = {&m};
    start<1>(c, &base, mm);
    const std::size_t vecs = chain.M.vecs, stride = kLanes * vecs;
    const amm_fn<1> mul = amm_for<1>(vecs);
    const ifma_modulus* M[1] = {&chain.M};
    const unsigned wb = sliding_window_bits(bits);
    const std::size_t entries = std::size_t(1) << (wb - 1);
    alignas(64) word table[32 * kMaxDigits]; // base^1, ^3, ...
    std::memcpy(table, chain.base, stride * sizeof(word));
    {
        const word* a[1] = {chain.base};
        word* r[1] = {chain.tmp};
        mul(r, a, a, M);
        for (std::size_t i = 1; i < entries; ++i) {
            const word* x[1] = {table + (i - 1) * stride};
            const word* y[1] = {chain.tmp};
            word* z[1] = {table + i * stride};
            mul(z, x, y, M);
        }
    }
    word* acc[1] = {chain.acc};
    const word* accc[1] = {chain.acc};
    bool started = false;
    std::int64_t i = static_cast<std::int64_t>(bits) - 1;
    while (i >= 0) {
        if (!bit_of(e, static_cast<std::size_t>(i))) {
            mul(acc, accc, accc, M);
            --i;
            continue;
        }
        std::int64_t j = i - static_cast<std::int64_t>(wb) + 1;
        if (j < 0)
            j = 0;
        while (!bit_of(e, static_cast<std::size_t>(j)))
            ++j;
        std::size_t value = 0;
        for (std::int64_t b = i; b >= j; --b)
            value = (value << 1) | (bit_of(e, static_cast<std::size_t>(b)) ? 1u : 0u);
        if (started) {
            for (std::int64_t s = i; s >= j; --s)
                mul(acc, accc, accc, M);
            const word* entry[1] = {table + (value >> 1) * stride};
            mul(acc, accc, entry, M);
        } else {
            std::memcpy(chain.acc, table + (value >> 1) * stride, stride * sizeof(word));
            started = true;
        }
        i = j - 1;
    }
    if (!started)
        std::memcpy(chain.acc, chain.M.one, stride * sizeof(word));
    finish<1>(c, &out, mm);
}

void ifma_power_secret(word* out, const word* base, const word* e, std::size_t ewords,
                       const mont_modulus& m) {
    ifma_chain chain;
    ifma_chain* c[1] = {&chain};
    const mont_modulus* mm[1] = {&m};
    start<1>(c, &base, mm);
    power_fixed<1>(c, &e, ewords);
    finish<1>(c, &out, mm);
    wipe(&chain, sizeof chain);
}

void ifma_power_secret_x2(word* out1, const word* base1, const word* e1, const mont_modulus& m1,
                          word* out2, const word* base2, const word* e2, const mont_modulus& m2,
                          std::size_t ewords) {
    ifma_chain chains[2];
    ifma_chain* c[2] = {&chains[0], &chains[1]};
    const mont_modulus* mm[2] = {&m1, &m2};
    const word* bases[2] = {base1, base2};
    const word* es[2] = {e1, e2};
    word* outs[2] = {out1, out2};
    start<2>(c, bases, mm);
    power_fixed<2>(c, es, ewords);
    finish<2>(c, outs, mm);
    wipe(chains, sizeof chains);
}

#undef CV_IFMA_TARGET

} // namespace bignum::detail::modarith

#endif
