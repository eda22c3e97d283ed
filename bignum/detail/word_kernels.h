#pragma once
// Multiplication and long division on plain little-endian word arrays.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bignum/detail/words.h"

namespace bignum::detail {

// (hi * 2^64 + lo) / d for hi < d.
inline word div_wide(word hi, word lo, word d, word& rem) {
#if defined(__x86_64__)
    word q, r;
    __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d) : "cc");
    rem = r;
    return q;
#else
    const dword n = (dword(hi) << 64) | lo;
    rem = static_cast<word>(n % d);
    return static_cast<word>(n / d);
#endif
}

// row[0, n) += a[0, n) * b; returns the carry word. Unrolled by four: the
// carry chain, not the multiplier, is what limits this loop.
inline word mul_add_row(const word* a, std::size_t n, word b, word* row) {
    word carry = 0;
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4) {
        dword t = dword(a[j]) * b + row[j] + carry;
        row[j] = static_cast<word>(t);
        t = dword(a[j + 1]) * b + row[j + 1] + static_cast<word>(t >> 64);
        row[j + 1] = static_cast<word>(t);
        t = dword(a[j + 2]) * b + row[j + 2] + static_cast<word>(t >> 64);
        row[j + 2] = static_cast<word>(t);
        t = dword(a[j + 3]) * b + row[j + 3] + static_cast<word>(t >> 64);
        row[j + 3] = static_cast<word>(t);
        carry = static_cast<word>(t >> 64);
    }
    for (; j < n; ++j) {
        const dword t = dword(a[j]) * b + row[j] + carry;
        row[j] = static_cast<word>(t);
        carry = static_cast<word>(t >> 64);
    }
    return carry;
}

// r[0, na + nb) = a * b; r must not overlap a or b.
inline void mul_school(const word* a, std::size_t na, const word* b, std::size_t nb, word* r) {
    std::memset(r, 0, (na + nb) * sizeof(word));
    for (std::size_t i = 0; i < nb; ++i)
        if (b[i] != 0)
            r[i + na] = mul_add_row(a, na, b[i], r + i);
}

// r[0, 2n) = a^2: each cross product once, doubled, plus the squares.
inline void sqr_school(const word* a, std::size_t n, word* r) {
    std::memset(r, 0, 2 * n * sizeof(word));
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (a[i] != 0)
            r[i + n] = mul_add_row(a + i + 1, n - i - 1, a[i], r + 2 * i + 1);
    word top = 0;
    for (std::size_t i = 0; i < 2 * n; ++i) {
        const word v = r[i];
        r[i] = (v << 1) | top;
        top = v >> 63;
    }
    word carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const dword sq = dword(a[i]) * a[i];
        const dword lo = dword(r[2 * i]) + static_cast<word>(sq) + carry;
        r[2 * i] = static_cast<word>(lo);
        const dword hi =
            dword(r[2 * i + 1]) + static_cast<word>(sq >> 64) + static_cast<word>(lo >> 64);
        r[2 * i + 1] = static_cast<word>(hi);
        carry = static_cast<word>(hi >> 64);
    }
}

// r[0, n) += a[0, na) with the carry running to r's end (na <= n).
inline void add_into(word* r, std::size_t n, const word* a, std::size_t na) {
    word carry = 0;
    std::size_t i = 0;
    for (; i < na; ++i) {
        const dword t = dword(r[i]) + a[i] + carry;
        r[i] = static_cast<word>(t);
        carry = static_cast<word>(t >> 64);
    }
    for (; carry != 0 && i < n; ++i)
        carry = ++r[i] == 0;
}

// r[0, n) -= a[0, na); the caller knows the result is non-negative.
inline void sub_from(word* r, std::size_t n, const word* a, std::size_t na) {
    word borrow = 0;
    std::size_t i = 0;
    for (; i < na; ++i) {
        const dword t = dword(r[i]) - a[i] - borrow;
        r[i] = static_cast<word>(t);
        borrow = static_cast<word>(t >> 64) & 1u;
    }
    for (; borrow != 0 && i < n; ++i)
        borrow = r[i]-- == 0;
}

// Below this many words in the shorter operand the schoolbook loop wins.
inline constexpr std::size_t karatsuba_threshold = 24;

// r[0, na + nb) = a * b by Karatsuba's split at half the shorter operand.
inline void mul_karatsuba(const word* a, std::size_t na, const word* b, std::size_t nb, word* r) {
    if (na < nb) {
        std::swap(a, b);
        std::swap(na, nb);
    }
    if (nb < karatsuba_threshold)
        return mul_school(a, na, b, nb, r);
    const std::size_t s = nb / 2;
    const std::size_t ha = na - s, hb = nb - s; // high parts' sizes
    // z0 = a0 b0 in r[0, 2s), z2 = a1 b1 in r[2s, na + nb).
    mul_karatsuba(a, s, b, s, r);
    mul_karatsuba(a + s, ha, b + s, hb, r + 2 * s);
    // z1 = (a0 + a1)(b0 + b1) - z0 - z2.
    word sa[max_words + 2], sb[max_words + 2], z1[2 * max_words + 4];
    std::memcpy(sa, a + s, ha * sizeof(word));
    sa[ha] = 0;
    add_into(sa, ha + 1, a, s);
    std::memcpy(sb, b + s, hb * sizeof(word));
    sb[hb] = 0;
    add_into(sb, hb + 1, b, s);
    const std::size_t nz = ha + hb + 2;
    mul_karatsuba(sa, ha + 1, sb, hb + 1, z1);
    sub_from(z1, nz, r, 2 * s);
    sub_from(z1, nz, r + 2 * s, ha + hb);
    add_into(r + s, na + nb - s, z1, std::min(nz, na + nb - s));
}

// Knuth's long division: q[0, nu - nv + 1) = u / v and rem[0, nv) = u mod v,
// for nu >= nv >= 1 and v[nv - 1] != 0.
inline void divmod_words(const word* u, std::size_t nu, const word* v, std::size_t nv, word* q,
                         word* rem) {
    if (nv == 1) {
        word r = 0;
        for (std::size_t i = nu; i-- > 0;)
            q[i] = div_wide(r, u[i], v[0], r);
        rem[0] = r;
        return;
    }
    const unsigned s = static_cast<unsigned>(std::countl_zero(v[nv - 1]));
    word vn[max_words], un[max_words + 1];
    for (std::size_t i = nv - 1; i > 0; --i)
        vn[i] = (v[i] << s) | (s ? v[i - 1] >> (64 - s) : 0);
    vn[0] = v[0] << s;
    un[nu] = s ? u[nu - 1] >> (64 - s) : 0;
    for (std::size_t i = nu - 1; i > 0; --i)
        un[i] = (u[i] << s) | (s ? u[i - 1] >> (64 - s) : 0);
    un[0] = u[0] << s;

    const word vtop = vn[nv - 1], vnext = vn[nv - 2];
    for (std::size_t j = nu - nv + 1; j-- > 0;) {
        word qhat, rhat;
        bool rhat_big = false; // rhat >= 2^64: the test below cannot fire
        if (un[j + nv] >= vtop) {
            qhat = ~word(0);
            const dword t = dword(un[j + nv - 1]) + vtop;
            rhat = static_cast<word>(t);
            rhat_big = (t >> 64) != 0;
        } else {
            qhat = div_wide(un[j + nv], un[j + nv - 1], vtop, rhat);
        }
        while (!rhat_big && dword(qhat) * vnext > ((dword(rhat) << 64) | un[j + nv - 2])) {
            --qhat;
            const dword t = dword(rhat) + vtop;
            rhat = static_cast<word>(t);
            rhat_big = (t >> 64) != 0;
        }
        word carry = 0, borrow = 0;
        for (std::size_t i = 0; i < nv; ++i) {
            const dword p = dword(qhat) * vn[i] + carry;
            carry = static_cast<word>(p >> 64);
            const dword t = dword(un[i + j]) - static_cast<word>(p) - borrow;
            un[i + j] = static_cast<word>(t);
            borrow = static_cast<word>(t >> 64) & 1u;
        }
        const dword t = dword(un[j + nv]) - carry - borrow;
        un[j + nv] = static_cast<word>(t);
        if ((t >> 64) != 0) { // qhat was one too large: add v back
            --qhat;
            word c = 0;
            for (std::size_t i = 0; i < nv; ++i) {
                const dword sum = dword(un[i + j]) + vn[i] + c;
                un[i + j] = static_cast<word>(sum);
                c = static_cast<word>(sum >> 64);
            }
            un[j + nv] += c;
        }
        q[j] = qhat;
    }
    for (std::size_t i = 0; i < nv; ++i)
        rem[i] = (un[i] >> s) | (s ? un[i + 1] << (64 - s) : 0);
}

// |w[0, n)| mod m for 0 < m < 2^64.
inline word mod_small(const word* w, std::size_t n, word m) {
    word r = 0;
    for (std::size_t i = n; i-- > 0;)
        div_wide(r, w[i], m, r);
    return r;
}

} // namespace bignum::detail
