#pragma once
// The public Montgomery product: out = x * y * b^-k mod n, b the limb base
// and k the real length of n. Operands inside the routine's contract (n odd,
// x and y below n, n' right) go through the 64-bit kernel whenever the
// radix b^k is a whole number of 64-bit words; everything else takes the
// limb-by-limb rounds, which give the same numbers for any operands.

#include <cstdint>

#include "bignum/detail/basic_impl.h"
#include "bignum/detail/mont_context.h"

namespace bignum::detail::modarith {

// One limb per round: T = (T + x_j y + u n) / b, then one subtraction of n.
template <typename R>
void montgomery_rounds(const R& x, const R& y, const R& n, wide_of<R> n_prime, R& out) {
    using L = limb_of<R>;
    using W = wide_of<R>;
    constexpr unsigned lb = limb_bits<R>;
    constexpr std::size_t span = R::capacity + 3;
    const std::uint32_t k = real_length(n);
    const std::uint32_t ylen = real_length(y);
    const L np = static_cast<L>(n_prime);
    const L y0np = static_cast<L>(static_cast<W>(y.limb[0]) * np);
    L t[span] = {};
    for (std::uint32_t j = 0; j < k; ++j) {
        const L xj = j < used(x) ? x.limb[j] : L(0);
        const L u = static_cast<L>(static_cast<W>(t[0]) * np + static_cast<W>(xj) * y0np);
        // t[i] + y_i x_j + carry never exceeds the double width.
        W carry = 0;
        for (std::size_t i = 0; i < span; ++i) {
            const W yi = i < ylen ? y.limb[i] : 0;
            const W s = static_cast<W>(t[i]) + yi * xj + carry;
            t[i] = static_cast<L>(s);
            carry = s >> lb;
        }
        carry = 0;
        for (std::size_t i = 0; i < span; ++i) {
            const W ni = i < k ? n.limb[i] : 0;
            const W s = static_cast<W>(t[i]) + ni * u + carry;
            t[i] = static_cast<L>(s);
            carry = s >> lb;
        }
        for (std::size_t i = 0; i + 1 < span; ++i)
            t[i] = t[i + 1];
        t[span - 1] = 0;
    }
    // T >= n: T -= n.
    std::size_t tl = span;
    while (tl > 0 && t[tl - 1] == 0)
        --tl;
    bool ge = tl != k ? tl > k : true;
    if (tl == k)
        for (std::size_t i = k; i-- > 0;)
            if (t[i] != n.limb[i]) {
                ge = t[i] > n.limb[i];
                break;
            }
    if (ge) {
        W borrow = 0;
        for (std::size_t i = 0; i < span; ++i) {
            const W ni = i < k ? n.limb[i] : 0;
            const W d = static_cast<W>(static_cast<W>(t[i]) - ni - borrow);
            borrow = (static_cast<W>(t[i]) < ni + borrow) ? 1 : 0;
            t[i] = static_cast<L>(d);
        }
    }
    clear_from(out, 0);
    for (std::size_t i = 0; i < R::capacity; ++i)
        out.limb[i] = t[i];
    out.negative = 0;
    out.length = static_cast<std::uint32_t>(R::capacity);
    out.length = real_length(out);
}

template <typename Mac, typename R>
std::int32_t montgomery_product(const R& x, const R& y, const R& n, wide_of<R> n_prime, R& out) {
    using L = limb_of<R>;
    const std::uint32_t k = real_length(n);
    const bool whole_words = (static_cast<std::size_t>(k) * limb_bits<R>) % 64 == 0;
    const bool in_contract = k > 0 && (n.limb[0] & 1u) != 0 &&
                             static_cast<L>(static_cast<wide_of<R>>(static_cast<L>(n_prime)) *
                                            n.limb[0]) == static_cast<L>(~L(0)) &&
                             compare_mag(x, n) < 0 && compare_mag(y, n) < 0;
    if (!whole_words || !in_contract) {
        montgomery_rounds(x, y, n, n_prime, out);
        return 0;
    }
    const std::size_t w = words_for<R>(k);
    word xw[max_words], yw[max_words], nw[max_words];
    pack(x, k, xw, w);
    pack(y, k, yw, w);
    pack(n, k, nw, w);
    mont_mul_any<Mac>(xw, xw, yw, nw, mont_neg_inverse(nw[0]), w);
    unpack_value(xw, w, out);
    return 0;
}

} // namespace bignum::detail::modarith
