/*
 * Generates, checks and signs with RSA and elliptic-curve private keys. RSA fields are
 * little-endian byte buffers whose sizes follow from the key's bits: check_rsa loads them into
 * intbase32 numbers to test the RSA relations, and sign_rsa hands them to the CRT routines. An
 * elliptic-curve key is checked by recomputing its public point, and it signs a SHA-2 digest of
 * its curve's size. Both signers verify each new signature with the key's public half before
 * returning it. key_draws counts generator calls from every thread, and rsa_key_draws reads it.
 */
#include "keys/private_key.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/wipe.h"
#include "bignum/basic.h"
#include "bignum/muldiv.h"
#include "bignum/result_codes.h"
#include "ec/ecdsa.h"
#include "hash/sha2.h"
#include "keys/result_codes.h"
#include "rsa/crt_key.h"
#include "rsa/keygen.h"
#include "rsa/pkcs1_signature.h"
#include "rsa/pss.h"
#include "rsa/rsa_support.h"

namespace keys {

namespace {

// About two keys in five come out one bit short and one in some ten
// thousand meets an exponent that divides p-1; this many misses in a row
// means something is wrong.
constexpr int kMaxKeyDraws = 24;

// Raised once per RSA attempt in generate_rsa_key, retries included, and once per generate_ec_key
// call. It is atomic so that keys generated on several threads are all counted.
std::atomic<std::uint64_t> key_draws{0};

// The RSA routines write at most this many signature bytes.
constexpr std::size_t kSignatureBuffer = 10000;

// The only RSA sizes accepted. fields_sized and RsaKey::allocate derive every field length from
// this number.
bool supported_bits(std::uint32_t bits) {
    return bits == 2048 || bits == 3072 || bits == 4096;
}

// For 2048 bits: n and d 256 bytes, p, q, dp, dq and qinv 128 bytes, e always 32. check_rsa and
// sign_rsa test this before touching the buffers, so the routines read only what the fields hold.
bool fields_sized(const RsaKey& k) {
    const std::size_t full = k.bits / 8, half = k.bits / 16;
    return k.n.size() == full && k.d.size() == full && k.e.size() == 32 && k.p.size() == half &&
           k.q.size() == half && k.dp.size() == half && k.dq.size() == half &&
           k.qinv.size() == half;
}

// A field as a number with room for the products taken of it.
struct Number {
    // Wiped on destruction because it carries factors and private exponents; copying is deleted so
    // no unwiped duplicate exists.
    intbase32 v;
    Number() { Init_intbase32(&v, 1); }
    ~Number() { wipe(&v, sizeof v); }
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;
};

// Reads count little-endian bytes into (count + 3) / 4 32-bit words, rounding up: 128 bytes of p
// give 32 words, and the 32 bytes of e give 8.
void load(const SecretBytes& bytes, Number* out) {
    const auto count = static_cast<std::uint32_t>(bytes.size());
    ReadLittleEndian_rsa(bytes.data(), count, (count + 3) / 4, &out->v);
}

// Drops the zero high-order bytes, then reverses. An e stored as 01 00 01 plus 29 zero bytes gives
// 01 00 01 (65537); an all-zero field gives an empty vector.
std::vector<std::uint8_t> big_endian_magnitude(const SecretBytes& little) {
    std::size_t top = little.size();
    while (top > 0 && little.data()[top - 1] == 0)
        --top;
    std::vector<std::uint8_t> out(top);
    for (std::size_t i = 0; i < top; ++i)
        out[i] = little.data()[top - 1 - i];
    return out;
}

// An all-zero input gives an empty span, as big_endian_magnitude does for zero.
std::span<const std::uint8_t> without_leading_zeros(std::span<const std::uint8_t> bytes) {
    std::size_t skip = 0;
    while (skip < bytes.size() && bytes[skip] == 0)
        ++skip;
    return bytes.subspan(skip);
}

std::int32_t check_rsa(const RsaKey& key) {
    if (!supported_bits(key.bits) || !fields_sized(key))
        return kKeySizeUnsupported;
    Number n, e, d, p, q, dp, dq, qinv, p1, q1, t;
    load(key.n, &n);
    load(key.e, &e);
    load(key.d, &d);
    load(key.p, &p);
    load(key.q, &q);
    load(key.dp, &dp);
    load(key.dq, &dq);
    load(key.qinv, &qinv);
    // Refuses a modulus whose top byte is zero, even though the buffer has the right length.
    if (Realnumberbits_intbase32(n.v) != key.bits)
        return kKeySizeUnsupported;
    // Small or even factors and exponents are no RSA key (and would make the
    // reductions below divide by zero).
    if (Testbit_intbase32(p.v, 0) == 0 || Testbit_intbase32(q.v, 0) == 0 ||
        Equalone_intbase32(p.v) || Equalone_intbase32(q.v) || Testbit_intbase32(e.v, 0) == 0 ||
        Equalone_intbase32(e.v) || Equalzero_intbase32(d.v))
        return kKeyInconsistent;
    // A failed multiplication is refused just like a product that differs from n.
    std::int32_t rc = Mult_intbase32(p.v, q.v, &t.v);
    if (rc != 0 || !Equality_intbase32(t.v, n.v))
        return kKeyInconsistent;
    Minus1_intbase32(p.v, &p1.v);
    Minus1_intbase32(q.v, &q1.v);
    // The CRT values are those of d.
    if (ClassicalModulo_intbase32(d.v, p1.v, &t.v) != 0 || !Equality_intbase32(t.v, dp.v))
        return kKeyInconsistent;
    if (ClassicalModulo_intbase32(d.v, q1.v, &t.v) != 0 || !Equality_intbase32(t.v, dq.v))
        return kKeyInconsistent;
    // qinv must be reduced below p and must invert q modulo p.
    if (Comparison_intbase32(qinv.v, p.v) >= 0 || Mult_intbase32(qinv.v, q.v, &t.v) != 0 ||
        ClassicalModulo_intbase32(t.v, p.v, &t.v) != 0 || !Equalone_intbase32(t.v))
        return kKeyInconsistent;
    // e*d = 1 modulo p-1 and modulo q-1 is e*d = 1 modulo lcm(p-1, q-1):
    // true for a d made modulo lambda(n) and for one made modulo phi(n).
    rc = Mult_intbase32(e.v, d.v, &t.v);
    // A separate holder is used because t still holds e*d for the second reduction.
    Number r;
    if (rc != 0 || ClassicalModulo_intbase32(t.v, p1.v, &r.v) != 0 || !Equalone_intbase32(r.v))
        return kKeyInconsistent;
    if (ClassicalModulo_intbase32(t.v, q1.v, &r.v) != 0 || !Equalone_intbase32(r.v))
        return kKeyInconsistent;
    return 0;
}

std::int32_t sign_rsa(const RsaKey& key, bool pss, std::span<const std::uint8_t> message,
                      std::vector<std::uint8_t>* signature) {
    if (!supported_bits(key.bits) || !fields_sized(key))
        return kKeySizeUnsupported;
    // The routines take a 32-bit length.
    if (message.size() > std::numeric_limits<std::uint32_t>::max())
        return kKeyAlgorithmUnsupported;
    // The routines take the message last byte first and give the signature
    // least significant byte first.
    const std::vector<std::uint8_t> reversed(message.rbegin(), message.rend());
    const auto length = static_cast<std::uint32_t>(reversed.size());
    // Zero-filled room for the routine's output; only the first bits/8 bytes are taken below.
    std::vector<std::uint8_t> value(kSignatureBuffer, 0);
    // On the two primes: constant time in the secret values, blinded, and
    // checked against the public key inside the routine.
    const rsa_crt_key crt{key.bits,     key.n.data(),  key.e.data(),  key.p.data(),
                          key.q.data(), key.dp.data(), key.dq.data(), key.qinv.data()};
    // The flag picks PSS or PKCS#1 v1.5; both use the same CRT view of the key.
    std::int32_t rc = pss ? RSA_PSSSignatureCRT(reversed.data(), length, value.data(), crt)
                          : RSA_v1_5SignatureCRT(reversed.data(), length, value.data(), crt);
    if (rc != 0)
        return rc;
    // And verified as a verifier would, against the message itself.
    rc = pss ? RSA_PSSVerification(reversed.data(), length, value.data(), key.n.data(),
                                   key.e.data(), key.bits, 0)
             : RSA_v1_5Verification(reversed.data(), length, value.data(), key.n.data(),
                                    key.e.data(), key.bits, 0);
    // Any failed verification is reported as kKeySignatureSelfCheck, so that it is kept apart from
    // the signing routine's own codes.
    if (rc != 0)
        return kKeySignatureSelfCheck;
    const std::size_t k = key.bits / 8;
    // Walks the first k little-endian bytes backwards: for 2048 bits, value[255] down to value[0],
    // the big-endian signature of the modulus's length.
    signature->assign(value.rend() - static_cast<std::ptrdiff_t>(k), value.rend());
    return 0;
}

ec::Curve ec_curve(EcCurve curve) {
    // Every value other than p384 maps to P-256.
    return curve == EcCurve::p384 ? ec::Curve::p384 : ec::Curve::p256;
}

bool ec_fields_sized(const EcKey& k) {
    // P-256: a 32-byte scalar and a 65-byte point (04, X, Y); P-384: 48 and 97.
    return k.d.size() == ec_scalar_bytes(k.curve) &&
           k.point.size() == 2 * ec_scalar_bytes(k.curve) + 1;
}

std::int32_t check_ec(const EcKey& key) {
    if (!ec_fields_sized(key))
        return kKeyInconsistent;
    // Sized like the stored point, so the comparison below compares whole encodings.
    std::vector<std::uint8_t> point(key.point.size());
    // d outside [1, n-1] is refused by the routine; a point of another
    // scalar is a damaged key (or a public key pasted beside another one's
    // private scalar).
    if (ec::ecdsa_public_from_private(ec_curve(key.curve), key.d.bytes(), point) != 0 ||
        point != key.point)
        return kKeyInconsistent;
    return 0;
}

std::int32_t sign_ec(const EcKey& key, std::span<const std::uint8_t> message,
                     std::vector<std::uint8_t>* signature) {
    if (!ec_fields_sized(key))
        return kKeyInconsistent;
    if (message.size() > std::numeric_limits<std::uint32_t>::max())
        return kKeyAlgorithmUnsupported;
    // The digest size follows the curve, SHA-256 for P-256 and SHA-384 for P-384; the 48-byte
    // buffer fits the larger one.
    const std::size_t digest_size = ec_scalar_bytes(key.curve);
    std::uint8_t digest[48] = {};
    std::int32_t rc = SHA2_BufferHash(message.data(), static_cast<std::uint32_t>(message.size()),
                                      static_cast<std::int32_t>(8 * digest_size), digest);
    if (rc != 0)
        return rc;
    const std::span<const std::uint8_t> hashed(digest, digest_size);
    std::uint8_t value[ec::kMaxSignatureDer] = {};
    // Set by ecdsa_sign to the DER length, which varies with the size of r and s.
    std::size_t length = 0;
    rc = ec::ecdsa_sign(ec_curve(key.curve), key.d.bytes(), hashed, value, length);
    if (rc != 0)
        return rc;
    // Checked as a verifier would, against the public point on file.
    if (ec::ecdsa_verify(ec_curve(key.curve), key.point, hashed,
                         std::span<const std::uint8_t>(value, length)) != 0)
        return kKeySignatureSelfCheck;
    signature->assign(value, value + length);
    return 0;
}

} // namespace

std::size_t ec_scalar_bytes(EcCurve curve) {
    return curve == EcCurve::p384 ? 48 : 32;
}

std::uint32_t ec_curve_bits(EcCurve curve) {
    return curve == EcCurve::p384 ? 384 : 256;
}

void PrivateKey::clear() {
    type = KeyType::rsa;
    // Move-assigning a fresh RsaKey wipes each old field through SecretBytes' move assignment.
    rsa = RsaKey{};
    ec.d.clear();
    ec.point.clear();
    ec.curve = EcCurve::p256;
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {
    // The source is emptied explicitly, so that a moved-from holder keeps no copy of the secret.
    other.bytes_.clear();
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        // The bytes held so far are wiped before they are replaced; a self-move leaves everything
        // as it is.
        clear();
        bytes_ = std::move(other.bytes_);
        other.bytes_.clear();
    }
    return *this;
}

void SecretBytes::clear() {
    // Wiped first, because emptying a vector does not overwrite its memory.
    wipe(bytes_.data(), bytes_.size());
    bytes_.clear();
}

SecretBytes SecretBytes::copy() const {
    // A buffer of its own, so either holder can be wiped without touching the other.
    SecretBytes out(bytes_.size());
    std::copy(bytes_.begin(), bytes_.end(), out.bytes_.begin());
    return out;
}

PrivateKey PrivateKey::copy() const {
    PrivateKey out;
    out.type = type;
    out.rsa.bits = rsa.bits;
    // Every secret field goes through SecretBytes::copy, so each holder wipes its own bytes.
    for (auto [to, from] : {std::pair{&out.rsa.n, &rsa.n},
                            {&out.rsa.e, &rsa.e},
                            {&out.rsa.d, &rsa.d},
                            {&out.rsa.p, &rsa.p},
                            {&out.rsa.q, &rsa.q},
                            {&out.rsa.dp, &rsa.dp},
                            {&out.rsa.dq, &rsa.dq},
                            {&out.rsa.qinv, &rsa.qinv},
                            {&out.ec.d, &ec.d}})
        *to = from->copy();
    out.ec.curve = ec.curve;
    // The public point is not secret and is copied as a plain vector.
    out.ec.point = ec.point;
    return out;
}

void RsaKey::allocate(std::uint32_t key_bits) {
    bits = key_bits;
    // For 3072 bits: 384-byte n and d, 192-byte halves.
    const std::size_t full = key_bits / 8, half = key_bits / 16;
    n = SecretBytes(full);
    e = SecretBytes(32);
    d = SecretBytes(full);
    p = SecretBytes(half);
    q = SecretBytes(half);
    dp = SecretBytes(half);
    dq = SecretBytes(half);
    qinv = SecretBytes(half);
}

std::int32_t generate_rsa_key(std::uint32_t key_bits, PrivateKey* out) {
    if (!supported_bits(key_bits))
        return kKeySizeUnsupported;
    // Clearing leaves type rsa, which is the type of the key made here.
    out->clear();
    RsaKey& k = out->rsa;
    k.allocate(key_bits);
    for (int draw = 0; draw < kMaxKeyDraws; ++draw) {
        key_draws.fetch_add(1);
        const std::int32_t rc =
            RSA_GenerateKeysX509(key_bits, k.n.data(), k.e.data(), k.d.data(), k.p.data(),
                                 k.q.data(), k.dp.data(), k.dq.data(), k.qinv.data());
        // This code means no inverse exists, because 65537 divides p-1 or q-1; the draw is simply
        // repeated.
        if (rc == kBignumNoInverse)
            continue; // 65537 divides p-1 or q-1: draw again
        if (rc != 0)
            return rc;
        // A short modulus is not the size asked for, and the PSS encoding
        // sized for the full length does not fit below it.
        if (k.n.data()[k.n.size() - 1] >= 0x80)
            return 0;
    }
    return kKeyGenerationFailed;
}

std::int32_t generate_ec_key(EcCurve curve, PrivateKey* out) {
    out->clear();
    out->type = KeyType::ec;
    EcKey& k = out->ec;
    k.curve = curve;
    k.d = SecretBytes(ec_scalar_bytes(curve));
    k.point.assign(2 * ec_scalar_bytes(curve) + 1, 0);
    key_draws.fetch_add(1);
    const std::int32_t rc = ec::ecdsa_generate(
        ec_curve(curve), std::span<std::uint8_t>(k.d.data(), k.d.size()), k.point);
    // On failure nothing half-generated is left behind in out.
    if (rc != 0)
        out->clear();
    return rc;
}

std::uint64_t rsa_key_draws() {
    return key_draws.load();
}

std::int32_t check_private_key(const PrivateKey& key) {
    switch (key.type) {
    case KeyType::rsa:
        return check_rsa(key.rsa);
    case KeyType::ec:
        return check_ec(key.ec);
    }
    // Reached only for a type value outside the enum.
    return kKeyAlgorithmUnsupported;
}

std::vector<std::uint8_t> rsa_modulus_be(const PrivateKey& key) {
    return big_endian_magnitude(key.rsa.n);
}

std::vector<std::uint8_t> rsa_exponent_be(const PrivateKey& key) {
    return big_endian_magnitude(key.rsa.e);
}

bool matches_rsa_public_key(const PrivateKey& key, std::span<const std::uint8_t> modulus,
                            std::span<const std::uint8_t> exponent) {
    if (key.type != KeyType::rsa)
        return false;
    // Both sides are compared without leading zeros, so a DER INTEGER's 00 sign byte does not
    // prevent a match.
    const std::vector<std::uint8_t> n = rsa_modulus_be(key), e = rsa_exponent_be(key);
    const std::span<const std::uint8_t> m = without_leading_zeros(modulus),
                                        x = without_leading_zeros(exponent);
    return std::equal(n.begin(), n.end(), m.begin(), m.end()) &&
           std::equal(e.begin(), e.end(), x.begin(), x.end());
}

bool matches_ec_public_key(const PrivateKey& key, EcCurve curve,
                           std::span<const std::uint8_t> point) {
    // Matches only exact bytes of the same length, so the point must be in the stored uncompressed
    // form.
    return key.type == KeyType::ec && key.ec.curve == curve &&
           std::equal(key.ec.point.begin(), key.ec.point.end(), point.begin(), point.end());
}

bool can_sign(const PrivateKey& key, x509::SigAlg algorithm) {
    switch (key.type) {
    case KeyType::rsa:
        return algorithm == x509::SigAlg::rsa_pkcs1_sha256 ||
               algorithm == x509::SigAlg::rsa_pss_sha256;
    case KeyType::ec:
        // An elliptic-curve key signs only with its own curve's algorithm: a P-384 key refuses
        // ecdsa_sha256.
        return algorithm == signing_algorithm(key);
    }
    return false;
}

x509::SigAlg signing_algorithm(const PrivateKey& key, bool pss) {
    switch (key.type) {
    case KeyType::rsa:
        return pss ? x509::SigAlg::rsa_pss_sha256 : x509::SigAlg::rsa_pkcs1_sha256;
    case KeyType::ec:
        // PSS is for RSA only, so this falls through to unknown.
        if (pss)
            break;
        return key.ec.curve == EcCurve::p384 ? x509::SigAlg::ecdsa_sha384
                                             : x509::SigAlg::ecdsa_sha256;
    }
    return x509::SigAlg::unknown;
}

std::int32_t sign_message(const PrivateKey& key, x509::SigAlg algorithm,
                          std::span<const std::uint8_t> message,
                          std::vector<std::uint8_t>* signature) {
    // Checked first, so the flag given to sign_rsa only ever separates the two RSA algorithms.
    if (!can_sign(key, algorithm))
        return kKeyAlgorithmUnsupported;
    if (key.type == KeyType::ec)
        return sign_ec(key.ec, message, signature);
    return sign_rsa(key.rsa, algorithm == x509::SigAlg::rsa_pss_sha256, message, signature);
}

} // namespace keys
