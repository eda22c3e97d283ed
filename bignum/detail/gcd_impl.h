/*
 * Computes greatest common divisors, Bezout coefficients and modular inverses on limb records,
 * with fixed-width scalar versions of the last two at the end. pgcd runs Lehmer's method: it works
 * on the leading limbs of both numbers with small signed cosequences and falls back to one full
 * division step when they give no reliable quotient. inverse_modulo first checks through pgcd that
 * the gcd is 1. Only then does it run euclid_extended and take the coefficient of `a` as the
 * inverse.
 */
#pragma once
// Greatest common divisor (Lehmer), extended Euclid and modular inverse,
// written once for both limb sizes.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "bignum/detail/muldiv_impl.h"
#include "bignum/result_codes.h"

namespace bignum::detail::modarith {

// A cosequence value of Lehmer's method as a two-limb signed record.
template <typename R, typename S> inline void cosequence_record(S v, R& out) {
    using U = std::make_unsigned_t<S>;
    // The magnitude is formed in unsigned arithmetic, so the most negative value of S still
    // negates without overflow.
    const U mag = v < 0 ? static_cast<U>(U(0) - static_cast<U>(v)) : static_cast<U>(v);
    init(out, 2);
    out.limb[0] = static_cast<limb_of<R>>(mag);
    out.limb[1] = static_cast<limb_of<R>>(mag >> limb_bits<R>);
    out.negative = static_cast<std::uint8_t>(v < 0);
}

template <typename R> std::int32_t pgcd(const R& a, const R& b, R& out) {
    // Leading digits are one limb; the cosequences need one more bit than a limb
    // and a sign, and their products stay below the double width.
    using S = std::conditional_t<limb_bits<R> == 32, std::int64_t, std::int32_t>;
    using U = std::make_unsigned_t<S>;
    R A;
    R B;
    copy_normalised(a, A);
    copy_normalised(b, B);
    // Sorts by magnitude so that the first division and the cosequence run start with A at least
    // B.
    if (compare_mag(A, B) < 0)
        std::swap(A, B);
    // B is widened to A's length so that B's limb at A's top index can be read as its leading
    // digit, possibly zero.
    if (B.length < A.length)
        B.length = A.length;
    // The Lehmer rounds continue only while B has at least two limbs; smaller values finish in the
    // classical loop further down.
    R one_digit; // the limb base, 2^bits
    init(one_digit, 2);
    one_digit.limb[1] = 1;
    R r;
    while (compare_mag(B, one_digit) >= 0) {
        const std::uint32_t k = real_length(A);
        if (B.length < k)
            B.length = k;
        S xh = static_cast<S>(A.limb[k - 1]);
        S yh = static_cast<S>(B.limb[k - 1]);
        S alpha = 1, beta = 0, gamma = 0, delta = 1;
        // A zero leading digit of B gives nothing to simulate, so that round is a plain division
        // step.
        bool classical = yh == 0;
        if (!classical) {
            const auto minus_times = [](S x, S q, S y) {
                // The sum is formed in unsigned arithmetic so that any overflow wraps instead of
                // being undefined.
                return static_cast<S>(static_cast<U>(x) - static_cast<U>(q) * static_cast<U>(y));
            };
            for (;;) {
                // Stops before a division by zero.
                if (yh + delta == 0)
                    break;
                // The two bounds must give the same quotient; otherwise the quotient of the full
                // numbers is not known from the leading digits alone.
                const S q = (xh + alpha) / (yh + gamma);
                if (q != (xh + beta) / (yh + delta))
                    break;
                S t = minus_times(alpha, q, gamma);
                alpha = gamma;
                gamma = t;
                t = minus_times(beta, q, delta);
                beta = delta;
                delta = t;
                t = minus_times(xh, q, yh);
                xh = yh;
                yh = t;
                if (yh + gamma == 0)
                    break;
            }
            // beta still 0 means no simulated step was accepted, and the cosequence would leave A
            // and B unchanged.
            classical = beta == 0;
        }
        if (classical) {
            if (const std::int32_t rc = classical_modulo(A, B, r); rc != 0)
                return rc;
            copy_normalised(B, A);
            copy_normalised(r, B);
            continue;
        }
        R c;
        R p1, p2;
        cosequence_record(alpha, c);
        multiply(c, A, p1);
        cosequence_record(beta, c);
        multiply(c, B, p2);
        R next_a;
        add_signed(p1, p2, next_a);
        cosequence_record(gamma, c);
        multiply(c, A, p1);
        cosequence_record(delta, c);
        multiply(c, B, p2);
        add_signed(p1, p2, B);
        copy_normalised(next_a, A);
        // The linear combination can leave high zero limbs, and the loop test and the next top
        // index depend on B's real length.
        B.length = real_length(B);
    }
    while (!is_zero(B)) {
        if (const std::int32_t rc = classical_modulo(A, B, r); rc != 0)
            return rc;
        copy_normalised(B, A);
        copy_normalised(r, B);
    }
    copy_normalised(A, out);
    return 0;
}

template <typename R> std::int32_t euclid_extended(const R& a, const R& b, R& g, R& s, R& t) {
    R r_prev, r_cur;
    copy_normalised(a, r_prev);
    copy_normalised(b, r_cur);
    R s_prev = s;
    // s takes the caller's record and starts at 1; t_prev starts as the caller's t, so t must hold
    // zero on entry.
    s_prev.limb[0] = 1;
    R s_cur;
    init(s_cur, 1);
    R t_prev = t;
    R t_cur;
    set_one(t_cur);
    R q, rho, prod, next;
    while (!is_zero(r_cur)) {
        init(q, real_length(r_prev));
        init(rho, real_length(r_cur));
        if (const std::int32_t rc = divide(r_prev, r_cur, &q, &rho); rc != 0)
            return rc;
        r_prev = r_cur;
        r_cur = rho;
        // A quotient of zero keeps the length it was given; the products below
        // only need its value.
        q.length = real_length(q);
        multiply(q, s_cur, prod);
        sub_signed(s_prev, prod, next);
        s_prev = s_cur;
        s_cur = next;
        multiply(q, t_cur, prod);
        sub_signed(t_prev, prod, next);
        t_prev = t_cur;
        t_cur = next;
    }
    copy_normalised(r_prev, g);
    s = s_prev;
    t = t_prev;
    return 0;
}

template <typename R> std::int32_t inverse_modulo(const R& a, const R& m, R& out) {
    R g;
    init(g, m.length);
    if (const std::int32_t rc = pgcd(a, m, g); rc != 0)
        return rc;
    // A gcd other than 1 means no inverse exists, so the extended run is skipped.
    if (!equal_one(g))
        return kBignumNoInverse;
    R g2, s, t;
    init(g2, a.length);
    init(t, m.length);
    // The coefficient's first value is put into limb 0, so it needs a limb.
    init(s, a.length > 0 ? a.length : 1);
    if (const std::int32_t rc = euclid_extended(a, m, g2, s, t); rc != 0)
        return rc;
    // A negative coefficient is moved up by m.
    if (s.negative != 0) {
        add_signed(m, s, out);
        return 0;
    }
    copy_normalised(s, out);
    out.negative = 0;
    return 0;
}

// Scalar inverse: the value lies between -m and m; coefficients wrap.
template <typename U, typename S> inline S inverse_scalar(U a, U m) {
    // Returns 1 for a zero modulus and 0 when m divides a.
    if (m == 0)
        return 1;
    U d = a % m;
    if (d == 0)
        return 0;
    U q = a / m;
    U c = 1, e = 0;
    for (;;) {
        const U f = m % d;
        // For a = 3 and m = 7 the rounds leave c = 1, then 0, then 0 - 2·1 = -2. The result is -2,
        // and 3·(-2) = -6 ≡ 1 mod 7.
        c = static_cast<U>(c - q * e);
        if (f == 0)
            break;
        q = m / d;
        m = d;
        d = f;
        std::swap(c, e);
    }
    return static_cast<S>(c);
}

// Scalar Bezout: *y must hold 0 on entry.
template <typename U, typename S> inline void euclid_scalar(U a, U b, U* g, S* x, S* y) {
    *x = 1;
    // With b zero, *y is never written, so the result relies on its entry value of 0.
    if (b == 0) {
        *g = a;
        return;
    }
    U u = a, v = b;
    U t_cur = 1, s_cur = 0, s_prev = 1;
    for (;;) {
        *x = static_cast<S>(s_cur);
        // The pair (*x, *y) always holds the coefficients of the current divisor v. For a = 3 and
        // b = 7 they end as (-2, 1), since 3·(-2) + 7·1 = 1 = g.
        const U t_prev = static_cast<U>(*y);
        *y = static_cast<S>(t_cur);
        const U h = u % v;
        if (h == 0)
            break;
        const U q = u / v;
        t_cur = static_cast<U>(t_prev - q * t_cur);
        s_cur = static_cast<U>(s_prev - q * s_cur);
        u = v;
        v = h;
        s_prev = static_cast<U>(*x);
    }
    *g = v;
}

} // namespace bignum::detail::modarith
