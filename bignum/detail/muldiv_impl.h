#pragma once
// Products, long division and the reductions built on it, written once for
// every limb width. Outputs may alias inputs: operands are packed into word
// buffers before any output is written.

#include "bignum/detail/basic_impl.h"
#include "bignum/detail/word_kernels.h"
#include "bignum/result_codes.h"

namespace bignum::detail {

// out = a * b; the flag is 1 when exactly one operand carries it (even for
// a zero product).
template <typename R> inline void multiply(const R& a, const R& b, R& out, bool karatsuba = false) {
    const std::uint8_t negative = (a.negative != 0) != (b.negative != 0);
    word wa[max_words], wb[max_words], wr[2 * max_words];
    const std::size_t na = pack_value(a, wa);
    const std::size_t nb = pack_value(b, wb);
    std::size_t nr = 0;
    if (na != 0 && nb != 0) {
        nr = na + nb;
        if (karatsuba)
            mul_karatsuba(wa, na, wb, nb, wr);
        else if (na == nb && std::memcmp(wa, wb, na * sizeof(word)) == 0)
            sqr_school(wa, na, wr); // squares are most of an exponentiation's products
        else
            mul_school(wa, na, wb, nb, wr);
    }
    unpack_value(wr, nr, out);
    out.negative = negative;
}

// out = |a| * m for a single-limb m; flag 0.
template <typename R> inline void multiply_limb(const R& a, limb_of<R> m, R& out) {
    using W = wide_of<R>;
    const std::size_t r = real_length(a);
    W carry = 0;
    for (std::size_t j = 0; j < r; ++j) {
        const W t = W(m) * a.limb[j] + carry;
        out.limb[j] = static_cast<limb_of<R>>(t);
        carry = t >> limb_bits<R>;
    }
    if (r < cap<R>)
        out.limb[r] = static_cast<limb_of<R>>(carry);
    clear_from(out, r + 1);
    normalise_within(out, r + 1);
    out.negative = 0;
}

// Quotient and remainder of |a| by |b|; either output may be null. The
// remainder's flag is 1 exactly when it is zero (the trace of the final
// subtraction of equal magnitudes), except when |a| < |b|, where the
// remainder is a itself with a's flag and the quotient's limbs are cleared
// (its length and flag stay).
template <typename R>
inline std::int32_t divide(const R& a, const R& b, R* quotient, R* remainder) {
    const std::uint32_t rb = real_length(b);
    if (rb == 0)
        return kBignumDivisionByZero;
    if (compare_mag(a, b) < 0) {
        if (remainder)
            copy_normalised(a, *remainder);
        if (quotient)
            clear_from(*quotient, 0);
        return 0;
    }
    word wu[max_words], wq[max_words + 1], wr[max_words];
    word wv[max_words] = {}; // zeroed only to quieten a false "maybe uninitialised"
    const std::size_t nu = pack_value(a, wu);
    const std::size_t nv = pack_value(b, wv);
    divmod_words(wu, nu, wv, nv, wq, wr);
    if (remainder) {
        unpack(wr, nv, *remainder);
        normalise_within(*remainder, limbs_in<R>(nv));
        remainder->negative = remainder->length == 0;
    }
    if (quotient) {
        const std::size_t nq = nu - nv + 1;
        unpack_value(wq, nq, *quotient);
    }
    return 0;
}

// out = a mod m in [0, m) for either sign of a.
template <typename R> inline std::int32_t classical_modulo(const R& a, const R& m, R& out) {
    if (a.negative != 0) {
        R r;
        if (compare_mag(a, m) < 0) {
            copy_normalised(a, r);
        } else {
            const std::int32_t rc = divide(a, m, static_cast<R*>(nullptr), &r);
            if (rc != 0)
                return rc;
        }
        if (is_zero(r)) {
            init(out, 0);
        } else {
            r.negative = 0;
            sub_signed(m, r, out);
        }
        return 0;
    }
    if (compare_mag(a, m) < 0) {
        copy_normalised(a, out);
        return 0;
    }
    return divide(a, m, static_cast<R*>(nullptr), &out);
}

// out = ceil(a / b).
template <typename R> inline std::int32_t quotient_rounded_up(const R& a, const R& b, R& out) {
    R q, r;
    init(q, a.length);
    init(r, b.length);
    const std::int32_t rc = divide(a, b, &q, &r);
    if (rc != 0)
        return rc;
    if (!is_zero(r))
        increment(q);
    copy_normalised(q, out);
    return 0;
}

// out = |a| mod 2^k; out keeps its own flag.
template <typename R> inline void modulo_power2(const R& a, std::uint32_t k, R& out) {
    constexpr unsigned B = limb_bits<R>;
    const std::size_t c = k / B;
    const std::size_t alen = used(a);
    limb_of<R> partial = 0;
    if (k % B != 0 && c < alen)
        partial = static_cast<limb_of<R>>(a.limb[c] & ((limb_of<R>(1) << (k % B)) - 1u));
    const std::size_t keep = std::min(c, alen);
    if (&a != &out)
        std::memcpy(out.limb, a.limb, keep * sizeof(limb_of<R>));
    clear_from(out, keep);
    if (c < cap<R>)
        out.limb[c] = partial;
    normalise_within(out, std::min(c + 1, cap<R>));
}

// |a| mod m over a's stored limbs, for a single-limb m != 0.
template <typename R> inline std::int32_t modulo_limb(const R& a, limb_of<R> m, limb_of<R>& r) {
    if (m == 0)
        return kBignumDivisionByZero;
    word w[max_words];
    const std::size_t n = words_for<R>(used(a));
    pack(a, used(a), w, n);
    r = static_cast<limb_of<R>>(mod_small(w, n, m));
    return 0;
}

// out = (|a| + |b|) mod 2^(bits*n), stored with length n.
template <typename R>
inline void add_modulo_limbs(const R& a, const R& b, R& out, std::uint32_t n) {
    add_mag(a, b, out);
    out.length = n;
    clear_from(out, n);
}

// No non-zero limb at or above the stored length.
template <typename R> inline bool length_covers(const R& a) {
    for (std::size_t i = a.length; i < cap<R>; ++i)
        if (a.limb[i] != 0)
            return false;
    return true;
}

} // namespace bignum::detail
