#pragma once
// Modular inversion in constant time by Bernstein and Yang's divsteps
// ("Fast constant-time gcd computation and modular inversion", 2019): a
// fixed number of steps, each of them branch-free, drives g of (f, g) =
// (m, a) to zero while a 2x2 matrix tracks the combination; the inverse is
// carried along as d with f = d a (mod m). Batches of 62 steps run on one
// machine word of f and g, and only then are the full numbers updated,
// which is what makes it several times cheaper than a^(m-2).
//
// Numbers are held as signed limbs of 62 bits (the top limb carries the
// sign), so that the matrix products fit 128-bit accumulators.

#include "base/wipe.h"
#include "ec/mont.h"

#include <cstddef>
#include <cstdint>

namespace ec::detail {

using i64 = std::int64_t;
using i128 = __int128;

inline constexpr u64 kMask62 = (u64{1} << 62) - 1;

// The transition of 62 steps: 2^62 (f', g') = (u f + v g, q f + r g).
struct Divsteps {
    i64 u, v, q, r;
};

// Steps on the low words of f and g (f odd); delta is updated in place.
// Each step: when delta > 0 and g is odd, (f, g) = (g, (g - f) / 2) and
// delta = 1 - delta; otherwise g = (g + (g odd ? f : 0)) / 2 and delta =
// 1 + delta. Instead of halving g's row, f's row is doubled, so that the
// matrix stays integral. Only masks decide, never branches.
inline Divsteps divsteps62(i64& delta, u64 f, u64 g) {
    u64 u = 1, v = 0, q = 0, r = 1;
    u64 d = static_cast<u64>(delta);
    for (int i = 0; i < 62; ++i) {
        const u64 odd = opaque(u64{0} - (g & 1));
        // delta > 0 exactly when -delta is negative.
        const u64 swap = opaque(mask_of((u64{0} - d) >> 63)) & odd;
        const u64 add_f = (f ^ swap) - swap; // -f when swapping, f otherwise
        const u64 add_u = (u ^ swap) - swap;
        const u64 add_v = (v ^ swap) - swap;
        // The new f (and its row) is the old g when swapping.
        f ^= (f ^ g) & swap;
        const u64 nu = u ^ ((u ^ q) & swap);
        const u64 nv = v ^ ((v ^ r) & swap);
        g = (g + (add_f & odd)) >> 1;
        q += add_u & odd;
        r += add_v & odd;
        u = nu << 1;
        v = nv << 1;
        d = ((d ^ swap) - swap) + 1;
    }
    delta = static_cast<i64>(d);
    return Divsteps{static_cast<i64>(u), static_cast<i64>(v), static_cast<i64>(q),
                    static_cast<i64>(r)};
}

template <std::size_t N> struct SafeGcd {
    // Limbs enough for values of magnitude below 2^(64N + 2).
    static constexpr std::size_t L = (64 * N + 2) / 62 + 1;
    // Steps that bring g to zero for inputs below 2^d (the paper's bound
    // floor((49 d + 80) / 17) for d >= 46, with one to spare), in batches.
    static constexpr std::size_t batches = ((49 * 64 * N + 80) / 17 + 1 + 61) / 62;

    static void to_signed62(i64* out, const u64* x) {
        for (std::size_t i = 0; i < L; ++i) {
            const std::size_t bit = 62 * i, word = bit / 64, off = bit % 64;
            u64 w = 0;
            if (word < N) {
                w = x[word] >> off;
                if (off > 2 && word + 1 < N) {
                    w |= x[word + 1] << (64 - off);
                }
            }
            out[i] = static_cast<i64>(w & kMask62);
        }
    }

    // For a non-negative x below 2^(64N) with limbs in [0, 2^62).
    static void from_signed62(u64* out, const i64* x) {
        for (std::size_t w = 0; w < N; ++w) {
            const std::size_t bit = 64 * w, limb = bit / 62, off = bit % 62;
            u64 v = static_cast<u64>(x[limb]) >> off;
            if (limb + 1 < L) {
                v |= static_cast<u64>(x[limb + 1]) << (62 - off);
            }
            if (off > 60 && limb + 2 < L) {
                v |= static_cast<u64>(x[limb + 2]) << (124 - off);
            }
            out[w] = v;
        }
    }

    // Carries into limbs of 62 bits below a signed top limb; the sign mask.
    static u64 normalise(i64* x) {
        for (std::size_t i = 0; i + 1 < L; ++i) {
            x[i + 1] += x[i] >> 62;
            x[i] = static_cast<i64>(static_cast<u64>(x[i]) & kMask62);
        }
        return static_cast<u64>(x[L - 1] >> 63);
    }

    // x += m where mask is all ones; x is normalised again.
    static u64 add_masked(i64* x, const i64* m, u64 mask) {
        for (std::size_t i = 0; i < L; ++i) {
            x[i] += static_cast<i64>(static_cast<u64>(m[i]) & mask);
        }
        return normalise(x);
    }

    // x in (-m, 2m) into [0, m).
    static void reduce(i64* x, const i64* m) {
        add_masked(x, m, static_cast<u64>(x[L - 1] >> 63));
        i64 y[L];
        for (std::size_t i = 0; i < L; ++i) {
            y[i] = x[i] - m[i];
        }
        const u64 below = opaque(normalise(y)); // x < m: keep x
        for (std::size_t i = 0; i < L; ++i) {
            x[i] = static_cast<i64>(static_cast<u64>(y[i]) ^
                                    ((static_cast<u64>(x[i]) ^ static_cast<u64>(y[i])) & below));
        }
    }

    // (f, g) = (u f + v g, q f + r g) / 2^62, exact.
    static void update_fg(i64* f, i64* g, const Divsteps& t) {
        i128 cf = static_cast<i128>(t.u) * f[0] + static_cast<i128>(t.v) * g[0];
        i128 cg = static_cast<i128>(t.q) * f[0] + static_cast<i128>(t.r) * g[0];
        cf >>= 62;
        cg >>= 62;
        for (std::size_t i = 1; i < L; ++i) {
            cf += static_cast<i128>(t.u) * f[i] + static_cast<i128>(t.v) * g[i];
            cg += static_cast<i128>(t.q) * f[i] + static_cast<i128>(t.r) * g[i];
            f[i - 1] = static_cast<i64>(static_cast<u64>(cf) & kMask62);
            g[i - 1] = static_cast<i64>(static_cast<u64>(cg) & kMask62);
            cf >>= 62;
            cg >>= 62;
        }
        f[L - 1] = static_cast<i64>(cf);
        g[L - 1] = static_cast<i64>(cg);
    }

    // (d, e) = (u d + v e, q d + r e) / 2^62 mod m, each made divisible by
    // adding a multiple of m below 2^62 m; inputs in [0, m), outputs too.
    static void update_de(i64* d, i64* e, const Divsteps& t, const i64* m, u64 n0) {
        const u64 d0 = static_cast<u64>(d[0]), e0 = static_cast<u64>(e[0]);
        const u64 sd = static_cast<u64>(t.u) * d0 + static_cast<u64>(t.v) * e0;
        const u64 se = static_cast<u64>(t.q) * d0 + static_cast<u64>(t.r) * e0;
        const auto md = static_cast<i64>((sd * n0) & kMask62);
        const auto me = static_cast<i64>((se * n0) & kMask62);
        i128 cd = static_cast<i128>(t.u) * d[0] + static_cast<i128>(t.v) * e[0] +
                  static_cast<i128>(md) * m[0];
        i128 ce = static_cast<i128>(t.q) * d[0] + static_cast<i128>(t.r) * e[0] +
                  static_cast<i128>(me) * m[0];
        cd >>= 62;
        ce >>= 62;
        for (std::size_t i = 1; i < L; ++i) {
            cd += static_cast<i128>(t.u) * d[i] + static_cast<i128>(t.v) * e[i] +
                  static_cast<i128>(md) * m[i];
            ce += static_cast<i128>(t.q) * d[i] + static_cast<i128>(t.r) * e[i] +
                  static_cast<i128>(me) * m[i];
            d[i - 1] = static_cast<i64>(static_cast<u64>(cd) & kMask62);
            e[i - 1] = static_cast<i64>(static_cast<u64>(ce) & kMask62);
            cd >>= 62;
            ce >>= 62;
        }
        d[L - 1] = static_cast<i64>(cd);
        e[L - 1] = static_cast<i64>(ce);
        // |u| + |v| <= 2^62, so the results lie in (-m, 2m).
        reduce(d, m);
        reduce(e, m);
    }

    // r = a^-1 mod m as a plain number (0 for 0), a < m, m odd.
    static void inverse(u64* r, const u64* a, const Modulus<N>& mod) {
        i64 m[L], f[L], g[L], d[L] = {}, e[L] = {};
        to_signed62(m, mod.m.v);
        to_signed62(g, a);
        for (std::size_t i = 0; i < L; ++i) {
            f[i] = m[i];
        }
        e[0] = 1;
        i64 delta = 1;
        for (std::size_t b = 0; b < batches; ++b) {
            const Divsteps t =
                divsteps62(delta, static_cast<u64>(f[0]) | (static_cast<u64>(f[1]) << 62),
                           static_cast<u64>(g[0]) | (static_cast<u64>(g[1]) << 62));
            update_fg(f, g, t);
            update_de(d, e, t, m, mod.n0);
        }
        // f = +-1 now (or +-m for a = 0, with d = 0): a^-1 = d f.
        const auto negative = static_cast<u64>(f[L - 1] >> 63);
        for (std::size_t i = 0; i < L; ++i) {
            d[i] = static_cast<i64>((static_cast<u64>(d[i]) ^ negative) - negative);
        }
        normalise(d);
        reduce(d, m);
        from_signed62(r, d);
        wipe(f, sizeof f);
        wipe(g, sizeof g);
        wipe(d, sizeof d);
        wipe(e, sizeof e);
    }
};

} // namespace ec::detail
