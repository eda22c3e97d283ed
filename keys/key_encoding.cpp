/*
 * Builds private-key encodings as DER and turns them into PEM text. The RSA and SEC 1 structures
 * are the innermost layer. PrivateKeyInfo puts one of them in an OCTET STRING beside its
 * algorithm, and EncryptedPrivateKeyInfo encrypts that whole PrivateKeyInfo. private_key_pem picks
 * the layer by file format and labels the result. The Base64 and the finished text are held in
 * SecretBytes.
 */
#include "keys/key_encoding.h"

#include <cstring>
#include <string>

#include "codec/base64.h"
#include "der/oids.h"
#include "keys/result_codes.h"

namespace keys {

namespace {

constexpr std::size_t kPemLine = 64;

// The key's numbers are held little-endian; this turns one into a DER INTEGER.
der_builder unsigned_integer(const SecretBytes& little_endian) {
    return der_unsigned_integer_le(little_endian.data(), little_endian.size());
}

} // namespace

// Any curve but P-384 yields the P-256 identifier.
std::span<const std::uint8_t> ec_curve_oid(EcCurve curve) {
    if (curve == EcCurve::p384)
        return oid::kSecp384r1;
    return oid::kPrime256v1;
}

// *out is written only when the identifier is one of the two curves.
bool ec_curve_from_oid(std::span<const std::uint8_t> content, EcCurve* out) {
    if (oid::equals(content, oid::kPrime256v1)) {
        *out = EcCurve::p256;
        return true;
    }
    if (oid::equals(content, oid::kSecp384r1)) {
        *out = EcCurve::p384;
        return true;
    }
    return false;
}

der_builder ec_private_key_der(const EcKey& key, bool with_curve) {
    constexpr std::uint8_t kVersion1[] = {der::kInteger, 0x01, 0x01};
    der_builder out(kVersion1);
    out.append(der_element(der::kOctetString, key.d.bytes()));
    // Inside PKCS#8 the curve is already in the algorithm parameters, so it is left out here.
    if (with_curve)
        out.append(der_element(der::context_constructed(0), der_oid(ec_curve_oid(key.curve))));
    out.append(der_element(der::context_constructed(1), der_bit_string(key.point)));
    out.wrap(der::kSequence);
    return out;
}

der_builder rsa_private_key_der(const RsaKey& k) {
    constexpr std::uint8_t kVersion0[] = {der::kInteger, 0x01, 0x00};
    return der_seq(kVersion0, unsigned_integer(k.n), unsigned_integer(k.e), unsigned_integer(k.d),
                   unsigned_integer(k.p), unsigned_integer(k.q), unsigned_integer(k.dp),
                   unsigned_integer(k.dq), unsigned_integer(k.qinv));
}

std::int32_t private_key_info_der(const PrivateKey& key, der_builder* out) {
    constexpr std::uint8_t kVersion0[] = {der::kInteger, 0x01, 0x00};
    switch (key.type) {
    // RSA's algorithm identifier carries an explicit NULL parameter; EC's carries the curve's
    // identifier.
    case KeyType::rsa:
        *out = der_seq(kVersion0, der_seq(der_oid(oid::kRsaEncryption), der_null()),
                       der_element(der::kOctetString, rsa_private_key_der(key.rsa)));
        return 0;
    case KeyType::ec:
        *out = der_seq(kVersion0,
                       der_seq(der_oid(oid::kEcPublicKey), der_oid(ec_curve_oid(key.ec.curve))),
                       der_element(der::kOctetString, ec_private_key_der(key.ec, false)));
        return 0;
    }
    // Reached for a key type that neither branch handles.
    return kKeyAlgorithmUnsupported;
}

std::int32_t encrypted_private_key_info_der(const PrivateKey& key, const Passphrase& passphrase,
                                            const Pbes2Params& params, der_builder* out) {
    der_builder info;
    if (const std::int32_t rc = private_key_info_der(key, &info); rc != 0)
        return rc;
    std::vector<std::uint8_t> ciphertext;
    // The whole plaintext PrivateKeyInfo is encrypted, and the result pairs the ciphertext with
    // the algorithm identifier built from the same params.
    if (const std::int32_t rc = pbes2_encrypt(params, passphrase, info.bytes(), &ciphertext);
        rc != 0)
        return rc;
    *out = der_seq(pbes2_algorithm(params), der_element(der::kOctetString, ciphertext));
    return 0;
}

SecretBytes pem_text(std::string_view label, std::span<const std::uint8_t> der) {
    const std::string begin = "-----BEGIN " + std::string(label) + "-----\n";
    const std::string end = "-----END " + std::string(label) + "-----\n";
    // Four characters per three bytes, padded: 100 bytes give 102/3*4 = 136 characters and
    // (136+63)/64 = 3 lines, each with its own line feed.
    const std::size_t chars = (der.size() + 2) / 3 * 4;
    const std::size_t lines = (chars + kPemLine - 1) / kPemLine;
    SecretBytes base64(chars);
    if (chars != 0)
        CharToBase64(der.data(), static_cast<std::uint32_t>(der.size()),
                     reinterpret_cast<char*>(base64.data()));
    // Sized exactly as the header, the Base64, one line feed per line and the footer; the loop
    // below fills every byte.
    SecretBytes text(begin.size() + chars + lines + end.size());
    std::uint8_t* at = text.data();
    std::memcpy(at, begin.data(), begin.size());
    at += begin.size();
    for (std::size_t done = 0; done < chars; done += kPemLine) {
        // The last line takes what remains, 8 characters in the 136-character example.
        const std::size_t part = chars - done < kPemLine ? chars - done : kPemLine;
        std::memcpy(at, base64.data() + done, part);
        at += part;
        *at++ = '\n';
    }
    std::memcpy(at, end.data(), end.size());
    return text;
}

std::int32_t private_key_pem(const PrivateKey& key, KeyFileFormat format,
                             const Passphrase* passphrase, SecretBytes* pem) {
    der_builder der;
    std::string_view label;
    switch (format) {
    case KeyFileFormat::traditional:
        // An EC key has its curve named inside the SEC 1 structure, since no outer algorithm names
        // it in this format.
        if (key.type == KeyType::ec) {
            der = ec_private_key_der(key.ec, true);
            label = "EC PRIVATE KEY";
        } else {
            der = rsa_private_key_der(key.rsa);
            label = "RSA PRIVATE KEY";
        }
        break;
    case KeyFileFormat::pkcs8:
        if (const std::int32_t rc = private_key_info_der(key, &der); rc != 0)
            return rc;
        label = "PRIVATE KEY";
        break;
    case KeyFileFormat::pkcs8_encrypted: {
        // The passphrase is checked before any parameters are drawn.
        if (passphrase == nullptr)
            return kPassphraseEmpty;
        if (const std::int32_t rc = check_passphrase(*passphrase, false); rc != 0)
            return rc;
        Pbes2Params params;
        // Each call draws new parameters, so two files of one key under one passphrase differ.
        if (const std::int32_t rc = fresh_pbes2(kKeyFileIterations, &params); rc != 0)
            return rc;
        if (const std::int32_t rc = encrypted_private_key_info_der(key, *passphrase, params, &der);
            rc != 0)
            return rc;
        label = "ENCRYPTED PRIVATE KEY";
        break;
    }
    }
    // Stays empty only when format matched none of the cases above.
    if (label.empty())
        return kKeyAlgorithmUnsupported;
    *pem = pem_text(label, der.bytes());
    return 0;
}

} // namespace keys
