// The inputs that break ECDSA implementations, built from each curve's own
// numbers: r and s at and beyond the order, boundary signatures that are
// valid, digests of zero and longer than the order, points off the curve,
// at infinity or with coordinates not below p, every way DER can be
// non-strict, and the result codes of the other entry points.

#include "support.h"

#include "ec/curves.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>

namespace {

using namespace ec_test;
using namespace ec::detail;

// The field prime p, the group order n and the constant term b of y^2 = x^3 - 3x + b (the equation
// y_for evaluates), as GMP numbers for the hand computations below.
struct Numbers {
    Mpz p, n, b;
};

// p and n come from the library's own P256/P384 moduli and b from a literal; any curve other than
// p256 gets the P-384 numbers.
Numbers numbers(const CurveInfo& c) {
    if (c.curve == ec::Curve::p256) {
        return {to_mpz(P256::p.m), to_mpz(P256::n.m),
                mpz_hex("5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b")};
    }
    return {to_mpz(P384::p.m), to_mpz(P384::n.m),
            mpz_hex("b3312fa7e23ee7e4988e056be3f82d19181d9c6efe8141120314088f5013875ac656398d8a2e"
                    "d19d2a85c8edd3ec2aef")};
}

// Encodes a non-negative v as a minimal DER INTEGER. Zero is the single content byte 00. Otherwise
// the big-endian magnitude gets a 00 pad when its top bit is set, so it does not read as negative;
// e.g. 0x80 becomes 02 02 00 80. The length is one short-form byte, so v must stay under 128
// content bytes.
std::vector<std::uint8_t> der_integer(const Mpz& v) {
    std::vector<std::uint8_t> bytes;
    if (mpz_sgn(v.v) == 0) {
        bytes.push_back(0);
    } else {
        // Exact byte count of the magnitude, so mpz_export fills the buffer with no leading zeros.
        bytes.resize((mpz_sizeinbase(v.v, 2) + 7) / 8);
        std::size_t count = 0;
        mpz_export(bytes.data(), &count, 1, 1, 1, 0, v.v);
        if ((bytes[0] & 0x80) != 0) {
            bytes.insert(bytes.begin(), 0);
        }
    }
    bytes.insert(bytes.begin(), {0x02, static_cast<std::uint8_t>(bytes.size())});
    return bytes;
}

// SEQUENCE { r, s } with a one-byte short-form length. Even for P-384 with both values padded, the
// body is 2 × (2 + 49) = 102 bytes, under 128.
std::vector<std::uint8_t> der_signature(const Mpz& r, const Mpz& s) {
    std::vector<std::uint8_t> body = der_integer(r);
    const std::vector<std::uint8_t> sb = der_integer(s);
    body.insert(body.end(), sb.begin(), sb.end());
    body.insert(body.begin(), {0x30, static_cast<std::uint8_t>(body.size())});
    return body;
}

// A key, and signatures made by hand for chosen s: with the nonce k known,
// R = kG gives r, and the digest e = s k - r d (mod n) makes (r, s) valid.
struct Fixture {
    // Held by reference, so the CurveInfo must outlive the Fixture.
    const CurveInfo& c;
    Numbers num;
    // The private scalar, fixed at floor(n / 3), so it lies inside [1, n-1] and every run uses the
    // same key.
    Mpz d;
    // d as c.bytes big-endian bytes, and the uncompressed point Q = dG the library derives from
    // it.
    std::vector<std::uint8_t> priv, pub;

    explicit Fixture(const CurveInfo& info) : c(info), num(numbers(info)) {
        mpz_fdiv_q_ui(d.v, num.n.v, 3);
        priv = be_bytes(d, c.bytes);
        pub.resize(ec::point_size(c.curve));
        EXPECT_EQ(ec::ecdsa_public_from_private(c.curve, priv, pub), 0);
    }

    // Gets kG through the library's own public-key derivation, with k passed as a private key. It
    // then reads x from the c.bytes after the leading format byte and reduces it mod n, which is
    // how ECDSA turns R into r.
    Mpz r_of_nonce(const Mpz& k) const {
        std::vector<std::uint8_t> point(ec::point_size(c.curve));
        EXPECT_EQ(ec::ecdsa_public_from_private(c.curve, be_bytes(k, c.bytes), point), 0);
        Mpz x;
        mpz_import(x.v, c.bytes, 1, 1, 1, 0, point.data() + 1);
        mpz_mod(x.v, x.v, num.n.v);
        return x;
    }

    // The digest that makes (r(k), s) a valid signature.
    std::vector<std::uint8_t> digest_for(const Mpz& k, const Mpz& s) const {
        // With e = s k - r d, verification computes u1 G + u2 Q = (e + r d)/s · G = kG, whose x
        // gives r again; for s = 1, e is just k - r d mod n.
        const Mpz r = r_of_nonce(k);
        Mpz e, t;
        mpz_mul(e.v, s.v, k.v);
        mpz_mul(t.v, r.v, d.v);
        mpz_sub(e.v, e.v, t.v);
        mpz_mod(e.v, e.v, num.n.v);
        return be_bytes(e, c.bytes);
    }
};

// Returns a + k for a signed k, since GMP's _ui helpers take only unsigned amounts.
Mpz plus(const Mpz& a, long k) {
    Mpz r;
    if (k >= 0)
        mpz_add_ui(r.v, a.v, static_cast<unsigned long>(k));
    else
        mpz_sub_ui(r.v, a.v, static_cast<unsigned long>(-k));
    return r;
}

TEST(EcEdge, BoundarySignaturesThatAreValid) {
    for (const CurveInfo& c : kCurves) {
        SCOPED_TRACE(c.name);
        Fixture f(c);
        // One fixed nonce, so every hand-made signature below shares R = kG and r.
        const Mpz k(12345);
        const Mpz r = f.r_of_nonce(k);
        // s at both ends of [1, n-1]: 1, 2, n-1 and n-2.
        for (const Mpz& s : {Mpz(1), Mpz(2), plus(f.num.n, -1), plus(f.num.n, -2)}) {
            const std::vector<std::uint8_t> digest = f.digest_for(k, s);
            EXPECT_EQ(ec::ecdsa_verify(c.curve, f.pub, digest, der_signature(r, s)), 0) << s;
            // The other s of the pair, n - s, is just as valid.
            Mpz other;
            // Negating s negates u1 G + u2 Q, and -R has the same x, so r still matches.
            mpz_sub(other.v, f.num.n.v, s.v);
            EXPECT_EQ(ec::ecdsa_verify(c.curve, f.pub, digest, der_signature(r, other)), 0);
            // The same digest and s with r one higher must fail the check, not be rejected as out
            // of range or malformed.
            EXPECT_EQ(ec::ecdsa_verify(c.curve, f.pub, digest, der_signature(plus(r, 1), s)),
                      kEcVerifyFailed);
        }
        // e = 0 (u1 = 0: only the key's part remains), as the zero digest
        // and as a digest equal to n.
        const Mpz s(777);
        std::vector<std::uint8_t> zero = f.digest_for(k, s);
        Mpz e;
        mpz_import(e.v, zero.size(), 1, 1, 1, 0, zero.data());
        // With s0 = r d / k, e = s0 k - r d = 0, so the zero digest is the one this signature
        // signs.
        const Mpz s0 = [&] {
            // s with s k = r d, so that e = 0.
            Mpz kinv, t;
            mpz_invert(kinv.v, k.v, f.num.n.v);
            mpz_mul(t.v, r.v, f.d.v);
            mpz_mul(t.v, t.v, kinv.v);
            mpz_mod(t.v, t.v, f.num.n.v);
            return t;
        }();
        // An all-zero digest of the curve's width is e = 0.
        EXPECT_EQ(ec::ecdsa_verify(c.curve, f.pub, std::vector<std::uint8_t>(c.bytes, 0),
                                   der_signature(r, s0)),
                  0);
        // n written as a digest reduces to 0 mod n, so it must verify just like the zero digest.
        EXPECT_EQ(
            ec::ecdsa_verify(c.curve, f.pub, be_bytes(f.num.n, c.bytes), der_signature(r, s0)), 0);

        // The public key equal to G (d = 1) signs and verifies.
        std::vector<std::uint8_t> one(c.bytes, 0), g(ec::point_size(c.curve));
        // d = 1 as c.bytes big-endian bytes, so g receives G itself.
        one.back() = 1;
        ASSERT_EQ(ec::ecdsa_public_from_private(c.curve, one, g), 0);
        std::uint8_t sig[ec::kMaxSignatureDer];
        std::size_t length = 0;
        const std::vector<std::uint8_t> digest(c.bytes, 0x5A);
        ASSERT_EQ(ec::ecdsa_sign(c.curve, one, digest, sig, length), 0);
        EXPECT_EQ(
            ec::ecdsa_verify(c.curve, g, digest, std::vector<std::uint8_t>(sig, sig + length)), 0);
        // A signature made with d = 1 must not pass under the fixture's key, whose d is
        // floor(n/3).
        EXPECT_EQ(
            ec::ecdsa_verify(c.curve, f.pub, digest, std::vector<std::uint8_t>(sig, sig + length)),
            kEcVerifyFailed);

        // With Q = G the two halves of u1 G + u2 Q meet: e = r makes them
        // equal (the sum is a doubling), e = -r opposite (the sum is
        // infinity, never a valid signature).
        Mpz kinv, s_eq;
        mpz_invert(kinv.v, k.v, f.num.n.v);
        // s_eq = 2r / k mod n. With e = r and Q = G, u1 = u2 = r/s, so the sum is 2(r/s)G =
        // 2r·k/(2r)·G = kG, and its x gives r.
        mpz_mul_ui(s_eq.v, r.v, 2);
        mpz_mul(s_eq.v, s_eq.v, kinv.v);
        mpz_mod(s_eq.v, s_eq.v, f.num.n.v);
        EXPECT_EQ(ec::ecdsa_verify(c.curve, g, be_bytes(r, c.bytes), der_signature(r, s_eq)), 0);
        // Adding one to s_eq changes u1 and u2 together, so the doubled point is no longer kG.
        EXPECT_EQ(
            ec::ecdsa_verify(c.curve, g, be_bytes(r, c.bytes), der_signature(r, plus(s_eq, 1))),
            kEcVerifyFailed);
        Mpz minus_r;
        // With e = n - r, u1 = -r/s and u2 = r/s, so u1 G + u2 G is the point at infinity whatever
        // s is.
        mpz_sub(minus_r.v, f.num.n.v, r.v);
        for (const Mpz& any_s : {Mpz(1), Mpz(5), s_eq}) {
            EXPECT_EQ(
                ec::ecdsa_verify(c.curve, g, be_bytes(minus_r, c.bytes), der_signature(r, any_s)),
                kEcVerifyFailed);
        }
    }
}

// Digests longer than the order count by their leftmost bits only; shorter
// ones are numbers as they stand.
TEST(EcEdge, DigestLengths) {
    for (const CurveInfo& c : kCurves) {
        SCOPED_TRACE(c.name);
        Fixture f(c);
        // 64 bytes, longer than either order (256 or 384 bits), so only the first c.bytes bytes
        // should count.
        std::vector<std::uint8_t> digest(64);
        for (std::size_t i = 0; i < digest.size(); ++i) {
            // Bytes 0xF0, 0xEF, 0xEE, ..., so every byte differs and the leftmost is nonzero.
            digest[i] = static_cast<std::uint8_t>(0xF0 - i);
        }
        std::uint8_t sig[ec::kMaxSignatureDer];
        std::size_t length = 0;
        ASSERT_EQ(ec::ecdsa_sign(c.curve, f.priv, digest, sig, length), 0);
        const std::vector<std::uint8_t> der(sig, sig + length);
        EXPECT_EQ(ec::ecdsa_verify(c.curve, f.pub, digest, der), 0);
        std::vector<std::uint8_t> prefix(digest.begin(),
                                         digest.begin() + static_cast<long>(c.bytes));
        // The leading c.bytes bytes alone carry the same number, so the same signature verifies.
        EXPECT_EQ(ec::ecdsa_verify(c.curve, f.pub, prefix, der), 0);
        std::vector<std::uint8_t> tail_changed = digest;
        tail_changed.back() ^= 0xFF;
        // Changes only bytes after the first c.bytes: the last one and the first one past the
        // prefix.
        tail_changed[c.bytes] ^= 0x01;
        EXPECT_EQ(ec::ecdsa_verify(c.curve, f.pub, tail_changed, der), 0);
        prefix.back() ^= 1;
        // A change inside the kept bits gives a different e and must fail.
        EXPECT_EQ(ec::ecdsa_verify(c.curve, f.pub, prefix, der), kEcVerifyFailed);

        // A 20-byte digest is the number it spells, not padded on the right.
        const std::vector<std::uint8_t> short_digest(20, 0x33);
        std::vector<std::uint8_t> padded(c.bytes, 0);
        // Right-aligns the 20 bytes in a zero buffer of the curve's width. It is the same number,
        // written at a width signing accepts, since signing refuses 20 bytes.
        std::copy(short_digest.begin(), short_digest.end(), padded.end() - 20);
        ASSERT_EQ(ec::ecdsa_sign(c.curve, f.priv, padded, sig, length), 0);
        EXPECT_EQ(ec::ecdsa_verify(c.curve, f.pub, short_digest,
                                   std::vector<std::uint8_t>(sig, sig + length)),
                  0);
        // An empty digest is refused with kEcBadDigest rather than read as e = 0.
        EXPECT_EQ(
            ec::ecdsa_verify(c.curve, f.pub, {}, std::vector<std::uint8_t>(sig, sig + length)),
            kEcBadDigest);
        // Signing takes the three hash sizes only.
        for (std::size_t size : {0u, 20u, 31u, 33u, 47u, 65u}) {
            EXPECT_EQ(
                ec::ecdsa_sign(c.curve, f.priv, std::vector<std::uint8_t>(size, 1), sig, length),
                kEcBadDigest)
                << size;
        }
    }
}

TEST(EcEdge, RAndSOutOfRange) {
    for (const CurveInfo& c : kCurves) {
        SCOPED_TRACE(c.name);
        Fixture f(c);
        const Mpz& n = f.num.n;
        Mpz wide;
        mpz_setbit(wide.v, 8 * c.bytes); // one byte more than any scalar
        Mpz all_ones;
        // 2^(8·c.bytes) - 1: every bit of the scalar width set, which der_integer pads to c.bytes
        // + 1 content bytes.
        mpz_setbit(all_ones.v, 8 * c.bytes);
        mpz_sub_ui(all_ones.v, all_ones.v, 1);
        const std::vector<std::uint8_t> digest(c.bytes, 7);
        const Mpz good(5);
        // Each value is tried as r with s = 5 and as s with r = 5. The values are 0, n, n + 1, p,
        // all ones and one byte wider than a scalar, and each must give the range error.
        for (const Mpz& bad : {Mpz(0), n, plus(n, 1), f.num.p, all_ones, wide}) {
            EXPECT_EQ(ec::ecdsa_verify(c.curve, f.pub, digest, der_signature(bad, good)),
                      kEcSignatureOutOfRange)
                << "r = " << bad;
            EXPECT_EQ(ec::ecdsa_verify(c.curve, f.pub, digest, der_signature(good, bad)),
                      kEcSignatureOutOfRange)
                << "s = " << bad;
        }
        // In range but wrong: a failed verification, not a range error.
        EXPECT_EQ(ec::ecdsa_verify(c.curve, f.pub, digest, der_signature(plus(n, -1), plus(n, -1))),
                  kEcVerifyFailed);
    }
}

TEST(EcEdge, PublicPoints) {
    for (const CurveInfo& c : kCurves) {
        SCOPED_TRACE(c.name);
        Fixture f(c);
        const Mpz& p = f.num.p;
        const std::size_t size = ec::point_size(c.curve);
        // Builds the uncompressed form 04 || x || y, with each coordinate left-padded to c.bytes.
        // Values up to 2^(8·c.bytes) - 1 fit, so unreduced coordinates such as p or x + p can be
        // written.
        auto point = [&](const Mpz& x, const Mpz& y) {
            std::vector<std::uint8_t> out{0x04};
            const std::vector<std::uint8_t> xb = be_bytes(x, c.bytes), yb = be_bytes(y, c.bytes);
            out.insert(out.end(), xb.begin(), xb.end());
            out.insert(out.end(), yb.begin(), yb.end());
            return out;
        };
        // A point on the curve with a small x (x + p still fits the field's
        // width) and one with x near p (carries at the top of the field).
        auto y_for = [&](const Mpz& x, Mpz& y) {
            Mpz rhs, t, e;
            mpz_powm_ui(rhs.v, x.v, 3, p.v);
            mpz_mul_ui(t.v, x.v, 3);
            mpz_sub(rhs.v, rhs.v, t.v);
            mpz_add(rhs.v, rhs.v, f.num.b.v);
            mpz_mod(rhs.v, rhs.v, p.v);
            mpz_add_ui(e.v, p.v, 1);
            // For p ≡ 3 mod 4, rhs^((p+1)/4) squares to rhs exactly when rhs is a square mod p;
            // the next two lines check that.
            mpz_fdiv_q_2exp(e.v, e.v, 2); // p = 3 mod 4
            mpz_powm(y.v, rhs.v, e.v, p.v);
            mpz_powm_ui(t.v, y.v, 2, p.v);
            return mpz_cmp(t.v, rhs.v) == 0;
        };
        // Scans up from x = 1 and down from x = p - 1 for the first x that lies on the curve;
        // about half of all x do, so both loops end quickly.
        Mpz small_x(1), small_y, big_x = plus(p, -1), big_y;
        while (!y_for(small_x, small_y))
            mpz_add_ui(small_x.v, small_x.v, 1);
        while (!y_for(big_x, big_y))
            mpz_sub_ui(big_x.v, big_x.v, 1);
        EXPECT_EQ(ec::ecdsa_validate_public(c.curve, point(small_x, small_y)), 0);
        EXPECT_EQ(ec::ecdsa_validate_public(c.curve, point(big_x, big_y)), 0);
        Mpz neg_y;
        // (x, p - y) is the other point with the same x.
        mpz_sub(neg_y.v, p.v, big_y.v);
        EXPECT_EQ(ec::ecdsa_validate_public(c.curve, point(big_x, neg_y)), 0);
        EXPECT_EQ(ec::ecdsa_validate_public(c.curve, f.pub), 0);

        struct Case {
            const char* what;
            std::vector<std::uint8_t> bytes;
            std::int32_t expected;
        };
        // x alone with prefix 02 or 03 from y's parity, the compressed form, which must be refused
        // as an encoding.
        std::vector<std::uint8_t> compressed(f.pub.begin(),
                                             f.pub.begin() + 1 + static_cast<long>(c.bytes));
        compressed[0] = static_cast<std::uint8_t>(0x02 | (f.pub.back() & 1));
        std::vector<std::uint8_t> hybrid = f.pub;
        // 06 or 07 with full x and y, the hybrid form.
        hybrid[0] = static_cast<std::uint8_t>(0x06 | (f.pub.back() & 1));
        std::vector<std::uint8_t> longer = f.pub;
        longer.push_back(0);
        Mpz top;
        // The largest value a coordinate field can hold, c.bytes bytes of FF.
        mpz_setbit(top.v, 8 * c.bytes);
        mpz_sub_ui(top.v, top.v, 1);
        Mpz x_plus_p;
        mpz_add(x_plus_p.v, small_x.v, p.v); // the same x mod p, but not reduced
        // validate_public and verify must give the same code for each bad key, so verify reports
        // the key's fault and not a failed check.
        const Case cases[] = {
            {"infinity", {0x00}, kEcBadPointEncoding},
            {"empty", {}, kEcBadPointEncoding},
            {"compressed", compressed, kEcBadPointEncoding},
            {"hybrid", hybrid, kEcBadPointEncoding},
            {"one byte short", std::vector<std::uint8_t>(f.pub.begin(), f.pub.end() - 1),
             kEcBadPointEncoding},
            {"one byte long", longer, kEcBadPointEncoding},
            {"other curve's size", std::vector<std::uint8_t>(c.bytes == 32 ? 97 : 65, 0x04),
             kEcBadPointEncoding},
            {"(0, 0)", point(Mpz(0), Mpz(0)), kEcPointNotOnCurve},
            {"y + 1", point(small_x, plus(small_y, 1)), kEcPointNotOnCurve},
            {"x near p, y - 1", point(big_x, plus(big_y, -1)), kEcPointNotOnCurve},
            {"x + p", point(x_plus_p, small_y), kEcPointNotOnCurve},
            {"x = p", point(p, small_y), kEcPointNotOnCurve},
            {"y = p", point(small_x, p), kEcPointNotOnCurve},
            {"y all ones", point(small_x, top), kEcPointNotOnCurve},
        };
        // A valid signature under the real key, so any code verify returns below comes from the
        // key alone.
        const std::vector<std::uint8_t> digest(c.bytes, 9);
        std::uint8_t sig[ec::kMaxSignatureDer];
        std::size_t length = 0;
        ASSERT_EQ(ec::ecdsa_sign(c.curve, f.priv, digest, sig, length), 0);
        const std::vector<std::uint8_t> der(sig, sig + length);
        for (const Case& k : cases) {
            EXPECT_EQ(ec::ecdsa_validate_public(c.curve, k.bytes), k.expected) << k.what;
            EXPECT_EQ(ec::ecdsa_verify(c.curve, k.bytes, digest, der), k.expected) << k.what;
        }
        // point_size agrees with the length of a point the library produced.
        EXPECT_EQ(size, f.pub.size());
    }
}

// Every way a DER signature can be other than strict, on a real signature
// whose r and s both need the 0x00 pad and one that needs none.
TEST(EcEdge, StrictDer) {
    for (const CurveInfo& c : kCurves) {
        SCOPED_TRACE(c.name);
        Fixture f(c);
        // Find digests giving a padded r and an unpadded r.
        std::vector<std::uint8_t> good;
        // Only digest[0] varies. The loop re-signs until r and s are both c.bytes + 1 long, that
        // is, both carry the 00 pad, and gives up after 200 tries.
        std::vector<std::uint8_t> digest(c.bytes, 0);
        // good[3] is r's length. With rlen = c.bytes + 1, s's tag is at 4 + c.bytes + 1 and its
        // length at the next byte.
        for (std::uint8_t i = 0;
             good.empty() || good[3] != c.bytes + 1 || good[4 + c.bytes + 1 + 1] != c.bytes + 1;
             ++i) {
            digest[0] = i;
            std::uint8_t sig[ec::kMaxSignatureDer];
            std::size_t length = 0;
            ASSERT_EQ(ec::ecdsa_sign(c.curve, f.priv, digest, sig, length), 0);
            good.assign(sig, sig + length);
            ASSERT_LT(i, 200);
        }
        ASSERT_EQ(ec::ecdsa_verify(c.curve, f.pub, digest, good), 0);
        // Offsets into good: r's content starts at 4, s's tag is at s_at, its length at s_at + 1
        // and its content at s_at + 2.
        const std::size_t rlen = good[3];
        const std::size_t s_at = 4 + rlen;

        using Edit = std::function<void(std::vector<std::uint8_t>&)>;
        struct Case {
            const char* what;
            Edit edit;
        };
        // Rewrites the SEQUENCE length to match the buffer, so an edit leaves only its own defect
        // and not a wrong outer length as well. One byte suffices, since the signature stays under
        // 128 bytes.
        auto fix_seq = [](std::vector<std::uint8_t>& v) {
            v[1] = static_cast<std::uint8_t>(v.size() - 2);
        };
        const Case cases[] = {
            {"empty", [](auto& v) { v.clear(); }},
            {"only the header", [](auto& v) { v.resize(2); }},
            {"truncated", [](auto& v) { v.pop_back(); }},
            {"trailing byte", [](auto& v) { v.push_back(0); }},
            {"trailing byte inside",
             [&](auto& v) {
                 v.push_back(0);
                 fix_seq(v);
             }},
            {"third INTEGER",
             [&](auto& v) {
                 v.insert(v.end(), {0x02, 0x01, 0x01});
                 fix_seq(v);
             }},
            {"SET instead of SEQUENCE", [](auto& v) { v[0] = 0x31; }},
            {"constructed tag missing", [](auto& v) { v[0] = 0x10; }},
            {"BIT STRING for r", [](auto& v) { v[2] = 0x03; }},
            {"sequence length one short", [](auto& v) { v[1]--; }},
            {"sequence length one long", [](auto& v) { v[1]++; }},
            {"indefinite length",
             [](auto& v) {
                 // 0x80 is BER's indefinite length, closed by the two 00 end-of-contents bytes;
                 // DER forbids it.
                 v[1] = 0x80;
                 v.insert(v.end(), {0, 0});
             }},
            {"long-form sequence length", [](auto& v) { v.insert(v.begin() + 1, 0x81); }},
            {"long-form r length",
             [&](auto& v) {
                 // 81 before r's length makes it a long-form length of one byte, legal in BER but
                 // not minimal.
                 v.insert(v.begin() + 3, 0x81);
                 fix_seq(v);
             }},
            {"r with an extra leading zero",
             [&](auto& v) {
                 // The extra 00 goes in front of the pad already there, so r starts with two zero
                 // bytes.
                 v.insert(v.begin() + 4, 0x00);
                 v[3]++;
                 fix_seq(v);
             }},
            {"r without its pad (negative)",
             [&](auto& v) {
                 // Index 4 holds r's 00 pad, which the search guaranteed. Without it, r's first
                 // byte has its top bit set and reads as negative.
                 v.erase(v.begin() + 4);
                 v[3]--;
                 fix_seq(v);
             }},
            {"s without its pad (negative)",
             [&](auto& v) {
                 // s_at + 2 is s's 00 pad, removed the same way.
                 v.erase(v.begin() + static_cast<long>(s_at) + 2);
                 v[s_at + 1]--;
                 fix_seq(v);
             }},
            {"empty r",
             [&](auto& v) {
                 // r becomes a zero-length INTEGER, which DER does not allow.
                 v.erase(v.begin() + 4, v.begin() + 4 + static_cast<long>(rlen));
                 v[3] = 0;
                 fix_seq(v);
             }},
            {"r length past the end", [](auto& v) { v[3] = 0x7f; }},
            {"s length past the end",
             [&](auto& v) { v[s_at + 1] = static_cast<std::uint8_t>(v[s_at + 1] + 1); }},
        };
        // Each edit works on a fresh copy of the good signature and must give
        // kEcBadSignatureEncoding, not a range error or a failed check.
        for (const Case& k : cases) {
            std::vector<std::uint8_t> bad = good;
            k.edit(bad);
            EXPECT_EQ(ec::ecdsa_verify(c.curve, f.pub, digest, bad), kEcBadSignatureEncoding)
                << k.what;
        }
        // A valid signature whose values need no pad (high bit clear) passes.
        Mpz r, s;
        // Reads r and s back out of the good DER; a leading 00 pad does not change the number.
        mpz_import(r.v, rlen, 1, 1, 1, 0, good.data() + 4);
        mpz_import(s.v, good[s_at + 1], 1, 1, 1, 0, good.data() + s_at + 2);
        Mpz other_s;
        // s has its top bit set, so s ≥ 2^(8·c.bytes - 1) and n - s < 2^(8·c.bytes - 1). Its
        // encoding therefore has no pad, and as the other s of the pair it still verifies.
        mpz_sub(other_s.v, f.num.n.v, s.v);
        EXPECT_EQ(ec::ecdsa_verify(c.curve, f.pub, digest, der_signature(r, other_s)), 0);
    }
}

TEST(EcEdge, OtherEntryPointsResultCodes) {
    // A Curve value the library treats as unknown: the size queries give 0 and each call gives
    // kEcUnknownCurve.
    const auto unknown = static_cast<ec::Curve>(7);
    std::vector<std::uint8_t> a(32), b(65);
    std::uint8_t sig[ec::kMaxSignatureDer];
    // Starts nonzero so the check below can show that a failed sign sets length to 0.
    std::size_t length = 99;
    EXPECT_EQ(ec::scalar_size(unknown), 0u);
    EXPECT_EQ(ec::point_size(unknown), 0u);
    EXPECT_EQ(ec::ecdsa_verify(unknown, b, a, a), kEcUnknownCurve);
    EXPECT_EQ(ec::ecdsa_generate(unknown, a, b), kEcUnknownCurve);
    EXPECT_EQ(ec::ecdsa_public_from_private(unknown, a, b), kEcUnknownCurve);
    EXPECT_EQ(ec::ecdsa_validate_public(unknown, b), kEcUnknownCurve);
    EXPECT_EQ(ec::ecdsa_sign(unknown, a, a, sig, length), kEcUnknownCurve);
    EXPECT_EQ(length, 0u);

    for (const CurveInfo& c : kCurves) {
        SCOPED_TRACE(c.name);
        const Numbers num = numbers(c);
        std::vector<std::uint8_t> priv(c.bytes), pub(ec::point_size(c.curve));
        ASSERT_EQ(ec::ecdsa_generate(c.curve, priv, pub), 0);
        EXPECT_EQ(ec::ecdsa_validate_public(c.curve, pub), 0);
        std::vector<std::uint8_t> again(pub.size());
        ASSERT_EQ(ec::ecdsa_public_from_private(c.curve, priv, again), 0);
        EXPECT_EQ(again, pub);
        std::vector<std::uint8_t> priv2(c.bytes), pub2(pub.size());
        ASSERT_EQ(ec::ecdsa_generate(c.curve, priv2, pub2), 0);
        // Two generated keys must differ.
        EXPECT_NE(priv, priv2);

        // One byte short for a private key and one byte long for a point; both are refused, so the
        // size must match exactly and not just be large enough.
        std::vector<std::uint8_t> short_buf(c.bytes - 1), long_pub(pub.size() + 1);
        EXPECT_EQ(ec::ecdsa_generate(c.curve, short_buf, pub), kEcBadBufferSize);
        EXPECT_EQ(ec::ecdsa_generate(c.curve, priv, long_pub), kEcBadBufferSize);
        EXPECT_EQ(ec::ecdsa_public_from_private(c.curve, short_buf, pub), kEcBadBufferSize);
        const std::vector<std::uint8_t> digest(32, 1);
        EXPECT_EQ(ec::ecdsa_sign(c.curve, short_buf, digest, sig, length), kEcBadBufferSize);
        // The raw form is r || s in 2 · c.bytes bytes; one extra byte is refused, so this size
        // must be exact too.
        std::vector<std::uint8_t> raw(2 * c.bytes + 1);
        EXPECT_EQ(ec::ecdsa_sign_raw(c.curve, priv, digest, raw), kEcBadBufferSize);
        // Eight bytes cannot hold a DER signature for either curve.
        EXPECT_EQ(ec::ecdsa_sign(c.curve, priv, digest, std::span<std::uint8_t>(sig, 8), length),
                  kEcBadBufferSize);

        // d must be in [1, n-1].
        for (const Mpz& d : {Mpz(0), num.n, plus(num.n, 1)}) {
            const std::vector<std::uint8_t> bad = be_bytes(d, c.bytes);
            EXPECT_EQ(ec::ecdsa_public_from_private(c.curve, bad, pub), kEcBadPrivateKey) << d;
            EXPECT_EQ(ec::ecdsa_sign(c.curve, bad, digest, sig, length), kEcBadPrivateKey) << d;
        }
        // All-FF bytes exceed n on both curves.
        std::vector<std::uint8_t> ones(c.bytes, 0xFF);
        EXPECT_EQ(ec::ecdsa_sign(c.curve, ones, digest, sig, length), kEcBadPrivateKey);
        // n - 1, the top of the range, is accepted.
        EXPECT_EQ(ec::ecdsa_sign(c.curve, be_bytes(plus(num.n, -1), c.bytes), digest, sig, length),
                  0);
    }
}

} // namespace
