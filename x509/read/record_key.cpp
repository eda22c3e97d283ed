// The public key, the signature algorithm and the signature value of a
// record.

#include <bit>
#include <string_view>

#include "der/der_tags.h"
#include "der/oids.h"
#include "ec/ecdsa.h"
#include "x509/read/record_parse.h"
#include "x509/read/result_codes.h"

namespace x509::record {

namespace {

// Maps a named-curve OID to the curve and its size in bits. The bits set both PublicKey::bits and
// the expected point length.
struct CurveRow {
    std::span<const std::uint8_t> oid;
    NamedCurve curve;
    std::uint32_t bits;
};

// Only these curves get a point-length check; any other valid OID is accepted as an unknown curve.
constexpr CurveRow kCurves[] = {
    {oid::kPrime256v1, NamedCurve::p256, 256},     {oid::kSecp384r1, NamedCurve::p384, 384},
    {oid::kSecp521r1, NamedCurve::p521, 521},      {oid::kSecp224r1, NamedCurve::p224, 224},
    {oid::kSecp256k1, NamedCurve::secp256k1, 256},
};

// A positive minimal INTEGER's magnitude: its content without the one 00
// that DER puts before a top bit that is set.
bool positive_magnitude(const der::Reader& reader, const der::Tlv& integer, Span* out) {
    const std::span<const std::uint8_t> c = reader.content(integer);
    // Rejects a non-minimal encoding, a negative value (top bit set in the first byte) and zero
    // itself, so only values of 1 or more pass.
    if (!der::minimal_integer(c) || c[0] >= 0x80 || (c.size() == 1 && c[0] == 0))
        return false;
    // For content 00 C3 ..., the skip drops the 00, so the magnitude begins at C3 and its first
    // byte is never 0.
    const std::uint32_t skip = c[0] == 0 ? 1 : 0;
    *out = Span{integer.content + skip, integer.length - skip};
    return true;
}

// Why a key does not decode, in words; the code stays the strict reader's.
struct KeyFault {
    // 0 when the key decodes; otherwise the code that strict reading returns.
    std::int32_t code = 0;
    // Points at a string literal here; read_public_key copies it into a std::string.
    std::string_view reason;
};

// RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER },
// both positive, filling the key's BIT STRING.
KeyFault read_rsa_key(der::Reader key, PublicKey* out) {
    constexpr KeyFault kNotRsa{kRecordBadRsaKey,
                               "not an RSAPublicKey SEQUENCE { modulus, publicExponent }"};
    der::Tlv seq, n, e;
    // The RSAPublicKey SEQUENCE must fill the BIT STRING's content exactly.
    if (key.read(der::kSequence, &seq) != der::Fault::none || key.finish() != der::Fault::none)
        return kNotRsa;
    der::Reader in = key.inside(seq);
    if (in.read(der::kInteger, &n) != der::Fault::none ||
        in.read(der::kInteger, &e) != der::Fault::none || in.finish() != der::Fault::none)
        return kNotRsa;
    if (!positive_magnitude(in, n, &out->modulus) || !positive_magnitude(in, e, &out->exponent))
        return {kRecordBadRsaKey, "a modulus or exponent that is not a positive minimal INTEGER"};
    const std::uint8_t top = in.bytes()[out->modulus.offset];
    // The bit length comes from the top byte. A 256-byte modulus with top byte C3 gives 2048, and
    // with top byte 01 it gives 2048 - 7 = 2041. After positive_magnitude the top byte is nonzero,
    // so at most 7 bits are dropped.
    out->bits = 8 * out->modulus.length - static_cast<std::uint32_t>(std::countl_zero(top));
    return {};
}

KeyFault read_ec_key(const der::Reader& in, const der::Tlv* params, PublicKey* out) {
    // Only a named curve: neither implicitCurve nor explicit parameters.
    if (params == nullptr || params->tag != der::kOid || !der::valid_oid(in.content(*params)))
        return {kRecordBadEcKey, "the parameters are not a named curve"};
    out->curve_oid = content_span(*params);
    // The EC point is the whole BIT STRING content, with no inner structure.
    out->point = out->key;
    for (const CurveRow& row : kCurves) {
        if (oid::equals(in.content(*params), row.oid)) {
            out->curve = row.curve;
            out->bits = row.bits;
        }
    }
    if (out->point.empty())
        return {kRecordBadEcKey, "an empty point"};
    // A valid OID for an unlisted curve is accepted without any point check, and bits is left
    // unset.
    if (out->curve == NamedCurve::unknown)
        return {};
    // Coordinate size in bytes. P-521 gives (521+7)/8 = 66, so an uncompressed point is 133 bytes
    // and a compressed one 67; P-256 gives 65 and 33.
    const std::uint32_t size = (out->bits + 7) / 8;
    const std::uint8_t form = in.bytes()[out->point.offset];
    const bool fits = (form == 0x04 && out->point.length == 1 + 2 * size) ||
                      ((form == 0x02 || form == 0x03) && out->point.length == 1 + size);
    if (!fits)
        return {kRecordBadEcKey, "a point whose form or length does not fit the curve"};
    // The curves the elliptic-curve room computes with are checked whole: a
    // point off the curve is no key at all. (A compressed point would need
    // its square root, which nothing here computes; it is read as written.)
    if (form == 0x04 && (out->curve == NamedCurve::p256 || out->curve == NamedCurve::p384)) {
        const ec::Curve curve = out->curve == NamedCurve::p256 ? ec::Curve::p256 : ec::Curve::p384;
        if (ec::ecdsa_validate_public(
                curve, in.bytes().subspan(out->point.offset, out->point.length)) != 0)
            return {kRecordBadEcKey, "the point is not on the curve"};
    }
    return {};
}

// The key inside a SubjectPublicKeyInfo whose structure has been read.
KeyFault decode_key(const der::Reader& in, const der::Reader& alg, const der::Tlv& key_oid,
                    const der::Tlv* params, const der::Tlv& bits, PublicKey* out) {
    // Every key here is a whole number of octets.
    if (bits.length == 0 || in.content(bits)[0] != 0)
        return {kRecordBadBitString, "the key's BIT STRING has unused bits"};
    // Drops the unused-bits byte, which was just checked to be 0.
    out->key = Span{bits.content + 1, bits.length - 1};
    const der::Reader key = in.range(out->key.offset, out->key.offset + out->key.length);

    const std::span<const std::uint8_t> o = alg.content(key_oid);
    // True for NULL with empty content or for no parameters at all; only rsaEncryption uses it.
    const bool null_or_absent =
        params == nullptr || (params->tag == der::kNull && params->length == 0);
    if (oid::equals(o, oid::kRsaEncryption)) {
        // RFC 3279 asks for NULL; absent is read too, as Go and BoringSSL do.
        out->algorithm = KeyAlgorithm::rsa;
        if (!null_or_absent)
            return {kRecordBadKey, "rsaEncryption with parameters other than NULL"};
        return read_rsa_key(key, out);
    }
    if (oid::equals(o, oid::kRsassaPss)) {
        out->algorithm = KeyAlgorithm::rsa_pss;
        // PSS parameters, when present, must be a SEQUENCE; their fields are not read here.
        if (params != nullptr && params->tag != der::kSequence)
            return {kRecordBadKey, "RSASSA-PSS parameters that are not a SEQUENCE"};
        return read_rsa_key(key, out);
    }
    if (oid::equals(o, oid::kEcPublicKey)) {
        out->algorithm = KeyAlgorithm::ec;
        return read_ec_key(alg, params, out);
    }
    if (oid::equals(o, oid::kEd25519) || oid::equals(o, oid::kEd448)) {
        const bool ed25519 = oid::equals(o, oid::kEd25519);
        out->algorithm = ed25519 ? KeyAlgorithm::ed25519 : KeyAlgorithm::ed448;
        // Ed25519 keys must be 32 bytes and Ed448 keys 57 bytes, and any parameters at all are
        // rejected.
        if (params == nullptr && out->key.length == (ed25519 ? 32u : 57u))
            return {};
        return {kRecordBadKey, ed25519 ? "an Ed25519 key that is not 32 bytes without parameters"
                                       : "an Ed448 key that is not 57 bytes without parameters"};
    }
    // DSA and any other algorithm OID are accepted with their key bytes left unread.
    if (oid::equals(o, oid::kDsa))
        out->algorithm = KeyAlgorithm::dsa;
    return {};
}

} // namespace

// The extension reader uses this too: each reader fault maps to one record code.
std::int32_t fault_code(der::Fault fault) {
    switch (fault) {
    case der::Fault::none:
        return 0;
    case der::Fault::truncated:
        return kRecordTruncated;
    case der::Fault::bad_length:
        return kRecordBadLength;
    case der::Fault::bad_tag:
    case der::Fault::wrong_tag:
        return kRecordWrongTag;
    case der::Fault::trailing:
        return kRecordTrailingBytes;
    }
    // Reached only for a Fault value outside the listed cases.
    return kRecordWrongTag;
}

std::int32_t read_public_key(der::Reader& reader, PublicKey* out, Reading reading) {
    *out = PublicKey{};
    der::Tlv spki, algorithm, bits, key_oid, params;
    if (const der::Fault f = reader.read(der::kSequence, &spki); f != der::Fault::none)
        return fault_code(f);
    out->spki = whole_span(spki);
    der::Reader in = reader.inside(spki);
    der::Fault f = in.read(der::kSequence, &algorithm);
    if (f == der::Fault::none)
        f = in.read(der::kBitString, &bits);
    if (f == der::Fault::none)
        f = in.finish();
    if (f != der::Fault::none)
        return fault_code(f);
    der::Reader alg = in.inside(algorithm);
    if ((f = alg.read(der::kOid, &key_oid)) != der::Fault::none)
        return fault_code(f);
    // The parameters are whatever single element follows the OID; decode_key judges its tag.
    const bool has_params = !alg.empty();
    if (has_params &&
        ((f = alg.read(&params)) != der::Fault::none || (f = alg.finish()) != der::Fault::none))
        return fault_code(f);
    // The OID is checked only after the structure is whole, so a structural fault is reported
    // ahead of a bad OID.
    if (!der::valid_oid(alg.content(key_oid)))
        return kRecordBadOid;
    out->oid = content_span(key_oid);
    if (has_params)
        out->parameters = whole_span(params);
    const KeyFault fault = decode_key(in, alg, key_oid, has_params ? &params : nullptr, bits, out);
    // Strict reading returns the key's own code, and any reading returns 0 when the key decoded.
    if (fault.code == 0 || reading == Reading::strict)
        return fault.code;
    // Readable: what was read stays, nothing half-decoded does.
    out->error = fault.code;
    out->reason = std::string(fault.reason);
    // The OID, parameters, key bytes and algorithm stay; the decoded numbers and the point are
    // cleared.
    out->modulus = out->exponent = out->point = Span{};
    out->bits = 0;
    return 0;
}

std::int32_t read_signature_algorithm(der::Reader& reader, SigAlg* id, Span* whole) {
    der::Tlv algorithm;
    if (const der::Fault f = reader.read(der::kSequence, &algorithm); f != der::Fault::none)
        return fault_code(f);
    *whole = whole_span(algorithm);
    // whole is set even when the algorithm is not recognised, so callers still have its span
    // alongside the error code.
    return sig_alg_from_der(reader.whole(algorithm), id) ? 0 : kRecordBadSignatureAlgorithm;
}

std::int32_t read_signature_value(der::Reader& reader, Span* out) {
    der::Tlv bits;
    if (const der::Fault f = reader.read(der::kBitString, &bits); f != der::Fault::none)
        return fault_code(f);
    // The signature must be whole octets: empty content or a nonzero unused-bits byte fails.
    if (bits.length == 0 || reader.content(bits)[0] != 0)
        return kRecordBadBitString;
    *out = Span{bits.content + 1, bits.length - 1};
    return 0;
}

} // namespace x509::record
