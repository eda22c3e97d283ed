#pragma once
// Barrett's constant and reduction (b = the limb base), on the signed
// routines so that the signs of intermediate differences come out as theirs.

#include <cstdint>

#include "bignum/detail/base_ops.h"
#include "bignum/detail/modarith_util.h"
#include "bignum/result_codes.h"

namespace bignum::detail::modarith {

// mu = floor(b^(2k) / n), k the real length of n.
template <typename R> std::int32_t barrett_mu(const R& n, R& mu) {
    R nc;
    copy_normalised(n, nc);
    const std::uint32_t k = nc.length;
    R d;
    set_length(d, 2 * k + 1);
    d.limb[2 * k] = 1;
    R rem;
    set_length(rem, 1);
    return base_ops<R>::divide(d, nc, &mu, &rem);
}

// out = x mod n for x of at most 2k + 1 limbs. The 32-bit routine returns a
// smaller x as it is; the 16-bit one tests the modulus first and lets the
// steps give x.
template <typename R>
std::int32_t barrett_reduce(const R& x_in, const R& n_in, const R& mu_in, R& out) {
    using ops = base_ops<R>;
    constexpr bool early_small = bits_per_limb<R> == 32;
    R x, n, mu;
    copy_normalised(x_in, x);
    copy_normalised(n_in, n);
    copy_normalised(mu_in, mu);
    const std::uint32_t k = n.length;
    if (early_small && ops::compare(n, x) > 0) {
        out = x;
        return 0;
    }
    if (k == 0 || x.length / 2 > k)
        return kBignumBarrettRange;
    // The estimate below holds for x < b^(2k); a full 2k + 1 limbs can leave
    // the remainder above b^(k+1), where its top would be lost. Those are
    // divided outright.
    if (x.length > 2 * k)
        return ops::modulo(x, n, &out);
    // q1 = floor(x / b^(k-1)).
    R q;
    set_length(q, 0);
    for (std::uint32_t i = k - 1; i < x.length; ++i)
        q.limb[i - (k - 1)] = x.limb[i];
    q.length = x.length >= k - 1 ? x.length - (k - 1) : 0;
    R q2;
    ops::mult(q, mu, &q2);
    // q3 = floor(q2 / b^(k+1)).
    set_length(q, 0);
    for (std::uint32_t i = k + 1; i < q2.length; ++i)
        q.limb[i - (k + 1)] = q2.limb[i];
    q.length = q2.length >= k + 1 ? q2.length - (k + 1) : 0;
    q.length = real_len(q);
    const std::uint32_t width = bits_per_limb<R> * (k + 1);
    R r1, r2, qn;
    set_length(r1, k + 2);
    set_length(r2, k + 2);
    ops::mod_power2(x, width, &r1);
    ops::mult(q, n, &qn);
    ops::mod_power2(qn, width, &r2);
    R r;
    ops::sub_signed(r1, r2, &r);
    if (r.negative != 0 && !zero_value(r)) {
        R bk;
        set_length(bk, k + 2);
        bk.limb[k + 1] = 1;
        ops::add_signed(r, bk, &r);
    }
    // The estimate is off by at most two subtractions; a wrong mu could ask
    // for almost b of them, which the division finishes.
    for (int steps = 0; ops::compare(r, n) >= 0; ++steps) {
        if (steps == 2) {
            if (const std::int32_t rc = ops::modulo(r, n, &r); rc != 0)
                return rc;
            break;
        }
        ops::sub_signed(r, n, &r);
    }
    copy_normalised(r, out);
    return 0;
}

} // namespace bignum::detail::modarith
