// The private-key operation on the two primes. Every number here lives in
// 64-bit words; the secret ones (the primes, their exponents, qInv and all
// that is computed from them until the check has passed) only go through
// the constant-time word routines. The modulus, the public exponent, the
// input and the blinding number are public to the branches.

#include "bignum/crt.h"

#include <cstring>

#include "base/wipe.h"
#include "bignum/detail/ct_impl.h"
#include "bignum/detail/expmod_impl.h"
#include "bignum/detail/word_kernels.h"
#include "bignum/result_codes.h"
#include "bignum/secret.h"

namespace {

namespace ma = bignum::detail::modarith;
using bignum::detail::max_words;
using bignum::detail::word;
using mac = ma::mac_default;
using R = intbase32;

// The word count of a record's stored length.
std::size_t stored_words(const R& x) {
    return bignum::detail::words_for<R>(bignum::detail::used(x));
}

void to_words(const R& x, word* w, std::size_t words) {
    bignum::detail::pack(x, bignum::detail::used(x), w, words);
}

// out = x R mod p (the Montgomery form of x mod p) for x of nw <= 2 w words,
// w the words of p: x = hi 2^(64 w) + lo, and lo R + hi R^2 both come from
// one Montgomery product each, whatever the size of x against p.
void to_montgomery(const word* x, std::size_t nw, const ma::mont_modulus& m, word* out) {
    const std::size_t w = m.words;
    word lo[max_words] = {}, hi[max_words] = {}, r3[max_words];
    std::memcpy(lo, x, (nw < w ? nw : w) * sizeof(word));
    if (nw > w)
        std::memcpy(hi, x + w, (nw - w) * sizeof(word));
    ma::mont_mul_any<mac>(r3, m.rr, m.rr, m.n, m.n0, w);
    ma::mont_mul_any<mac>(lo, lo, m.rr, m.n, m.n0, w);
    ma::mont_mul_any<mac>(hi, hi, r3, m.n, m.n0, w);
    ma::ct_add_mod(out, lo, hi, m.n, w);
    wipe(lo, sizeof lo);
    wipe(hi, sizeof hi);
}

// One prime's half: x^d in the Montgomery form of the prime.
struct crt_half {
    ma::mont_modulus m;
    word power[max_words];
    ~crt_half() { wipe(this, sizeof *this); }
};

void prepare_half(const R& prime, crt_half& h) {
    word pw[max_words];
    const std::size_t w = stored_words(prime);
    to_words(prime, pw, w);
    ma::mont_prepare_secret<mac>(pw, w, h.m);
    wipe(pw, sizeof pw);
}

// Both halves: x^dP in the Montgomery form of p, x^dQ in that of q.
void compute_halves(const word* x, std::size_t nw, const crt_key_intbase32& key, crt_half& hp,
                    crt_half& hq) {
    prepare_half(*key.prime1, hp);
    prepare_half(*key.prime2, hq);
    word xp[max_words], xq[max_words], ep[max_words], eq[max_words];
    to_montgomery(x, nw, hp.m, xp);
    to_montgomery(x, nw, hq.m, xq);
    const std::size_t ewp = stored_words(*key.exponent1), ewq = stored_words(*key.exponent2);
    to_words(*key.exponent1, ep, ewp);
    to_words(*key.exponent2, eq, ewq);
    const std::size_t w = hp.m.words;
#if defined(CERTIVANE_MONT_IFMA)
    if (w == hq.m.words && ewp == ewq && ma::ifma_words_supported(w) && ma::mont_ifma_active()) {
        // Both chains at once, in ordinary form in and out.
        const word one[max_words] = {1};
        ma::mont_mul_any<mac>(xp, xp, one, hp.m.n, hp.m.n0, w);
        ma::mont_mul_any<mac>(xq, xq, one, hq.m.n, hq.m.n0, w);
        ma::ifma_power_secret_x2(hp.power, xp, ep, hp.m, hq.power, xq, eq, hq.m, ewp);
        ma::mont_mul_any<mac>(hp.power, hp.power, hp.m.rr, hp.m.n, hp.m.n0, w);
        ma::mont_mul_any<mac>(hq.power, hq.power, hq.m.rr, hq.m.n, hq.m.n0, w);
    } else
#endif
    {
        ma::fixed_window_power<mac>(hp.power, xp, ep, ewp, hp.m);
        ma::fixed_window_power<mac>(hq.power, xq, eq, ewq, hq.m);
    }
    wipe(xp, sizeof xp);
    wipe(xq, sizeof xq);
    wipe(ep, sizeof ep);
    wipe(eq, sizeof eq);
}

// y = r^-1 mod n (n of w words) for 1 < r < 2^126 coprime to n, with no
// gcd over n's size: k = -n^-1 mod r makes 1 + k n a multiple of r, and
// (1 + k n) / r is below n. False when r has no inverse.
bool small_inverse(const word* n, std::size_t w, unsigned __int128 r, word* y) {
    using u128 = unsigned __int128;
    using s128 = __int128;
    const word rw[2] = {static_cast<word>(r), static_cast<word>(r >> 64)};
    const std::size_t rn = rw[1] != 0 ? 2 : 1;
    word q[2 * max_words + 2], rem[2];
    bignum::detail::divmod_words(n, w, rw, rn, q, rem);
    // Euclid on (r, n mod r) with the cofactor of n mod r.
    u128 a = r, b = rem[0] | (rn == 2 ? static_cast<u128>(rem[1]) << 64 : 0);
    s128 ca = 0, cb = 1;
    while (b != 0) {
        const u128 t = a / b;
        const u128 nb = a - t * b;
        a = b;
        b = nb;
        const s128 nc = ca - static_cast<s128>(t) * cb;
        ca = cb;
        cb = nc;
    }
    if (a != 1)
        return false;
    // ca (n mod r) = 1 mod r, so k = r - ca mod r gives k n = -1 mod r.
    const s128 rs = static_cast<s128>(r);
    s128 inv = ca % rs;
    if (inv < 0)
        inv += rs;
    const u128 k = (r - static_cast<u128>(inv)) % r;
    word t[max_words + 3] = {};
    const word kw[2] = {static_cast<word>(k), static_cast<word>(k >> 64)};
    bignum::detail::mul_school(n, w, kw, 2, t);
    const word one[1] = {1};
    bignum::detail::add_into(t, w + 2, one, 1);
    word top[2];
    bignum::detail::divmod_words(t, w + 2, rw, rn, q, top);
    std::memcpy(y, q, w * sizeof(word));
    return true;
}

// Arithmetic modulo the public modulus n, in ordinary form: the blinding,
// the unblinding and the check. On the vector kernel its constants come
// from two divisions; the 64-bit Montgomery form would need a run of
// full-size squarings first.
class public_modulus {
  public:
    explicit public_modulus(const R& n) {
        const std::uint32_t k = bignum::detail::real_length(n);
        words_ = bignum::detail::words_for<R>(k);
#if defined(CERTIVANE_MONT_IFMA)
        vector_ = ma::ifma_single_pays(words_) && ma::mont_ifma_active();
        if (vector_) {
            bignum::detail::pack(n, k, n_, words_);
            ma::ifma_prepare_public(ifma_, n_, words_);
            return;
        }
#endif
        ma::mont_prepare<mac>(n, k, mont_);
        std::memcpy(n_, mont_.n, words_ * sizeof(word));
    }
    std::size_t words() const {
        return words_;
    }
    const word* n() const {
        return n_;
    }

    // out = a b mod n for a, b < n; out may be a or b.
    void mul(word* out, const word* a, const word* b) const {
#if defined(CERTIVANE_MONT_IFMA)
        if (vector_)
            return ma::ifma_mul_mod(out, a, b, ifma_);
#endif
        ma::mont_mul_any<mac>(out, a, b, mont_.n, mont_.n0, words_);
        ma::mont_mul_any<mac>(out, out, mont_.rr, mont_.n, mont_.n0, words_);
    }

    // out = base^e mod n for base < n: a public exponent, a sliding window.
    void power(word* out, const word* base, const R& e) const {
        word ew[max_words];
        const std::size_t ewords = stored_words(e);
        to_words(e, ew, ewords);
#if defined(CERTIVANE_MONT_IFMA)
        if (vector_)
            return ma::ifma_power_public(out, base, ew, ewords, bignum::detail::real_bits(e),
                                         ifma_);
#endif
        word bt[max_words];
        const word one[max_words] = {1};
        ma::mont_mul_any<mac>(bt, base, mont_.rr, mont_.n, mont_.n0, words_);
        ma::window_power<mac>(out, bt, e, bignum::detail::real_bits(e), mont_);
        ma::mont_mul_any<mac>(out, out, one, mont_.n, mont_.n0, words_);
    }

  private:
    std::size_t words_ = 0;
    word n_[max_words] = {};
#if defined(CERTIVANE_MONT_IFMA)
    bool vector_ = false;
    ma::ifma_modulus ifma_;
#endif
    ma::mont_modulus mont_;
};

// Sizes the word routines take: n (wn words) and q each at most twice as
// long as p, n at most twice as long as q, qInv no longer than p.
bool shapes_fit(const crt_key_intbase32& key, std::size_t wn) {
    const std::size_t wp = stored_words(*key.prime1), wq = stored_words(*key.prime2);
    return wp != 0 && wq != 0 && wn <= 2 * wp && wn <= 2 * wq && wq <= 2 * wp &&
           stored_words(*key.coefficient) <= wp;
}

} // namespace

std::int32_t ExpModCrt_intbase32(const intbase32& x, const crt_key_intbase32& key,
                                 const std::uint64_t blind[2], intbase32* out) {
    namespace bd = bignum::detail;
    const R& n = *key.modulus;
    const R& e = *key.public_exponent;
    const std::uint32_t k = bd::real_length(n);
    if (k == 0)
        return kBignumZeroModulus;
    if ((n.limb[0] & 1u) == 0 || bd::real_bits(e) < 2 || !shapes_fit(key, bd::words_for<R>(k)))
        return kBignumCrtCheckFailed;
    const public_modulus mn(n);
    const std::size_t wn = mn.words();

    // Blinding: xb = x r^e mod n, and r^-1 for afterwards.
    const unsigned __int128 r = (static_cast<unsigned __int128>(blind[1]) << 64 | blind[0]) &
                                ((~static_cast<unsigned __int128>(0)) >> 2);
    if (r < 2)
        return kBignumNoInverse;
    word xw[max_words], rew[max_words], rinvw[max_words], xb[max_words];
    if (!small_inverse(mn.n(), wn, r, rinvw))
        return kBignumNoInverse;
    word rw[max_words] = {static_cast<word>(r), static_cast<word>(r >> 64)};
    mn.power(rew, rw, e);
    bd::pack(x, k, xw, wn);
    mn.mul(xb, xw, rew);

    // The halves, then s = mq + q (qInv (mp - mq) mod p).
    crt_half hp, hq;
    compute_halves(xb, wn, key, hp, hq);
    const std::size_t wp = hp.m.words, wq = hq.m.words;
    word mq[max_words], diff[max_words], qinv[max_words], h[max_words];
    const word one[max_words] = {1};
    ma::mont_mul_any<mac>(mq, hq.power, one, hq.m.n, hq.m.n0, wq);
    to_montgomery(mq, wq, hp.m, diff);
    ma::ct_sub_mod(diff, hp.power, diff, hp.m.n, wp);
    std::memset(qinv, 0, sizeof qinv);
    to_words(*key.coefficient, qinv, stored_words(*key.coefficient));
    ma::mont_mul_any<mac>(h, diff, qinv, hp.m.n, hp.m.n0, wp);
    word s[2 * max_words];
    ma::ct_mul_words(s, h, wp, hq.m.n, wq);
    ma::ct_add_into(s, wp + wq, mq, wq);

    // Unblinding, then the check: s^e must give back x.
    mn.mul(s, s, rinvw);
    word v[max_words];
    mn.power(v, s, e);
    word differ = 0;
    for (std::size_t i = 0; i < wn; ++i)
        differ |= v[i] ^ xw[i];
    Declassify(&differ, sizeof differ);
    if (differ == 0) {
        Declassify(s, wn * sizeof(word));
        bd::unpack_value(s, wn, *out);
    }
    wipe(mq, sizeof mq);
    wipe(diff, sizeof diff);
    wipe(qinv, sizeof qinv);
    wipe(h, sizeof h);
    wipe(s, sizeof s);
    wipe(xb, sizeof xb);
    wipe(rw, sizeof rw);
    wipe(rew, sizeof rew);
    wipe(rinvw, sizeof rinvw);
    if (differ != 0) {
        bd::init(*out, static_cast<std::uint32_t>(k));
        return kBignumCrtCheckFailed;
    }
    return 0;
}
