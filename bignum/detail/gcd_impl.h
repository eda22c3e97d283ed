#pragma once
// Greatest common divisor (Lehmer), extended Euclid and modular inverse,
// written once for both limb sizes.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "bignum/detail/base_ops.h"
#include "bignum/detail/modarith_util.h"
#include "bignum/result_codes.h"

namespace bignum::detail::modarith {

// A cosequence value of Lehmer's method as a two-limb signed record.
template <typename R, typename S> inline void cosequence_record(S v, R& out) {
    using U = std::make_unsigned_t<S>;
    const U mag = v < 0 ? static_cast<U>(U(0) - static_cast<U>(v)) : static_cast<U>(v);
    set_length(out, 2);
    out.limb[0] = static_cast<limb_t<R>>(mag);
    out.limb[1] = static_cast<limb_t<R>>(mag >> bits_per_limb<R>);
    out.negative = static_cast<std::uint8_t>(v < 0);
}

template <typename R> std::int32_t pgcd(const R& a, const R& b, R& out) {
    using ops = base_ops<R>;
    // Leading digits are one limb; the cosequences need one more bit than a limb
    // and a sign, and their products stay below the double width.
    using S = std::conditional_t<bits_per_limb<R> == 32, std::int64_t, std::int32_t>;
    using U = std::make_unsigned_t<S>;
    R A;
    R B;
    copy_normalised(a, A);
    copy_normalised(b, B);
    if (ops::compare(A, B) < 0)
        std::swap(A, B);
    if (B.length < A.length)
        B.length = A.length;
    R one_digit; // the limb base, 2^bits
    set_length(one_digit, 2);
    one_digit.limb[1] = 1;
    R r;
    while (ops::compare(B, one_digit) >= 0) {
        const std::uint32_t k = real_len(A);
        if (B.length < k)
            B.length = k;
        S xh = static_cast<S>(A.limb[k - 1]);
        S yh = static_cast<S>(B.limb[k - 1]);
        S alpha = 1, beta = 0, gamma = 0, delta = 1;
        bool classical = yh == 0;
        if (!classical) {
            const auto minus_times = [](S x, S q, S y) {
                return static_cast<S>(static_cast<U>(x) - static_cast<U>(q) * static_cast<U>(y));
            };
            for (;;) {
                if (yh + delta == 0)
                    break;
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
            classical = beta == 0;
        }
        if (classical) {
            if (const std::int32_t rc = ops::modulo(A, B, &r); rc != 0)
                return rc;
            copy_normalised(B, A);
            copy_normalised(r, B);
            continue;
        }
        R c;
        R p1, p2;
        cosequence_record(alpha, c);
        ops::mult(c, A, &p1);
        cosequence_record(beta, c);
        ops::mult(c, B, &p2);
        R next_a;
        ops::add_signed(p1, p2, &next_a);
        cosequence_record(gamma, c);
        ops::mult(c, A, &p1);
        cosequence_record(delta, c);
        ops::mult(c, B, &p2);
        ops::add_signed(p1, p2, &B);
        copy_normalised(next_a, A);
        B.length = real_len(B);
    }
    while (!zero_value(B)) {
        if (const std::int32_t rc = ops::modulo(A, B, &r); rc != 0)
            return rc;
        copy_normalised(B, A);
        copy_normalised(r, B);
    }
    copy_normalised(A, out);
    return 0;
}

template <typename R> std::int32_t euclid_extended(const R& a, const R& b, R& g, R& s, R& t) {
    using ops = base_ops<R>;
    R r_prev, r_cur;
    copy_normalised(a, r_prev);
    copy_normalised(b, r_cur);
    R s_prev = s;
    s_prev.limb[0] = 1;
    R s_cur;
    set_length(s_cur, 1);
    R t_prev = t;
    R t_cur;
    set_one(t_cur);
    R q, rho, prod, next;
    while (!zero_value(r_cur)) {
        set_length(q, real_len(r_prev));
        set_length(rho, real_len(r_cur));
        if (const std::int32_t rc = ops::divide(r_prev, r_cur, &q, &rho); rc != 0)
            return rc;
        r_prev = r_cur;
        r_cur = rho;
        // A quotient of zero keeps the length it was given; the products below
        // only need its value.
        q.length = real_len(q);
        ops::mult(q, s_cur, &prod);
        ops::sub_signed(s_prev, prod, &next);
        s_prev = s_cur;
        s_cur = next;
        ops::mult(q, t_cur, &prod);
        ops::sub_signed(t_prev, prod, &next);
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
    set_length(g, m.length);
    if (const std::int32_t rc = pgcd(a, m, g); rc != 0)
        return rc;
    if (!one_value(g))
        return kBignumNoInverse;
    R g2, s, t;
    set_length(g2, a.length);
    set_length(t, m.length);
    // The coefficient's first value is put into limb 0, so it needs a limb.
    set_length(s, a.length > 0 ? a.length : 1);
    if (const std::int32_t rc = euclid_extended(a, m, g2, s, t); rc != 0)
        return rc;
    if (s.negative != 0)
        return base_ops<R>::add_signed(m, s, &out);
    copy_normalised(s, out);
    out.negative = 0;
    return 0;
}

// Scalar inverse: the value lies between -m and m; coefficients wrap.
template <typename U, typename S> inline S inverse_scalar(U a, U m) {
    if (m == 0)
        return 1;
    U d = a % m;
    if (d == 0)
        return 0;
    U q = a / m;
    U c = 1, e = 0;
    for (;;) {
        const U f = m % d;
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
    if (b == 0) {
        *g = a;
        return;
    }
    U u = a, v = b;
    U t_cur = 1, s_cur = 0, s_prev = 1;
    for (;;) {
        *x = static_cast<S>(s_cur);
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
