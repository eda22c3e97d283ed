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
#include <type_traits>

#include "base/wipe.h"
#include "bignum/detail/ct_impl.h"
#include "bignum/detail/mont_fixed.h"
#include "bignum/detail/word_kernels.h"

namespace bignum::detail::modarith {

namespace {

#define CV_IFMA_TARGET __attribute__((target("avx512f,avx512vl,avx512ifma,bmi2")))

constexpr word kMask52 = (static_cast<word>(1) << 52) - 1;
constexpr std::size_t kLanes = 8; // 64-bit lanes per register
constexpr std::size_t kMaxDigits = ifma_max_digits;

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

// The sizes and the digits of the modulus n[0, w).
void prepare_digits(ifma_modulus& M, const word* n, std::size_t w) {
    M.words = w;
    M.digits = (64 * w + 2 + 51) / 52;
    M.vecs = (M.digits + kLanes - 1) / kLanes;
    M.k0 = mont_neg_inverse(n[0]) & kMask52;
    std::memcpy(M.n, n, w * sizeof(word));
    to_digits(M.m, kLanes * M.vecs, n, w);
}

// For a secret modulus: no branch and no address on its value.
void prepare(ifma_modulus& M, const mont_modulus& mm) {
    const std::size_t w = mm.words;
    prepare_digits(M, mm.n, w);
    const std::size_t total = kLanes * M.vecs;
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
    wipe(x, sizeof x);
    wipe(t, sizeof t);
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
// chains, digits normalised; r may be a or b. Digits of a and b from L on
// are zero.
//
// Round i adds a b[i] + m y to the running total and drops its low digit.
// Two things would make the rounds wait on one another:
// - the reduction multiplier y needs the running total's low digit. The
//   scalar side keeps that digit itself: digit i + 1 is lane 2 of the
//   vectors as they stood a round earlier, plus what rounds i - 1 and i add
//   there, plus the carry out of digit i. Their contributions from a and b
//   are known before the first round (one vector pass fills `ahead`), those
//   from m y come from scalar products, so the vectors may run two rounds
//   behind the scalar side;
// - the shift of the running total down one lane (a lane rotation, five
//   cycles here). The products are therefore taken with a and m shifted
//   down a lane beforehand for their low halves, summed from zero, and the
//   shifted total is only added to them: the total's own chain per round is
//   one rotation and one addition.
// The scalar products use y 2^12 (t below): its high word against m[0] is
// the high half of m[0] y, and its low word, shifted, the low half of m[1] y.
template <std::size_t V, std::size_t N>
CV_IFMA_TARGET void amm(word* const* r, const word* const* a, const word* const* b,
                        const ifma_modulus* const* M) {
    using u128 = unsigned __int128;
    const std::size_t L = M[0]->digits;
    const __m512i zero = _mm512_setzero_si512();
    __m512i acc[N][V], av[N][V], ad[N][V], mv[N][V], md[N][V];
    alignas(64) word ahead[N][kLanes * V];
    word k0s[N], m0[N], m1[N], m2[N], low[N], lane2[N], held[N];
    for (std::size_t n = 0; n < N; ++n) {
        k0s[n] = M[n]->k0 << 12;
        m0[n] = M[n]->m[0];
        m1[n] = M[n]->m[1];
        m2[n] = M[n]->m[2];
        low[n] = (a[n][0] * b[n][0]) & kMask52;
        lane2[n] = 0;
        held[n] = 0;
        __m512i bv[V];
        for (std::size_t k = 0; k < V; ++k) {
            acc[n][k] = zero;
            av[n][k] = _mm512_load_si512(a[n] + kLanes * k);
            mv[n][k] = _mm512_load_si512(M[n]->m + kLanes * k);
            const std::size_t lanes = L > kLanes * k ? L - kLanes * k : 0;
            const auto live = static_cast<__mmask8>(lanes >= kLanes ? 0xff : (1u << lanes) - 1);
            bv[k] = _mm512_maskz_load_epi64(live, b[n] + kLanes * k);
        }
        // ahead[i]: what a and b give digit i + 1 in rounds i - 1 and i,
        // and the low half of a[0] b[i + 1], which the scalar side adds to
        // digit i + 1 before it forms the next multiplier.
        const __m512i a0 = _mm512_set1_epi64(static_cast<long long>(a[n][0]));
        const __m512i a1 = _mm512_set1_epi64(static_cast<long long>(a[n][1]));
        const __m512i a2 = _mm512_set1_epi64(static_cast<long long>(a[n][2]));
        for (std::size_t k = 0; k < V; ++k) {
            ad[n][k] = _mm512_alignr_epi64(k + 1 < V ? av[n][k + 1] : zero, av[n][k], 1);
            md[n][k] = _mm512_alignr_epi64(k + 1 < V ? mv[n][k + 1] : zero, mv[n][k], 1);
            const __m512i bnext = _mm512_alignr_epi64(k + 1 < V ? bv[k + 1] : zero, bv[k], 1);
            const __m512i bprev = _mm512_alignr_epi64(bv[k], k != 0 ? bv[k - 1] : zero, 7);
            __m512i x = _mm512_madd52lo_epu64(zero, bv[k], a1);
            x = _mm512_madd52hi_epu64(x, bv[k], a0);
            x = _mm512_madd52lo_epu64(x, bnext, a0);
            x = _mm512_madd52lo_epu64(x, bprev, a2);
            x = _mm512_madd52hi_epu64(x, bprev, a1);
            _mm512_store_si512(ahead[n] + kLanes * k, x);
        }
    }
    for (std::size_t i = 0; i < L; ++i) {
        for (std::size_t n = 0; n < N; ++n) {
            // low is digit i with a[0] b[i] in; digit i is a multiple of
            // 2^52 once m[0] y is in, so its carry is its top plus one
            // unless its low 52 bits are zero.
            const word t = low[n] * k0s[n];
            const word y = t >> 12;
            const u128 p0 = static_cast<u128>(t) * m0[n];
            const u128 p1 = static_cast<u128>(t) * m1[n];
            const word lo_m2 = (t * m2[n]) >> 12;
            const word carry = (low[n] + kMask52) >> 52;
            const word behind = lane2[n];
            lane2[n] =
                static_cast<word>(_mm_cvtsi128_si64(_mm512_extracti32x4_epi32(acc[n][0], 1)));
            const __m512i bi = _mm512_set1_epi64(static_cast<long long>(b[n][i]));
            const __m512i yv = _mm512_set1_epi64(static_cast<long long>(y));
            for (std::size_t k = 0; k < V; ++k) {
                __m512i x = _mm512_madd52lo_epu64(zero, ad[n][k], bi);
                x = _mm512_madd52hi_epu64(x, av[n][k], bi);
                x = _mm512_madd52lo_epu64(x, md[n][k], yv);
                x = _mm512_madd52hi_epu64(x, mv[n][k], yv);
                const __m512i shifted =
                    _mm512_alignr_epi64(k + 1 < V ? acc[n][k + 1] : zero, acc[n][k], 1);
                acc[n][k] = _mm512_add_epi64(shifted, x);
            }
            low[n] = behind + ahead[n][i] + held[n] + (static_cast<word>(p1) >> 12) +
                     static_cast<word>(p0 >> 64) + carry;
            // Round i's share of digit i + 2 from m: for the next digit.
            held[n] = lo_m2 + static_cast<word>(p1 >> 64);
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

// The instance of a kernel templated on the register count, for `vecs`
// registers (2 to 10): make(integral_constant<vecs>) names it.
template <typename Fn, typename Make> Fn for_vecs(std::size_t vecs, Make make) {
    switch (vecs) {
    case 2:
        return make(std::integral_constant<std::size_t, 2>{});
    case 3:
        return make(std::integral_constant<std::size_t, 3>{});
    case 4:
        return make(std::integral_constant<std::size_t, 4>{});
    case 5:
        return make(std::integral_constant<std::size_t, 5>{});
    case 6:
        return make(std::integral_constant<std::size_t, 6>{});
    case 7:
        return make(std::integral_constant<std::size_t, 7>{});
    case 8:
        return make(std::integral_constant<std::size_t, 8>{});
    case 9:
        return make(std::integral_constant<std::size_t, 9>{});
    default:
        return make(std::integral_constant<std::size_t, 10>{});
    }
}

template <std::size_t N> amm_fn<N> amm_for(std::size_t vecs) {
    return for_vecs<amm_fn<N>>(vecs, [](auto v) { return &amm<decltype(v)::value, N>; });
}

// out = entry `index` of the table, every entry read (entries of V
// vectors): each entry is blended in under a lane mask that is all ones for
// the entry wanted and all zeros otherwise, so no address and no branch
// depends on the index.
template <std::size_t V>
CV_IFMA_TARGET void table_read(word* out, const word* table, std::size_t entries, word index) {
    __m512i v[V];
    for (std::size_t k = 0; k < V; ++k)
        v[k] = _mm512_setzero_si512();
    const __m512i want = _mm512_set1_epi64(static_cast<long long>(index));
    __m512i counter = _mm512_setzero_si512();
    const __m512i step = _mm512_set1_epi64(1);
    for (std::size_t e = 0; e < entries; ++e) {
        const __mmask8 mask = _mm512_cmpeq_epi64_mask(counter, want);
        counter = _mm512_add_epi64(counter, step);
        const word* entry = table + e * kLanes * V;
        for (std::size_t k = 0; k < V; ++k)
            v[k] = _mm512_mask_mov_epi64(v[k], mask, _mm512_load_si512(entry + kLanes * k));
    }
    for (std::size_t k = 0; k < V; ++k)
        _mm512_store_si512(out + kLanes * k, v[k]);
}

using table_read_fn = void (*)(word*, const word*, std::size_t, word);

table_read_fn table_read_for(std::size_t vecs) {
    return for_vecs<table_read_fn>(vecs, [](auto v) { return &table_read<decltype(v)::value>; });
}

// The running state of one exponentiation: its modulus and numbers, 52-bit.
struct ifma_chain {
    const ifma_modulus* M;
    alignas(64) word acc[kMaxDigits];
    alignas(64) word base[kMaxDigits]; // the base in Montgomery form
    alignas(64) word tmp[kMaxDigits];
};

// Starts a chain: the base (below m, 64-bit words) into Montgomery form.
template <std::size_t N> void start(ifma_chain* const* c, const word* const* base) {
    const word* a[N];
    const word* b[N];
    word* r[N];
    const ifma_modulus* M[N];
    for (std::size_t n = 0; n < N; ++n) {
        M[n] = c[n]->M;
        to_digits(c[n]->tmp, kLanes * M[n]->vecs, base[n], M[n]->words);
        a[n] = c[n]->tmp;
        b[n] = M[n]->rr;
        r[n] = c[n]->base;
    }
    amm_for<N>(M[0]->vecs)(r, a, b, M);
}

// Ends a chain: acc out of Montgomery form, reduced below m, into words.
template <std::size_t N> void finish(ifma_chain* const* c, word* const* out) {
    const word* a[N];
    const word* b[N];
    word* r[N];
    const ifma_modulus* M[N];
    alignas(64) word one[kMaxDigits] = {1};
    for (std::size_t n = 0; n < N; ++n) {
        a[n] = c[n]->acc;
        b[n] = one;
        r[n] = c[n]->acc;
        M[n] = c[n]->M;
    }
    amm_for<N>(M[0]->vecs)(r, a, b, M);
    for (std::size_t n = 0; n < N; ++n) {
        word w[max_words];
        from_digits(w, M[n]->words, c[n]->acc, M[n]->digits);
        mont_final_subtract(out[n], w, 0, M[n]->n, M[n]->words);
        wipe(w, sizeof w);
    }
}

inline word window_at(const word* e, std::size_t ewords, std::size_t pos, unsigned width) {
    return exponent_window(e, ewords, pos, width);
}

// N fixed-window exponentiations side by side (the exponents of the same
// length).
template <std::size_t N>
void power_fixed(ifma_chain* const* c, const word* const* e, std::size_t ewords) {
    const std::size_t vecs = c[0]->M->vecs, stride = kLanes * vecs;
    const amm_fn<N> mul = amm_for<N>(vecs);
    const table_read_fn read = table_read_for(vecs);
    const std::size_t bits = 64 * ewords;
    const unsigned wb = fixed_window_bits(bits);
    const std::size_t entries = std::size_t(1) << wb;
    alignas(64) word tables[N][32 * kMaxDigits];
    const word* a[N];
    const word* b[N];
    word* r[N];
    const ifma_modulus* M[N];
    for (std::size_t n = 0; n < N; ++n) {
        M[n] = c[n]->M;
        std::memcpy(tables[n], M[n]->one, stride * sizeof(word));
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
        read(c[n]->acc, tables[n], entries, window_at(e[n], ewords, pos, wb));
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
            read(c[n]->tmp, tables[n], entries, window_at(e[n], ewords, pos, wb));
            b[n] = c[n]->tmp;
        }
        mul(r, a, b, M);
    }
    for (std::size_t n = 0; n < N; ++n)
        wipe(tables[n], entries * stride * sizeof(word));
}

// The products leave secret digits in their frames (the digits ahead and
// spilled registers); they are not wiped one product at a time, so a
// secret exponentiation ends by overwriting the stack below its caller,
// deeper than any product's frame reaches.
__attribute__((noinline)) void scrub_stack() {
    alignas(64) unsigned char area[16384];
    wipe(area, sizeof area);
}

bool bit_of(const word* e, std::size_t i) {
    return ((e[i / 64] >> (i % 64)) & 1u) != 0;
}

unsigned sliding_window_bits(std::size_t bits) {
    return bits > 671 ? 6 : bits > 239 ? 5 : bits > 79 ? 4 : bits > 23 ? 3 : 1;
}

} // namespace

void ifma_prepare_public(ifma_modulus& M, const word* n, std::size_t words) {
    prepare_digits(M, n, words);
    std::size_t nv = words; // the division wants a nonzero top word
    while (nv > 1 && n[nv - 1] == 0)
        --nv;
    // one = 2^(52 L) mod n, rr = one^2 mod n, each from one division.
    const std::size_t bit = 52 * M.digits, uw = bit / 64 + 1;
    word u[2 * max_words + 2] = {}, q[2 * max_words + 2], x[max_words] = {};
    u[bit / 64] = static_cast<word>(1) << (bit % 64);
    divmod_words(u, uw, n, nv, q, x);
    const std::size_t total = kLanes * M.vecs;
    to_digits(M.one, total, x, words);
    mul_school(x, words, x, words, u);
    divmod_words(u, 2 * words, n, nv, q, x);
    to_digits(M.rr, total, x, words);
}

void ifma_power_public(word* out, const word* base, const word* e, std::size_t ewords,
                       std::size_t bits, const ifma_modulus& modulus) {
    (void)ewords;
    ifma_chain chain;
    chain.M = &modulus;
    ifma_chain* c[1] = {&chain};
    start<1>(c, &base);
    const std::size_t vecs = modulus.vecs, stride = kLanes * vecs;
    const amm_fn<1> mul = amm_for<1>(vecs);
    const ifma_modulus* M[1] = {&modulus};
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
        std::memcpy(chain.acc, modulus.one, stride * sizeof(word));
    finish<1>(c, &out);
}

void ifma_power_public(word* out, const word* base, const word* e, std::size_t ewords,
                       std::size_t bits, const mont_modulus& m) {
    ifma_modulus M;
    prepare(M, m);
    ifma_power_public(out, base, e, ewords, bits, M);
}

void ifma_mul_mod(word* out, const word* a, const word* b, const ifma_modulus& modulus) {
    ifma_chain chain;
    chain.M = &modulus;
    ifma_chain* c[1] = {&chain};
    start<1>(c, &a); // chain.base = a R
    to_digits(chain.tmp, kLanes * modulus.vecs, b, modulus.words);
    const word* x[1] = {chain.base};
    const word* y[1] = {chain.tmp};
    word* z[1] = {chain.acc};
    const ifma_modulus* M[1] = {&modulus};
    amm_for<1>(modulus.vecs)(z, x, y, M); // a b R / R: ordinary, below 2 n
    word w[max_words];
    from_digits(w, modulus.words, chain.acc, modulus.digits);
    mont_final_subtract(out, w, 0, modulus.n, modulus.words);
    wipe(w, sizeof w);
    wipe(&chain, sizeof chain);
}

void ifma_power_secret(word* out, const word* base, const word* e, std::size_t ewords,
                       const mont_modulus& m) {
    ifma_modulus modulus;
    prepare(modulus, m);
    ifma_chain chain;
    chain.M = &modulus;
    ifma_chain* c[1] = {&chain};
    start<1>(c, &base);
    power_fixed<1>(c, &e, ewords);
    finish<1>(c, &out);
    wipe(&chain, sizeof chain);
    wipe(&modulus, sizeof modulus);
    scrub_stack();
}

void ifma_power_secret_x2(word* out1, const word* base1, const word* e1, const mont_modulus& m1,
                          word* out2, const word* base2, const word* e2, const mont_modulus& m2,
                          std::size_t ewords) {
    ifma_modulus moduli[2];
    prepare(moduli[0], m1);
    prepare(moduli[1], m2);
    ifma_chain chains[2];
    chains[0].M = &moduli[0];
    chains[1].M = &moduli[1];
    ifma_chain* c[2] = {&chains[0], &chains[1]};
    const word* bases[2] = {base1, base2};
    const word* es[2] = {e1, e2};
    word* outs[2] = {out1, out2};
    start<2>(c, bases);
    power_fixed<2>(c, es, ewords);
    finish<2>(c, outs);
    wipe(chains, sizeof chains);
    wipe(moduli, sizeof moduli);
    scrub_stack();
}

#undef CV_IFMA_TARGET

} // namespace bignum::detail::modarith

#endif
