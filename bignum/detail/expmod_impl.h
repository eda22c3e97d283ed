#pragma once
// The four modular exponentiations, written once for both limb sizes.
//
// Odd moduli run on the 64-bit Montgomery kernel: a sliding window for the
// plain routine, a fixed window over every stored exponent bit with table
// reads that touch every entry for the routine whose operation sequence must
// not depend on the exponent. Even moduli follow Barrett reduction step by
// step.

#include <cstdint>
#include <cstring>

#include "bignum/detail/barrett_impl.h"
#include "bignum/detail/ct_impl.h"
#include "bignum/detail/mont_context.h"
#include "bignum/detail/mont_ifma.h"
#include "bignum/result_codes.h"

namespace bignum::detail::modarith {

enum class exp_kind { plain, uniform };

// The special cases shared by the four routines, in their order. Returns
// true when `rc` is the routine's answer.
template <typename R>
bool exp_special_head(const R& base, const R& e, const R& n, R& out, std::int32_t& rc) {
    rc = 0;
    if (is_zero(e)) {
        set_one(out);
        return true;
    }
    if (is_zero(n)) {
        rc = kBignumZeroModulus;
        return true;
    }
    if (is_zero(base)) {
        clear_from(out, 0);
        return true;
    }
    if (equal_one(base)) {
        set_one(out);
        return true;
    }
    return false;
}

// Even moduli, plain: right to left over every bit position of the stored
// exponent, one Barrett reduction per product.
template <typename R>
std::int32_t even_plain_loop(const R& base, const R& e, const R& n, const R& mu, R& out) {
    R p, q, t;
    set_one(p);
    copy_normalised(base, q);
    const auto positions = static_cast<std::uint32_t>(used(e) * limb_bits<R>);
    for (std::uint32_t i = 0; i < positions; ++i) {
        if (test_bit(e, i)) {
            multiply(q, p, t);
            if (const std::int32_t rc = barrett_reduce(t, n, mu, p); rc != 0)
                return rc;
        }
        multiply(q, q, t);
        if (const std::int32_t rc = barrett_reduce(t, n, mu, q); rc != 0)
            return rc;
    }
    copy_normalised(p, out);
    out.negative = 0;
    return 0;
}

// Even moduli, uniform: left to right, every round one product and one
// reduction; a 1 bit takes a squaring round and a multiplying round.
template <typename R>
std::int32_t even_uniform_loop(const R& base, const R& e, const R& n, const R& mu, R& out) {
    R p, b, t;
    set_one(p);
    copy_normalised(base, b);
    unsigned f = 0;
    if (used(e) >= 1) {
        std::int64_t h = static_cast<std::int64_t>(used(e) * limb_bits<R>) - 1;
        while (h >= 0) {
            multiply(p, f == 0 ? p : b, t);
            if (const std::int32_t rc = barrett_reduce(t, n, mu, p); rc != 0)
                return rc;
            const unsigned next = (test_bit(e, static_cast<std::uint32_t>(h)) ? 1u : 0u) ^ f;
            if (next == 0)
                --h;
            f = next;
        }
    }
    copy_normalised(p, out);
    out.negative = 0;
    return 0;
}

template <typename R>
std::int32_t expmod_even(const R& base, const R& e, const R& n, R& out, exp_kind kind) {
    std::int32_t rc;
    if (exp_special_head(base, e, n, out, rc))
        return rc;
    R mu;
    init(mu, n.length);
    if ((rc = barrett_mu(n, mu)) != 0)
        return rc;
    if (equal_one(e))
        return barrett_reduce(base, n, mu, out);
    return kind == exp_kind::plain ? even_plain_loop(base, e, n, mu, out)
                                   : even_uniform_loop(base, e, n, mu, out);
}

// Window width for an exponent of `bits` bits.
inline unsigned window_bits(std::uint32_t bits) {
    return bits > 671 ? 6 : bits > 239 ? 5 : bits > 79 ? 4 : bits > 23 ? 3 : 1;
}

// a = base^e in Montgomery form by a left-to-right sliding window; bt is the
// base in Montgomery form, e has `bits` bits (the top one set).
template <typename Mac, typename R>
void window_power(word* a, const word* bt, const R& e, std::uint32_t bits, const mont_modulus& m) {
    const std::size_t w = m.words;
    const unsigned wb = window_bits(bits);
    static constexpr std::size_t max_table = 32;
    word table[max_table][max_words]; // bt^1, bt^3, ..., bt^(2^wb - 1)
    std::memcpy(table[0], bt, w * sizeof(word));
    const std::size_t entries = std::size_t(1) << (wb - 1);
    if (entries > 1) {
        word sq[max_words];
        mont_sqr_any<Mac>(sq, bt, m.n, m.n0, w);
        for (std::size_t i = 1; i < entries; ++i)
            mont_mul_any<Mac>(table[i], table[i - 1], sq, m.n, m.n0, w);
    }
    bool started = false;
    std::int64_t i = static_cast<std::int64_t>(bits) - 1;
    while (i >= 0) {
        if (!test_bit(e, static_cast<std::uint32_t>(i))) {
            mont_sqr_any<Mac>(a, a, m.n, m.n0, w);
            --i;
            continue;
        }
        // The longest window of at most wb bits from bit i that ends on a 1.
        std::int64_t j = i - static_cast<std::int64_t>(wb) + 1;
        if (j < 0)
            j = 0;
        while (!test_bit(e, static_cast<std::uint32_t>(j)))
            ++j;
        std::size_t value = 0;
        for (std::int64_t b = i; b >= j; --b)
            value = (value << 1) | (test_bit(e, static_cast<std::uint32_t>(b)) ? 1u : 0u);
        if (started) {
            for (std::int64_t s = i; s >= j; --s)
                mont_sqr_any<Mac>(a, a, m.n, m.n0, w);
            mont_mul_any<Mac>(a, a, table[value >> 1], m.n, m.n0, w);
        } else {
            std::memcpy(a, table[value >> 1], w * sizeof(word));
            started = true;
        }
        i = j - 1;
    }
}

template <typename Mac, typename R>
std::int32_t expmod_odd(const R& base, const R& e, const R& n, R& out, exp_kind kind) {
    std::int32_t rc;
    if (exp_special_head(base, e, n, out, rc))
        return rc;
    if (equal_one(e)) {
        if (kind == exp_kind::plain)
            return classical_modulo(base, n, out);
        R mu;
        init(mu, n.length);
        if ((rc = barrett_mu(n, mu)) != 0)
            return rc;
        return barrett_reduce(base, n, mu, out);
    }
    if (kind == exp_kind::plain && equal_one(n)) {
        clear_from(out, 0);
        return 0;
    }
    if ((n.limb[0] & 1u) == 0) { // not an odd modulus: no Montgomery form exists
        R mu;
        init(mu, n.length);
        if ((rc = barrett_mu(n, mu)) != 0)
            return rc;
        return kind == exp_kind::plain ? even_plain_loop(base, e, n, mu, out)
                                       : even_uniform_loop(base, e, n, mu, out);
    }
    const std::uint32_t k = real_length(n);
#if defined(CERTIVANE_MONT_IFMA)
    if (std::is_same_v<Mac, mac_default> && kind == exp_kind::plain &&
        ifma_single_pays(words_for<R>(k)) && mont_ifma_active()) {
        // A public power (a signature check): the vector kernel's constants
        // straight from the modulus, no 64-bit Montgomery form at all.
        const std::size_t w = words_for<R>(k);
        word nw[max_words], b[max_words], a[max_words], ew[max_words];
        pack(n, k, nw, w);
        pack(base, k, b, w);
        ifma_modulus M;
        ifma_prepare_public(M, nw, w);
        const std::size_t ewords = words_for<R>(used(e));
        pack(e, used(e), ew, ewords);
        ifma_power_public(a, b, ew, ewords, real_bits(e), M);
        unpack_value(a, w, out);
        return 0;
    }
#endif
    mont_modulus m;
    mont_prepare<Mac>(n, k, m);
    const std::size_t w = m.words;
    // Only the base's limbs below k take part.
    word bt[max_words];
    pack(base, k, bt, w);
    mont_mul_any<Mac>(bt, bt, m.rr, m.n, m.n0, w);
    word a[max_words];
#if defined(CERTIVANE_MONT_IFMA)
    if (std::is_same_v<Mac, mac_default> && ifma_single_pays(w) && mont_ifma_active()) {
        // The vector kernels take the base below n and give the power in
        // ordinary form.
        const word one[max_words] = {1};
        word b[max_words], ew[max_words];
        mont_mul_any<Mac>(b, bt, one, m.n, m.n0, w);
        const std::size_t ewords = words_for<R>(used(e));
        pack(e, used(e), ew, ewords);
        ifma_power_secret(a, b, ew, ewords, m);
        wipe(ew, sizeof ew);
        unpack_value(a, w, out);
        return 0;
    }
#endif
    if (kind == exp_kind::plain) {
        window_power<Mac>(a, bt, e, real_bits(e), m);
    } else {
        word ew[max_words];
        const std::size_t ewords = words_for<R>(used(e));
        pack(e, used(e), ew, ewords);
        fixed_window_power<Mac>(a, bt, ew, ewords, m);
        wipe(ew, sizeof ew);
    }
    word one[max_words] = {1};
    mont_mul_any<Mac>(a, a, one, m.n, m.n0, w);
    unpack_value(a, w, out);
    return 0;
}

template <typename Mac, typename R>
std::int32_t expmod_dispatch(const R& base, const R& e, const R& n, R& out, exp_kind kind) {
    if (is_zero(n))
        return kBignumZeroModulus;
    if (n.length != 0 && (n.limb[0] & 1u) != 0)
        return expmod_odd<Mac>(base, e, n, out, kind);
    return expmod_even(base, e, n, out, kind);
}

} // namespace bignum::detail::modarith
