/*
 * Decodes the SubjectPublicKeyInfo that follows the key algorithm's OID and shows the key in the
 * viewer's fields. enc_alg_parsef clears all five fields, compares the OID's content bytes with
 * the two known algorithms, and calls show_rsa_key or show_ec_key. Both find the key's BIT STRING
 * through key_bits_at. They move the cursor to the end of the BIT STRING only when the key was
 * read; on any other path it stays at the OID. An unknown algorithm leaves every field empty.
 */
#include "x509/key_decoder.h"

#include <array>
#include <string>

#include "x509/cert_cursor.h"
#include "x509/der_element.h"
#include "x509/hex_text.h"

namespace {

constexpr std::uint8_t kInteger = 0x02;
constexpr std::uint8_t kBitString = 0x03;
constexpr std::uint8_t kOid = 0x06;
constexpr std::uint8_t kSequence = 0x30;

// The OID content bytes matched for the two algorithms shown, without tag or length.
constexpr std::uint8_t kRsaEncryption[9] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
constexpr std::uint8_t kEcPublicKey[7] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};

struct NamedCurve {
    // The number of bytes of oid that are compared; the rest of the array is zero padding.
    std::uint64_t length;
    std::array<std::uint8_t, 8> oid;
    const char* curve;
    const char* size;
};

constexpr NamedCurve kCurves[] = {
    {8, {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}, "P-256 (NIST)", "2 x 256 bits"},
    {5, {0x2B, 0x81, 0x04, 0x00, 0x21}, "P-224 (NIST)", "2 x 224 bits"},
    {5, {0x2B, 0x81, 0x04, 0x00, 0x22}, "P-384 (NIST)", "2 x 384 bits"},
    {5, {0x2B, 0x81, 0x04, 0x00, 0x23}, "P-521 (NIST)", "2 x 521 bits"},
};

// The key's BIT STRING, which follows the algorithm parameters (if any) at
// pos. False when it is missing, truncated or has no unused-bits byte.
bool key_bits_at(CertView cert, std::uint64_t pos, DerElement* bits) {
    DerElement element;
    if (!der_element_at(cert, pos, &element))
        return false;
    // When the first element is not the BIT STRING it is taken as the parameters and exactly one
    // element is stepped over.
    if (element.tag != kBitString && !der_element_at(cert, element.end(), &element))
        return false;
    // The first content byte is the count of unused bits, so a BIT STRING needs at least one byte.
    if (element.tag != kBitString || !der_fits(cert, element) || element.length < 1)
        return false;
    *bits = element;
    return true;
}

void show_ec_key(Field& bit_size, Field& public_key, Field& curve, std::uint64_t oid_end,
                 CertView cert, std::uint64_t* pos) {
    DerElement parameters;
    if (!der_element_at(cert, oid_end, &parameters))
        return;
    // A curve is named only when the parameters are an OID that lies inside the view and matches a
    // row; otherwise curve and bit size stay empty.
    if (parameters.tag == kOid && der_fits(cert, parameters)) {
        for (const NamedCurve& row : kCurves) {
            if (row.length == parameters.length &&
                mystrcmp(row.oid.data(), cert.data + parameters.content, row.length) == 1) {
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
    // Bytes after the unused-bits byte; a 65-byte point gives a BIT STRING of length 66.
    const std::uint64_t point_length = bits.length - 1;
    if (point_length > 0) {
        append_hex_upper(&point, cert, bits.content + 1, 1);
        point += ' ';
        // For that 65-byte point, one byte goes before the space and 64 after it; a one-byte point
        // adds nothing after the space.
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
    // The RSAPublicKey is read only inside the BIT STRING.
    const CertView key_view = cert_prefix(cert, bits.end());
    // bits.content + 1 steps over the unused-bits byte to the inner SEQUENCE.
    if (!der_expect(key_view, bits.content + 1, kSequence, &key) ||
        !der_expect(key_view, key.content, kInteger, &n) || !der_fits(key_view, n) ||
        !der_expect(key_view, n.end(), kInteger, &e) || !der_fits(key_view, e)) {
        return;
    }
    // DER puts one zero byte before a modulus whose top bit is set; it is not
    // part of the key's size.
    std::uint64_t first = n.content;
    std::uint64_t count = n.length;
    // The count > 1 check keeps a modulus of one zero byte at one byte. A 257-byte modulus with a
    // leading zero becomes 256 bytes, shown as "2048 bits".
    if (count > 1 && cert.data[first] == 0) {
        ++first;
        --count;
    }
    bit_size.setText(std::to_string(count * 8) + " bits");
    std::string text;
    append_hex_upper(&text, cert, first, count);
    modulus.setText(text);
    text.clear();
    // The public-key field shows the exponent's content bytes as they are encoded.
    append_hex_upper(&text, cert, e.content, e.length);
    public_key.setText(text);
    *pos = bits.end();
}

} // namespace

void enc_alg_parsef(Field& algorithm, Field& bit_size, Field& public_key, Field& modulus,
                    Field& curve, std::uint64_t oid_length, CertView cert, std::uint64_t* pos) {
    for (Field* field : {&algorithm, &bit_size, &public_key, &modulus, &curve})
        field->setText("");
    // Nothing is compared unless the whole OID lies inside the view.
    if (!cert_has(cert, *pos, oid_length))
        return;
    const std::uint8_t* oid = cert.data + *pos;
    const std::uint64_t oid_end = *pos + oid_length;
    // The length is compared first, so the byte comparison never reads more than the OID holds.
    if (oid_length == sizeof kEcPublicKey && mystrcmp(oid, kEcPublicKey, oid_length) == 1) {
        algorithm.setText("Elliptic-Curve Encryption");
        show_ec_key(bit_size, public_key, curve, oid_end, cert, pos);
    } else if (oid_length == sizeof kRsaEncryption &&
               mystrcmp(oid, kRsaEncryption, oid_length) == 1) {
        algorithm.setText("RSA Encryption (PKCS#1)");
        show_rsa_key(bit_size, public_key, modulus, oid_end, cert, pos);
    }
}
