#include "ec/comb.h"

#include "base/cpu_features.h"
#include "base/wipe.h"

#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ec::detail {

namespace {

// Bits pos .. pos+7 of k (pos may be -1: a zero bit below the scalar), the
// eight bits one Booth digit is read from. Positions are public.
template <std::size_t N> u64 window_bits(const Limbs<N>& k, long pos) {
    if (pos < 0) {
        return (k.v[0] << 1) & 0xff;
    }
    const auto p = static_cast<std::size_t>(pos);
    const std::size_t word = p / 64, off = p % 64;
    if (word >= N) {
        return 0;
    }
    u64 w = k.v[word] >> off;
    if (off > 56 && word + 1 < N) {
        w |= k.v[word + 1] << (64 - off);
    }
    return w & 0xff;
}

// The signed digit of eight window bits: magnitude 0..64 and sign (1 when
// negative), computed without branches.
inline void booth_digit(u64 w, u64& magnitude, u64& negative) {
    const u64 s = mask_of(w >> 7);
    u64 d = ((255 - w) & s) | (w & ~s);
    d = (d >> 1) + (d & 1);
    magnitude = d;
    negative = s & 1;
}

} // namespace

void select_entry_portable(u64* out, const u64* table, std::size_t count, std::size_t words,
                           u64 index) {
    for (std::size_t w = 0; w < words; ++w) {
        out[w] = 0;
    }
    for (std::size_t j = 0; j < count; ++j) {
        const u64 m = mask_of(is_zero_word((j + 1) ^ index));
        for (std::size_t w = 0; w < words; ++w) {
            out[w] |= table[j * words + w] & m;
        }
    }
}

#if defined(__x86_64__)
// words is a multiple of 4 (8 for P-256, 12 for P-384), at most 12: one
// pass over the table with up to three accumulators.
__attribute__((target("avx2"))) void
select_entry_avx2(u64* out, const u64* table, std::size_t count, std::size_t words, u64 index) {
    const __m256i want = _mm256_set1_epi64x(static_cast<long long>(index));
    const __m256i one = _mm256_set1_epi64x(1);
    const std::size_t vectors = words / 4;
    __m256i acc[3] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    __m256i number = one;
    for (std::size_t j = 0; j < count; ++j) {
        const __m256i m = _mm256_cmpeq_epi64(number, want);
        const u64* entry = table + j * words;
        for (std::size_t v = 0; v < vectors && v < 3; ++v) {
            const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(entry + 4 * v));
            acc[v] = _mm256_or_si256(acc[v], _mm256_and_si256(e, m));
        }
        number = _mm256_add_epi64(number, one);
    }
    for (std::size_t v = 0; v < vectors && v < 3; ++v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * v), acc[v]);
    }
}
#endif

void select_entry(u64* out, const u64* table, std::size_t count, std::size_t words, u64 index) {
#if defined(__x86_64__)
    static const bool avx2 = certivane::cpu_features().avx2_bmi2;
    if (avx2 && words % 4 == 0 && words <= 12) {
        select_entry_avx2(out, table, count, words, index);
        return;
    }
#endif
    select_entry_portable(out, table, count, words, index);
}

// The tables are data compiled into the program (ec/comb_tables.inc, made at
// build time by ec/gen/comb_tables.cpp from build_comb_table): building them
// at run time cost a short-lived process, one key or one signature, more
// than all its other arithmetic together.
namespace {
#include "ec/comb_tables.inc"
} // namespace

template <typename C> const typename Comb<C>::Table& Comb<C>::table() {
    if constexpr (std::is_same_v<C, P256>) {
        return kCombTableP256;
    } else {
        return kCombTableP384;
    }
}

template <typename C> void Comb<C>::mul_base(Point& r, const Limbs<N>& k) {
    const Table& tab = table();
    Point acc = K::infinity();
    Affine sel;
    Point sum;
    u64 words[2 * N];
    for (std::size_t i = 0; i < windows; ++i) {
        u64 magnitude = 0, negative = 0;
        booth_digit(window_bits(k, static_cast<long>(i * width) - 1), magnitude, negative);
        // Read every entry; keep the one whose index matches.
        static_assert(sizeof(Affine) == 2 * N * sizeof(u64), "entries are packed words");
        select_entry(words, tab.t[i][0].x.v, entries, 2 * N, magnitude);
        for (std::size_t l = 0; l < N; ++l) {
            sel.x.v[l] = words[l];
            sel.y.v[l] = words[N + l];
        }
        Fe negy;
        K::F::neg(negy, sel.y);
        select_n<N>(sel.y.v, mask_of(negative), negy.v, sel.y.v);
        K::add_affine(sum, acc, sel);
        // A zero digit adds nothing: keep acc.
        K::select(acc, mask_of(is_zero_word(magnitude)), acc, sum);
    }
    r = acc;
    wipe(&acc, sizeof acc);
    wipe(&sum, sizeof sum);
    wipe(&sel, sizeof sel);
    wipe(words, sizeof words);
}

template <typename C> void Comb<C>::mul_base_public(Point& r, const Limbs<N>& k) {
    const Table& tab = table();
    Point acc = K::infinity();
    for (std::size_t i = 0; i < windows; ++i) {
        u64 magnitude = 0, negative = 0;
        booth_digit(window_bits(k, static_cast<long>(i * width) - 1), magnitude, negative);
        if (magnitude == 0) {
            continue;
        }
        Affine sel = tab.t[i][magnitude - 1];
        if (negative != 0) {
            K::F::neg(sel.y, sel.y);
        }
        K::jadd_affine(acc, acc, sel);
    }
    r = acc;
}

template <typename C> void Comb<C>::mul_public(Point& r, const Limbs<N>& k, const Point& q) {
    // Width-5 NAF: odd digits in [-15, 15], at most one non-zero in any
    // five consecutive positions.
    constexpr std::size_t bits = 64 * N + 1;
    signed char naf[bits] = {};
    u64 x[N + 1];
    for (std::size_t i = 0; i < N; ++i) {
        x[i] = k.v[i];
    }
    x[N] = 0;
    std::size_t top = 0;
    for (std::size_t pos = 0; pos < bits; ++pos) {
        bool zero = true;
        for (std::size_t i = 0; i <= N; ++i) {
            zero = zero && x[i] == 0;
        }
        if (zero) {
            break;
        }
        if ((x[0] & 1) != 0) {
            auto d = static_cast<int>(x[0] & 31);
            if (d >= 16) {
                d -= 32;
            }
            naf[pos] = static_cast<signed char>(d);
            // x -= d, exact: afterwards x is divisible by 32.
            if (d > 0) {
                u64 borrow = static_cast<u64>(d);
                for (std::size_t i = 0; i <= N && borrow != 0; ++i) {
                    const u64 before = x[i];
                    x[i] = before - borrow;
                    borrow = before < borrow ? 1 : 0;
                }
            } else {
                u64 carry = static_cast<u64>(-d);
                for (std::size_t i = 0; i <= N && carry != 0; ++i) {
                    x[i] += carry;
                    carry = x[i] < carry ? 1 : 0;
                }
            }
            top = pos;
        }
        for (std::size_t i = 0; i < N; ++i) {
            x[i] = (x[i] >> 1) | (x[i + 1] << 63);
        }
        x[N] >>= 1;
    }

    Point odd[8]; // q, 3q, ..., 15q
    Point twice;
    K::jdbl(twice, q);
    odd[0] = q;
    for (std::size_t i = 1; i < 8; ++i) {
        K::jadd(odd[i], odd[i - 1], twice);
    }
    // Each entry is added several times: its Z^2 and Z^3 once.
    Fe zz[8], zzz[8];
    for (std::size_t i = 0; i < 8; ++i) {
        K::F::sqr(zz[i], odd[i].z);
        K::F::mul(zzz[i], zz[i], odd[i].z);
    }
    Point acc = K::infinity();
    for (std::size_t pos = top + 1; pos-- > 0;) {
        K::jdbl(acc, acc);
        const int d = naf[pos];
        if (d > 0) {
            K::jadd_zz(acc, acc, odd[d / 2], zz[d / 2], zzz[d / 2]);
        } else if (d < 0) {
            Point neg = odd[(-d) / 2];
            K::F::neg(neg.y, neg.y);
            K::jadd_zz(acc, acc, neg, zz[(-d) / 2], zzz[(-d) / 2]);
        }
    }
    r = acc;
}

template struct Comb<P256>;
template struct Comb<P384>;

} // namespace ec::detail
