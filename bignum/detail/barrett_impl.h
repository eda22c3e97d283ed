#pragma once
// Barrett's constant and reduction (b = the limb base), on the signed
// routines so that the signs of intermediate differences come out as theirs.

#include <cstdint>

#include "bignum/detail/muldiv_impl.h"
#include "bignum/result_codes.h"

namespace bignum::detail::modarith {

// mu = floor(b^(2k) / n), k the real length of n.
template <typename R> std::int32_t barrett_mu(const R& n, R& mu) {
    R nc;
    copy_normalised(n, nc);
    const std::uint32_t k = nc.length;
    R d;
    init(d, 2 * k + 1);
    d.limb[2 * k] = 1;
    R rem;
    init(rem, 1);
    return divide(d, nc, &mu, &rem);
}

// out = x mod n for x of at most 2k + 1 limbs. The 32-bit routine returns a
// smaller x as it is; the 16-bit one tests the modulus first and lets the
// steps give x.
template <typename R>
std::int32_t barrett_reduce(const R& x_in, const R& n_in, const R& mu_in, R& out) {
    constexpr bool early_small = limb_bits<R> == 32;
    R x, n, mu;
    copy_normalised(x_in, x);
    copy_normalised(n_in, n);
    copy_normalised(mu_in, mu);
    const std::uint32_t k = n.length;
    if (early_small && compare_mag(n, x) > 0) {
        out = x;
        return 0;
    }
    if (k == 0 || x.length / 2 > k)
        return kBignumBarrettRange;
    // The estimate below holds for x < b^(2k); a full 2k + 1 limbs can leave
    // the remainder above b^(k+1), where its top would be lost. Those are
    // divided outright.
    if (x.length > 2 * k)
        return classical_modulo(x, n, out);
    // q1 = floor(x / b^(k-1)).
    R q;
    init(q, 0);
    for (std::uint32_t i = k - 1; i < x.length; ++i)
        q.limb[i - (k - 1)] = x.limb[i];
    q.length = x.length >= k - 1 ? x.length - (k - 1) : 0;
    R q2;
    multiply(q, mu, q2);
    // q3 = floor(q2 / b^(k+1)).
    init(q, 0);
    for (std::uint32_t i = k + 1; i < q2.length; ++i)
        q.limb[i - (k + 1)] = q2.limb[i];
    q.length = q2.length >= k + 1 ? q2.length - (k + 1) : 0;
    q.length = real_length(q);
    const std::uint32_t width = limb_bits<R> * (k + 1);
    R r1, r2, qn;
    init(r1, k + 2);
    init(r2, k + 2);
    modulo_power2(x, width, r1);
    multiply(q, n, qn);
    modulo_power2(qn, width, r2);
    R r;
    sub_signed(r1, r2, r);
    if (r.negative != 0 && !is_zero(r)) {
        R bk;
        init(bk, k + 2);
        bk.limb[k + 1] = 1;
        add_signed(r, bk, r);
    }
    // The estimate is off by at most two subtractions; a wrong mu could ask
    // for almost b of them, which the division finishes.
    for (int steps = 0; compare_mag(r, n) >= 0; ++steps) {
        if (steps == 2) {
            if (const std::int32_t rc = classical_modulo(r, n, r); rc != 0)
                return rc;
            break;
        }
        sub_signed(r, n, r);
    }
    copy_normalised(r, out);
    return 0;
}

} // namespace bignum::detail::modarith
