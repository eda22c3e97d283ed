#include "x509/read/key_decoder.h"

#include <bit>
#include <span>
#include <string>

#include "der/der_element.h"
#include "der/der_tags.h"
#include "der/oids.h"
#include "x509/read/hex_text.h"

namespace {

using der::kBitString;
using der::kInteger;
using der::kSequence;

struct NamedCurve {
    std::span<const std::uint8_t> oid;
    const char* curve;
    const char* size;
};

constexpr NamedCurve kCurves[] = {
    {oid::kPrime256v1, "P-256 (NIST)", "2 x 256 bits"},
    {oid::kSecp224r1, "P-224 (NIST)", "2 x 224 bits"},
    {oid::kSecp384r1, "P-384 (NIST)", "2 x 384 bits"},
    {oid::kSecp521r1, "P-521 (NIST)", "2 x 521 bits"},
};

std::span<const std::uint8_t> content_of(CertView cert, const DerElement& element) {
    return {cert.data + element.content, element.length};
}

// The key's BIT STRING, which follows the algorithm parameters (if any) at
// pos. False when it is missing, truncated or has no unused-bits byte.
bool key_bits_at(CertView cert, std::uint64_t pos, DerElement* bits) {
    DerElement element;
    if (!der_element_at(cert, pos, &element))
        return false;
    if (element.tag != kBitString && !der_element_at(cert, element.end(), &element))
        return false;
    if (element.tag != kBitString || !element.whole() || element.length < 1)
        return false;
    *bits = element;
    return true;
}

// The bit length of the big-endian number in count bytes from first on: the
// key's size is that of its modulus, not of its byte count (a 2047-bit key is
// not a 2048-bit one).
std::uint64_t bit_length(CertView cert, std::uint64_t first, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint8_t byte = cert.data[first + i];
        if (byte != 0)
            return (count - i) * 8 - static_cast<std::uint64_t>(std::countl_zero(byte));
    }
    return 0;
}

void show_ec_key(Field& bit_size, Field& public_key, Field& curve, std::uint64_t oid_end,
                 CertView cert, std::uint64_t* pos) {
    DerElement parameters;
    if (!der_element_at(cert, oid_end, &parameters))
        return;
    if (parameters.tag == der::kOid && parameters.whole()) {
        for (const NamedCurve& row : kCurves) {
            if (oid::equals(content_of(cert, parameters), row.oid)) {
                curve.setText(row.curve);
                bit_size.setText(row.size);
                break;
            }
        }
    }
    DerElement bits;
    if (!key_bits_at(cert, parameters.end(), &bits))
        return;
    // The point-format byte, a space, then the coordinates in one run.
    std::string point;
    const std::uint64_t point_length = bits.length - 1;
    if (point_length > 0) {
        append_hex_upper(&point, cert, bits.content + 1, 1);
        point += ' ';
        append_hex_upper(&point, cert, bits.content + 2, point_length - 1);
    }
    public_key.setText(point);
    *pos = bits.end();
}

void show_rsa_key(Field& bit_size, Field& public_key, Field& modulus, std::uint64_t oid_end,
                  CertView cert, std::uint64_t* pos) {
    DerElement bits;
    DerElement key;
    DerElement n;
    DerElement e;
    if (!key_bits_at(cert, oid_end, &bits))
        return;
    if (!der_expect(bits.inside, bits.content + 1, kSequence, &key) ||
        !der_get(bits.inside, key.content, kInteger, &n) ||
        !der_get(bits.inside, n.end(), kInteger, &e)) {
        return;
    }
    // DER puts one zero byte before a modulus whose top bit is set; it is not
    // part of the key's size.
    std::uint64_t first = n.content;
    std::uint64_t count = n.length;
    if (count > 1 && cert.data[first] == 0) {
        ++first;
        --count;
    }
    bit_size.setText(std::to_string(bit_length(cert, first, count)) + " bits");
    std::string text;
    append_hex_upper(&text, cert, first, count);
    modulus.setText(text);
    text.clear();
    append_hex_upper(&text, cert, e.content, e.length);
    public_key.setText(text);
    *pos = bits.end();
}

} // namespace

void enc_alg_parsef(Field& algorithm, Field& bit_size, Field& public_key, Field& modulus,
                    Field& curve, std::uint64_t oid_length, CertView cert, std::uint64_t* pos) {
    for (Field* field : {&algorithm, &bit_size, &public_key, &modulus, &curve})
        field->setText("");
    if (!cert_has(cert, *pos, oid_length))
        return;
    const std::span<const std::uint8_t> key_oid(cert.data + *pos, oid_length);
    const std::uint64_t oid_end = *pos + oid_length;
    if (oid::equals(key_oid, oid::kEcPublicKey)) {
        algorithm.setText("Elliptic-Curve Encryption");
        show_ec_key(bit_size, public_key, curve, oid_end, cert, pos);
    } else if (oid::equals(key_oid, oid::kRsaEncryption)) {
        algorithm.setText("RSA Encryption (PKCS#1)");
        show_rsa_key(bit_size, public_key, modulus, oid_end, cert, pos);
    }
}
