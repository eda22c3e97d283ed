/*
 * Implements ECDSA over P-256 and P-384 through one template, Ecdsa<C>, whose static members hold
 * range checks, SEC 1 point encoding and decoding, RFC 6979 signing, strict DER reading and
 * writing, and verification. The public functions at the end pick the instance for a Curve value
 * through dispatch and adapt buffers and result codes. Key generation draws random bytes, rejects
 * values outside [1, n-1] and hands the accepted key to public_from_private. Secret scalars and
 * anything derived from them are wiped before returning, and a range verdict is declassified just
 * before the code branches on it.
 */
#include "ec/ecdsa.h"

#include "base/random_source.h"
#include "base/wipe.h"
#include "ec/comb.h"
#include "ec/ct.h"
#include "hash/hmac.h"

#include <cstring>

namespace ec {

namespace {

using namespace detail;

// Draws from the random source before giving up; with a working source the
// chance of needing a second draw is below 2^-32.
constexpr int kRandomAttempts = 64;

// Has no state: dispatch passes an empty instance, and every member is static.
template <typename C> struct Ecdsa {
    using K = CurveOps<C>;
    using F = typename K::F;
    using S = typename K::S;
    using Fe = typename K::Fe;
    using Point = typename K::Point;
    using Affine = typename K::Affine;
    using Scalar = Limbs<C::N>;
    static constexpr std::size_t N = C::N;
    static constexpr std::size_t bytes = C::bytes;
    // The 0x04 tag plus two coordinates: 65 bytes for P-256, 97 for P-384.
    static constexpr std::size_t point_bytes = 1 + 2 * bytes;

    // 1 when 0 < d < n, as a mask-free word the caller may declassify.
    static u64 in_range(const Scalar& d) {
        // & evaluates both tests without a short-circuit branch. For d = 0, is_zero gives 1, 1 ^ 1
        // = 0, and the result is 0 whatever less_than says.
        return (is_zero<N>(d.v) ^ 1) & less_than<N>(d.v, C::n.m.v);
    }

    // The leftmost order_bits bits of the digest as a number, reduced mod n
    // (bits2int followed by one subtraction: the number is below 2^bits < 2n).
    static Scalar digest_scalar(std::span<const std::uint8_t> digest) {
        std::uint8_t padded[bytes] = {};
        // order_bits is 8 * bytes for both curves, so cutting whole bytes is the same as cutting
        // bits. A 64-byte digest on P-256 keeps its first 32 bytes; a 20-byte digest on P-384 is
        // right-aligned behind 28 zero bytes.
        const std::size_t take = digest.size() < bytes ? digest.size() : bytes;
        std::memcpy(padded + (bytes - take), digest.data(), take);
        Scalar e;
        from_be_bytes<N>(e.v, padded);
        reduce_once<N>(e.v, e.v, C::n);
        return e;
    }

    static void encode_point(const Point& p, std::uint8_t* out) {
        // Coordinates leave the Montgomery domain before they are written, since the bytes must be
        // the plain numbers.
        Affine a = K::to_affine(p);
        Fe x, y;
        F::from_mont(x, a.x);
        F::from_mont(y, a.y);
        out[0] = 0x04;
        to_be_bytes<N>(out + 1, x.v);
        to_be_bytes<N>(out + 1 + bytes, y.v);
        // The point is published, so it stops being tracked as secret.
        declassify(out, point_bytes);
    }

    static std::int32_t decode_point(std::span<const std::uint8_t> in, Affine& a) {
        // Only the uncompressed form is accepted; compressed 02/03 points get the encoding error.
        if (in.size() != point_bytes || in[0] != 0x04) {
            return kEcBadPointEncoding;
        }
        Fe x, y;
        from_be_bytes<N>(x.v, in.data() + 1);
        from_be_bytes<N>(y.v, in.data() + 1 + bytes);
        // Coordinates at or above p are refused before to_mont. This gives each point exactly one
        // accepted encoding and keeps to_mont's inputs below p. The caller sees the not-on-curve
        // code.
        if (less_than<N>(x.v, C::p.m.v) == 0 || less_than<N>(y.v, C::p.m.v) == 0) {
            return kEcPointNotOnCurve;
        }
        F::to_mont(a.x, x);
        F::to_mont(a.y, y);
        return K::on_curve(a) != 0 ? kEcOk : kEcPointNotOnCurve;
    }

    static std::int32_t public_from_private(std::span<const std::uint8_t> priv,
                                            std::span<std::uint8_t> pub) {
        if (priv.size() != bytes || pub.size() != point_bytes) {
            return kEcBadBufferSize;
        }
        Scalar d;
        from_be_bytes<N>(d.v, priv.data());
        u64 ok = in_range(d);
        // Declassified because the next line branches on it; the caller learns the verdict from
        // the return code anyway.
        declassify(&ok, sizeof ok);
        if (ok == 0) {
            wipe(&d, sizeof d);
            return kEcBadPrivateKey;
        }
        Point q;
        Comb<C>::mul_base(q, d);
        encode_point(q, pub.data());
        wipe(&d, sizeof d);
        // q's Jacobian coordinates come from d, so they are wiped along with it, even though the
        // encoded point is public.
        wipe(&q, sizeof q);
        return kEcOk;
    }

    static std::int32_t generate(std::span<std::uint8_t> priv, std::span<std::uint8_t> pub) {
        if (priv.size() != bytes || pub.size() != point_bytes) {
            return kEcBadBufferSize;
        }
        for (int attempt = 0; attempt < kRandomAttempts; ++attempt) {
            // A failed draw wipes whatever partial bytes the source left.
            if (!base::system_random(priv.data(), bytes)) {
                wipe(priv.data(), bytes);
                return kEcRandomSourceFailed;
            }
            // The drawn bytes become the private key, so the constant-time test tracks them from
            // here on.
            classify(priv.data(), bytes);
            Scalar d;
            from_be_bytes<N>(d.v, priv.data());
            u64 ok = in_range(d);
            // Only the copy d is wiped; the accepted bytes stay in priv as the key.
            wipe(&d, sizeof d);
            declassify(&ok, sizeof ok);
            if (ok != 0) {
                // public_from_private reparses priv and repeats the range check, which passes
                // here.
                return public_from_private(priv, pub);
            }
        }
        // After kRandomAttempts rejected draws, no candidate is left behind.
        wipe(priv.data(), bytes);
        return kEcRandomOutOfRange;
    }

    // RFC 6979 section 3.2 with HMAC over the digest's own hash, then the
    // signature (r, s) as scalars. The candidate nonces are secret; only
    // whether one is usable (in range, r and s non-zero) becomes public.
    static std::int32_t sign(std::span<const std::uint8_t> priv,
                             std::span<const std::uint8_t> digest, Scalar& r_out, Scalar& s_out) {
        if (priv.size() != bytes) {
            return kEcBadBufferSize;
        }
        std::int32_t selector = 0;
        // The digest length chooses the HMAC hash. A 48-byte digest on P-256 runs HMAC-SHA-384
        // with hlen = 48.
        switch (digest.size()) {
        case 32:
            selector = 256;
            break;
        case 48:
            selector = 384;
            break;
        case 64:
            selector = 512;
            break;
        default:
            return kEcBadDigest;
        }
        const auto hlen = static_cast<std::size_t>(selector / 8);

        // Every secret lives in one struct, so the single WipeOnExit below clears all of them on
        // every return path. block fits the longest V (64 bytes), and t_bytes absorbs the last
        // HMAC's overshoot past bytes.
        struct Secrets {
            Scalar d, d_m, k, k_m, kinv, t, s;
            Point big_r;
            std::uint8_t key[64], v[64];
            std::uint8_t block[64 + 1 + 2 * bytes]; // V || byte || x || h
            std::uint8_t t_bytes[bytes + 64];
        } sec;
        const WipeOnExit<Secrets> wipe_secrets(sec);

        from_be_bytes<N>(sec.d.v, priv.data());
        u64 ok = in_range(sec.d);
        declassify(&ok, sizeof ok);
        if (ok == 0) {
            return kEcBadPrivateKey;
        }
        const Scalar e = digest_scalar(digest);
        std::uint8_t h_octets[bytes];
        // bits2octets(h): e is already reduced mod n, so its bytes serve directly.
        to_be_bytes<N>(h_octets, e.v);

        // K = HMAC_K(V || b || int2octets(x) || bits2octets(h)), V = HMAC_K(V)
        // for b = 0 then 1, from K = 0...0 and V = 1...1.
        std::memset(sec.key, 0x00, hlen);
        std::memset(sec.v, 0x01, hlen);
        const auto hlen32 = static_cast<std::uint32_t>(hlen);
        for (std::uint8_t b = 0; b < 2; ++b) {
            std::memcpy(sec.block, sec.v, hlen);
            sec.block[hlen] = b;
            // int2octets(x): d big-endian, exactly bytes wide.
            to_be_bytes<N>(sec.block + hlen + 1, sec.d.v);
            std::memcpy(sec.block + hlen + 1 + bytes, h_octets, bytes);
            SHA2_HMAC(sec.block, static_cast<std::uint32_t>(hlen + 1 + 2 * bytes), sec.key, hlen32,
                      selector, sec.key);
            SHA2_HMAC(sec.v, hlen32, sec.key, hlen32, selector, sec.v);
        }

        // d and e enter the scalar domain once, outside the retry loop. e_m keeps e's copy because
        // sec.t is reused as scratch for r d + e.
        S::to_mont(sec.d_m, sec.d);
        S::to_mont(sec.t, e);
        const Scalar e_m = sec.t;
        for (;;) {
            std::size_t have = 0;
            // V is concatenated until at least bytes octets exist. P-384 with SHA-256 takes two
            // HMACs (64 bytes), of which the first 48 form k.
            while (have < bytes) {
                SHA2_HMAC(sec.v, hlen32, sec.key, hlen32, selector, sec.v);
                std::memcpy(sec.t_bytes + have, sec.v, hlen);
                have += hlen;
            }
            from_be_bytes<N>(sec.k.v, sec.t_bytes);
            // A k of 0 or at least n skips straight to the rekey step below.
            ok = in_range(sec.k);
            declassify(&ok, sizeof ok);
            if (ok != 0) {
                Comb<C>::mul_base(sec.big_r, sec.k);
                const Affine a = K::to_affine(sec.big_r);
                Fe x;
                F::from_mont(x, a.x);
                // x < p < 2n, so one subtraction reduces it.
                reduce_once<N>(r_out.v, x.v, C::n);
                // r is part of the signature, so it is public from here.
                declassify(&r_out, sizeof r_out);
                if (is_zero<N>(r_out.v) == 0) {
                    // s = k^-1 (e + r d) mod n
                    Scalar r_m;
                    S::to_mont(sec.k_m, sec.k);
                    // k is converted into the domain first because inv expects aR and returns a^-1
                    // R.
                    S::inv(sec.kinv, sec.k_m);
                    S::to_mont(r_m, r_out);
                    // t = r d + e in the domain; the product with k^-1 gives s R, and from_mont
                    // strips the R.
                    S::mul(sec.t, r_m, sec.d_m);
                    S::add(sec.t, sec.t, e_m);
                    S::mul(sec.s, sec.t, sec.kinv);
                    S::from_mont(s_out, sec.s);
                    declassify(&s_out, sizeof s_out);
                    // A zero s, like a zero r, falls through to a new nonce.
                    if (is_zero<N>(s_out.v) == 0) {
                        return kEcOk;
                    }
                }
            }
            // K = HMAC_K(V || 0), V = HMAC_K(V), and try again.
            std::memcpy(sec.block, sec.v, hlen);
            sec.block[hlen] = 0;
            SHA2_HMAC(sec.block, hlen32 + 1, sec.key, hlen32, selector, sec.key);
            SHA2_HMAC(sec.v, hlen32, sec.key, hlen32, selector, sec.v);
        }
    }

    // Strict DER: SEQUENCE { INTEGER r, INTEGER s } with short-form lengths
    // (the longest signature has 102 content bytes), minimal non-negative
    // INTEGERs and nothing after them. Values wider than the order are out
    // of range rather than malformed.
    static std::int32_t read_integer(std::span<const std::uint8_t> der, std::size_t& pos,
                                     Scalar& out, bool& too_wide) {
        // pos never exceeds der.size() here, so the subtraction cannot wrap.
        if (der.size() - pos < 2 || der[pos] != 0x02) {
            return kEcBadSignatureEncoding;
        }
        const std::size_t length = der[pos + 1];
        // A zero length and any long-form length byte are both malformed. The content must fit in
        // what remains.
        if (length == 0 || (length & 0x80) != 0 || der.size() - pos - 2 < length) {
            return kEcBadSignatureEncoding;
        }
        const std::uint8_t* value = der.data() + pos + 2;
        // DER INTEGERs are two's complement, so a set top bit means negative.
        if ((value[0] & 0x80) != 0) {
            return kEcBadSignatureEncoding; // negative
        }
        // A leading 0x00 is allowed only to clear the sign of a byte whose top bit is set.
        if (length >= 2 && value[0] == 0 && (value[1] & 0x80) == 0) {
            return kEcBadSignatureEncoding; // a superfluous leading zero
        }
        pos += 2 + length;
        std::size_t digits = length;
        // Drops that sign byte. A 33-byte P-256 value 00 8x .. leaves 32 digits.
        if (value[0] == 0 && length >= 2) {
            ++value;
            --digits;
        }
        if (digits > bytes) {
            // Still kEcOk, so parsing continues and a structural error elsewhere takes precedence
            // over the range error. out keeps the zero parse_der set.
            too_wide = true;
            return kEcOk;
        }
        std::uint8_t padded[bytes] = {};
        std::memcpy(padded + (bytes - digits), value, digits);
        from_be_bytes<N>(out.v, padded);
        return kEcOk;
    }

    static std::int32_t parse_der(std::span<const std::uint8_t> der, Scalar& r, Scalar& s) {
        // Short-form length only, and it must cover exactly the rest of the input.
        if (der.size() < 2 || der[0] != 0x30 || (der[1] & 0x80) != 0 ||
            static_cast<std::size_t>(der[1]) != der.size() - 2) {
            return kEcBadSignatureEncoding;
        }
        std::size_t pos = 2;
        bool too_wide = false;
        // Zeroed so that a too-wide integer leaves a defined value.
        r = Scalar{};
        s = Scalar{};
        std::int32_t rc = read_integer(der, pos, r, too_wide);
        if (rc == kEcOk) {
            rc = read_integer(der, pos, s, too_wide);
        }
        // Catches bytes after s inside the SEQUENCE.
        if (rc != kEcOk || pos != der.size()) {
            return kEcBadSignatureEncoding;
        }
        if (too_wide || in_range(r) == 0 || in_range(s) == 0) {
            return kEcSignatureOutOfRange;
        }
        return kEcOk;
    }

    static std::size_t write_integer(std::uint8_t* out, const Scalar& x) {
        std::uint8_t be[bytes];
        to_be_bytes<N>(be, x.v);
        std::size_t start = 0;
        // Strips leading zero bytes but keeps at least one, so zero encodes as 02 01 00.
        while (start + 1 < bytes && be[start] == 0) {
            ++start;
        }
        // A set top bit needs a 0x00 in front. An s of 0x80.. on P-256 becomes 02 21 00 80.. (35
        // bytes).
        const bool pad = (be[start] & 0x80) != 0;
        const std::size_t length = bytes - start + (pad ? 1 : 0);
        out[0] = 0x02;
        out[1] = static_cast<std::uint8_t>(length);
        std::size_t at = 2;
        if (pad) {
            out[at++] = 0;
        }
        std::memcpy(out + at, be + start, bytes - start);
        return 2 + length;
    }

    static std::size_t write_der(std::uint8_t* out, const Scalar& r, const Scalar& s) {
        // The integers go after the two-byte header, which is filled in once their lengths are
        // known. The 102-byte maximum keeps the length in short form.
        const std::size_t lr = write_integer(out + 2, r);
        const std::size_t ls = write_integer(out + 2 + lr, s);
        out[0] = 0x30;
        out[1] = static_cast<std::uint8_t>(lr + ls);
        return 2 + lr + ls;
    }

    static std::int32_t verify(std::span<const std::uint8_t> pub,
                               std::span<const std::uint8_t> digest,
                               std::span<const std::uint8_t> der) {
        Affine q;
        // The key is checked first, so a bad point is reported before a bad digest or signature.
        std::int32_t rc = decode_point(pub, q);
        if (rc != kEcOk) {
            return rc;
        }
        // Any non-empty digest is accepted here, unlike sign.
        if (digest.empty()) {
            return kEcBadDigest;
        }
        Scalar r, s;
        rc = parse_der(der, r, s);
        if (rc != kEcOk) {
            return rc;
        }
        // u1 = e / s, u2 = r / s (mod n); R = u1 G + u2 Q.
        const Scalar e = digest_scalar(digest);
        Scalar w, t, u1, u2;
        // w = s^-1; u1 = e w and u2 = r w are computed in the domain and taken back out, because
        // the comb routines take plain scalars. All of these values are public, so the public
        // multiplications are used.
        S::to_mont(t, s);
        S::inv(w, t);
        S::to_mont(t, e);
        S::mul(t, t, w);
        S::from_mont(u1, t);
        S::to_mont(t, r);
        S::mul(t, t, w);
        S::from_mont(u2, t);
        Point g_part, q_part, sum;
        Comb<C>::mul_base_public(g_part, u1);
        Comb<C>::mul_public(q_part, u2, K::from_affine(q));
        K::jadd(sum, g_part, q_part);
        // An infinite sum has no x coordinate and fails.
        if (K::is_infinity(sum)) {
            return kEcVerifyFailed;
        }
        // x(R) mod n == r without leaving Jacobian coordinates: X = r Z^2,
        // or X = (r + n) Z^2 when r + n is still a field element.
        Fe z2, rf, rz;
        F::sqr(z2, sum.z);
        F::to_mont(rf, r);
        F::mul(rz, rf, z2);
        if (equal<N>(rz.v, sum.x.v) != 0) {
            return kEcOk;
        }
        Fe rn;
        // Since x(R) < p < 2n, the only x other than r that reduces to r is r + n. For example, an
        // x in [n, p) gives r = x - n. That case is tried only when r + n neither carries nor
        // reaches p.
        const u64 carry = add_n<N>(rn.v, r.v, C::n.m.v);
        if (carry == 0 && less_than<N>(rn.v, C::p.m.v) != 0) {
            F::to_mont(rf, rn);
            F::mul(rz, rf, z2);
            if (equal<N>(rz.v, sum.x.v) != 0) {
                return kEcOk;
            }
        }
        return kEcVerifyFailed;
    }
};

// The generic lambda is instantiated for both curves. An enum value outside the cases gives
// kEcUnknownCurve.
template <typename Fn> std::int32_t dispatch(Curve curve, Fn&& fn) {
    switch (curve) {
    case Curve::p256:
        return fn(Ecdsa<P256>{});
    case Curve::p384:
        return fn(Ecdsa<P384>{});
    }
    return kEcUnknownCurve;
}

} // namespace

std::size_t scalar_size(Curve curve) {
    switch (curve) {
    case Curve::p256:
        return P256::bytes;
    case Curve::p384:
        return P384::bytes;
    }
    // 0 for a value outside the enumeration; point_size passes that 0 on.
    return 0;
}

std::size_t point_size(Curve curve) {
    const std::size_t s = scalar_size(curve);
    return s == 0 ? 0 : 1 + 2 * s;
}

std::int32_t ecdsa_verify(Curve curve, std::span<const std::uint8_t> public_point,
                          std::span<const std::uint8_t> digest,
                          std::span<const std::uint8_t> signature_der) {
    return dispatch(curve,
                    [&](auto impl) { return impl.verify(public_point, digest, signature_der); });
}

std::int32_t ecdsa_generate(Curve curve, std::span<std::uint8_t> private_scalar,
                            std::span<std::uint8_t> public_point) {
    return dispatch(curve, [&](auto impl) { return impl.generate(private_scalar, public_point); });
}

std::int32_t ecdsa_public_from_private(Curve curve, std::span<const std::uint8_t> private_scalar,
                                       std::span<std::uint8_t> public_point) {
    return dispatch(
        curve, [&](auto impl) { return impl.public_from_private(private_scalar, public_point); });
}

std::int32_t ecdsa_validate_public(Curve curve, std::span<const std::uint8_t> public_point) {
    return dispatch(curve, [&](auto impl) {
        // The decoded point goes to a scratch value and is discarded; only the code matters.
        typename decltype(impl)::Affine a;
        return impl.decode_point(public_point, a);
    });
}

std::int32_t ecdsa_sign(Curve curve, std::span<const std::uint8_t> private_scalar,
                        std::span<const std::uint8_t> digest, std::span<std::uint8_t> signature_der,
                        std::size_t& signature_length) {
    // Zeroed first, so every failure leaves a length of 0.
    signature_length = 0;
    return dispatch(curve, [&](auto impl) {
        using Impl = decltype(impl);
        typename Impl::Scalar r, s;
        const std::int32_t rc = impl.sign(private_scalar, digest, r, s);
        if (rc != kEcOk) {
            return rc;
        }
        // Encodes into a local buffer of the maximum size and copies only when it fits. A
        // too-small signature_der is left untouched.
        std::uint8_t der[kMaxSignatureDer];
        const std::size_t length = impl.write_der(der, r, s);
        if (signature_der.size() < length) {
            return kEcBadBufferSize;
        }
        std::memcpy(signature_der.data(), der, length);
        signature_length = length;
        return kEcOk;
    });
}

std::int32_t ecdsa_sign_raw(Curve curve, std::span<const std::uint8_t> private_scalar,
                            std::span<const std::uint8_t> digest,
                            std::span<std::uint8_t> signature) {
    return dispatch(curve, [&](auto impl) {
        using Impl = decltype(impl);
        // The size is checked before signing, so no work is wasted on a buffer that cannot take
        // the result.
        if (signature.size() != 2 * Impl::bytes) {
            return kEcBadBufferSize;
        }
        typename Impl::Scalar r, s;
        const std::int32_t rc = impl.sign(private_scalar, digest, r, s);
        if (rc != kEcOk) {
            return rc;
        }
        to_be_bytes<Impl::N>(signature.data(), r.v);
        to_be_bytes<Impl::N>(signature.data() + Impl::bytes, s.v);
        return kEcOk;
    });
}

} // namespace ec
