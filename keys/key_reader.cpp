#include "keys/key_reader.h"

#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "base/wipe.h"
#include "codec/pem_base64.h"
#include "der/der_reader.h"
#include "der/der_tags.h"
#include "der/oids.h"
#include "ec/ecdsa.h"
#include "keys/der_input.h"
#include "keys/file_input.h"
#include "keys/key_encoding.h"
#include "keys/pbes2.h"
#include "keys/result_codes.h"

namespace keys {

namespace {

// Far above any key file: a 4096-bit PKCS#1 PEM is about 3.3 KB.
constexpr std::size_t kMaxKeyFile = 1 << 20;

// A non-negative INTEGER in minimal form, into a little-endian field of the
// field's size. kKeyBadEncoding when it is negative or not minimal,
// kKeySizeUnsupported when it does not fit the field (a prime or CRT value
// larger than half the modulus: a key of unbalanced primes, well-formed but
// not one the RSA routines take).
std::int32_t take_unsigned(der::Reader* in, SecretBytes* field) {
    der::Tlv tlv;
    if (in->read(der::kInteger, &tlv) != der::Fault::none)
        return kKeyBadEncoding;
    std::span<const std::uint8_t> value = in->content(tlv);
    if (!der::minimal_integer(value) || value[0] >= 0x80)
        return kKeyBadEncoding;
    if (value[0] == 0 && value.size() > 1)
        value = value.subspan(1);
    if (value.size() > field->size())
        return kKeySizeUnsupported;
    for (std::size_t i = 0; i < value.size(); ++i)
        field->data()[i] = value[value.size() - 1 - i];
    return 0;
}

// A small INTEGER (the versions).
bool take_small(der::Reader* in, std::uint32_t* value) {
    der::Tlv tlv;
    return in->read(der::kInteger, &tlv) == der::Fault::none &&
           der::small_unsigned(in->content(tlv), value);
}

// The modulus's size from its INTEGER, before the fields are sized by it.
bool modulus_bits(der::Reader fields, std::uint32_t* bits) {
    der::Tlv version, modulus;
    if (fields.read(der::kInteger, &version) != der::Fault::none ||
        fields.read(der::kInteger, &modulus) != der::Fault::none)
        return false;
    std::span<const std::uint8_t> value = fields.content(modulus);
    while (!value.empty() && value[0] == 0)
        value = value.subspan(1);
    if (value.empty())
        return false;
    std::uint32_t top = 8;
    while (top > 0 && (value[0] & (1u << (top - 1))) == 0)
        --top;
    *bits = static_cast<std::uint32_t>(8 * (value.size() - 1)) + top;
    return true;
}

// Strict Base64 of a PEM body: the standard alphabet, padding only at the
// end, a whole number of groups. White space between the lines is dropped
// by the caller.
bool decode_base64(std::string_view text, SecretBytes* out) {
    std::size_t run = 0;
    if (!pem_base64_canonical(text, &run))
        return false;
    SecretBytes bytes(pem_base64_bytes(run));
    pem_base64_decode_run(text.substr(0, run), bytes.data());
    *out = std::move(bytes);
    return true;
}

enum class BlockKind { other, pkcs1, sec1, pkcs8, encrypted, legacy_encrypted, foreign_key };

BlockKind kind_of(std::string_view label) {
    if (label == "RSA PRIVATE KEY")
        return BlockKind::pkcs1;
    if (label == "EC PRIVATE KEY")
        return BlockKind::sec1;
    if (label == "PRIVATE KEY")
        return BlockKind::pkcs8;
    if (label == "ENCRYPTED PRIVATE KEY")
        return BlockKind::encrypted;
    constexpr std::string_view kSuffix = "PRIVATE KEY";
    if (label.size() > kSuffix.size() && label.substr(label.size() - kSuffix.size()) == kSuffix)
        return BlockKind::foreign_key; // EC, DSA, OpenSSH, ...
    return BlockKind::other;
}

struct PemKey {
    BlockKind kind = BlockKind::other;
    SecretBytes der;
};

std::string_view trim_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line;
}

// Finds the private-key blocks of a PEM text. kKeyFileNoKey when there is
// none or one is broken, kKeyFileSeveralKeys when there are more.
std::int32_t find_key_block(std::string_view text, PemKey* out) {
    constexpr std::string_view kBegin = "-----BEGIN ", kEnd = "-----END ", kDashes = "-----";
    int found = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t eol = text.find('\n', pos);
        const std::string_view line =
            trim_line(text.substr(pos, eol == std::string_view::npos ? text.npos : eol - pos));
        pos = eol == std::string_view::npos ? text.size() : eol + 1;
        if (line.substr(0, kBegin.size()) != kBegin || line.size() < kBegin.size() + 5 ||
            line.substr(line.size() - kDashes.size()) != kDashes)
            continue;
        const std::string_view label =
            line.substr(kBegin.size(), line.size() - kBegin.size() - kDashes.size());
        const BlockKind kind = kind_of(label);
        std::string body;
        bool encrypted_header = false, closed = false, in_headers = true;
        while (pos < text.size()) {
            const std::size_t end = text.find('\n', pos);
            const std::string_view inner =
                trim_line(text.substr(pos, end == std::string_view::npos ? text.npos : end - pos));
            pos = end == std::string_view::npos ? text.size() : end + 1;
            if (inner.substr(0, kEnd.size()) == kEnd) {
                closed = inner == std::string(kEnd) + std::string(label) + std::string(kDashes);
                break;
            }
            // RFC 1421 headers of the traditional format ("Proc-Type:
            // 4,ENCRYPTED", "DEK-Info: ..."), then an empty line.
            if (in_headers && inner.find(':') != std::string_view::npos) {
                if (inner.find("ENCRYPTED") != std::string_view::npos)
                    encrypted_header = true;
                continue;
            }
            in_headers = false;
            for (char c : inner)
                if (c != ' ' && c != '\t')
                    body += c;
        }
        if (kind == BlockKind::other)
            continue;
        ++found;
        if (found > 1) {
            wipe(body.data(), body.size());
            return kKeyFileSeveralKeys;
        }
        // Traditional PEM encryption ("Proc-Type: 4,ENCRYPTED") is DES or
        // AES keyed by one MD5 pass over the passphrase: not carried.
        out->kind = encrypted_header ? BlockKind::legacy_encrypted : kind;
        const bool decoded = closed && decode_base64(body, &out->der);
        wipe(body.data(), body.size());
        if (!decoded)
            return kKeyFileNoKey;
    }
    return found == 0 ? kKeyFileNoKey : 0;
}

// EncryptedPrivateKeyInfo ::= SEQUENCE { encryptionAlgorithm, encryptedData
// OCTET STRING }: the scheme and the ciphertext.
std::int32_t read_encrypted_outer(std::span<const std::uint8_t> der, Pbes2Params* params,
                                  std::span<const std::uint8_t>* ciphertext) {
    if (der.size() > kMaxKeyFile)
        return kKeyBadEncoding;
    std::optional<der::Reader> outer = sole_sequence(der);
    if (!outer)
        return kKeyBadEncoding;
    der::Reader& fields = *outer;
    der::Tlv data;
    if (const std::int32_t rc = read_pbes2_algorithm(&fields, kKeyBadEncoding, params); rc != 0)
        return rc;
    if (fields.read(der::kOctetString, &data) != der::Fault::none ||
        fields.finish() != der::Fault::none)
        return kKeyBadEncoding;
    *ciphertext = fields.content(data);
    return 0;
}

// The scheme is looked at before the passphrase is asked for, so that a
// key this program cannot decrypt is refused at once.
std::int32_t read_encrypted(std::span<const std::uint8_t> der, const Passphrase* passphrase,
                            PrivateKey* out) {
    Pbes2Params params;
    std::span<const std::uint8_t> ciphertext;
    if (const std::int32_t rc = read_encrypted_outer(der, &params, &ciphertext); rc != 0)
        return rc;
    if (passphrase == nullptr)
        return kKeyEncrypted;
    SecretBytes plain;
    if (const std::int32_t rc = pbes2_decrypt(params, *passphrase, ciphertext, &plain); rc != 0)
        return rc;
    // One wrong passphrase in 256 or so still ends in a valid padding byte;
    // the structure inside tells it then.
    const std::int32_t rc = read_pkcs8_der(plain.bytes(), out);
    return rc == kKeyBadEncoding ? kKeyWrongPassphrase : rc;
}

std::int32_t read_der_key(BlockKind kind, std::span<const std::uint8_t> der,
                          const Passphrase* passphrase, PrivateKey* out) {
    switch (kind) {
    case BlockKind::pkcs1:
        return read_rsa_private_key_der(der, out);
    case BlockKind::sec1:
        return read_ec_private_key_der(der, nullptr, out);
    case BlockKind::pkcs8:
        return read_pkcs8_der(der, out);
    case BlockKind::encrypted:
        return read_encrypted(der, passphrase, out);
    case BlockKind::legacy_encrypted:
        return kKeyEncryptionLegacy;
    case BlockKind::foreign_key:
        return kKeyAlgorithmUnsupported;
    case BlockKind::other:
        break;
    }
    return kKeyFileNoKey;
}

// A namedCurve OBJECT IDENTIFIER (the only ECParameters taken: explicit
// parameters are refused as an unsupported curve).
std::int32_t take_curve(der::Reader* in, EcCurve* curve) {
    der::Tlv tlv;
    if (in->next_is(der::kSequence))
        return kKeyCurveUnsupported;
    if (in->read(der::kOid, &tlv) != der::Fault::none || !der::valid_oid(in->content(tlv)))
        return kKeyBadEncoding;
    return ec_curve_from_oid(in->content(tlv), curve) ? 0 : kKeyCurveUnsupported;
}

} // namespace

std::int32_t read_ec_private_key_der(std::span<const std::uint8_t> der, const EcCurve* outer,
                                     PrivateKey* out) {
    if (der.size() > kMaxKeyFile)
        return kKeyBadEncoding;
    std::optional<der::Reader> top = sole_sequence(der);
    if (!top)
        return kKeyBadEncoding;
    der::Reader& fields = *top;
    der::Tlv scalar, field;
    std::uint32_t version = 0;
    if (!take_small(&fields, &version) || version != 1 ||
        fields.read(der::kOctetString, &scalar) != der::Fault::none)
        return kKeyBadEncoding;
    EcCurve curve = EcCurve::p256;
    bool named = false;
    if (fields.next_is(der::context_constructed(0))) {
        if (fields.read(&field) != der::Fault::none)
            return kKeyBadEncoding;
        der::Reader parameters = fields.inside(field);
        if (const std::int32_t rc = take_curve(&parameters, &curve); rc != 0)
            return rc;
        if (parameters.finish() != der::Fault::none)
            return kKeyBadEncoding;
        named = true;
    }
    if (outer != nullptr) {
        if (named && curve != *outer)
            return kKeyBadEncoding;
        curve = *outer;
    } else if (!named) {
        return kKeyBadEncoding; // a key that does not say its curve
    }
    std::span<const std::uint8_t> point;
    if (fields.next_is(der::context_constructed(1))) {
        der::Tlv bits;
        if (fields.read(&field) != der::Fault::none)
            return kKeyBadEncoding;
        der::Reader wrapper = fields.inside(field);
        if (wrapper.read(der::kBitString, &bits) != der::Fault::none ||
            wrapper.finish() != der::Fault::none)
            return kKeyBadEncoding;
        const std::span<const std::uint8_t> content = wrapper.content(bits);
        if (content.empty() || content[0] != der::kNoUnusedBits)
            return kKeyBadEncoding;
        point = content.subspan(1);
        // Compressed and hybrid points are not written by anything that
        // writes these files for P-256 and P-384 certificates.
        if (point.size() != 2 * ec_scalar_bytes(curve) + 1 || point[0] != 0x04)
            return kKeyBadEncoding;
    }
    if (fields.finish() != der::Fault::none)
        return kKeyBadEncoding;
    // RFC 5915 writes d in the order's size; a shorter string (the leading
    // zeros left out, as some older writers did) is read as the same number.
    const std::span<const std::uint8_t> d = fields.content(scalar);
    const std::size_t size = ec_scalar_bytes(curve);
    if (d.empty() || d.size() > size)
        return kKeyBadEncoding;
    out->clear();
    out->type = KeyType::ec;
    EcKey& k = out->ec;
    k.curve = curve;
    k.d = SecretBytes(size);
    std::copy(d.begin(), d.end(), k.d.data() + (size - d.size()));
    if (!point.empty()) {
        k.point.assign(point.begin(), point.end());
    } else {
        k.point.assign(2 * size + 1, 0);
        const ec::Curve which = curve == EcCurve::p384 ? ec::Curve::p384 : ec::Curve::p256;
        if (ec::ecdsa_public_from_private(which, k.d.bytes(), k.point) != 0) {
            out->clear();
            return kKeyInconsistent;
        }
    }
    return 0;
}

std::int32_t read_rsa_private_key_der(std::span<const std::uint8_t> der, PrivateKey* out) {
    if (der.size() > kMaxKeyFile)
        return kKeyBadEncoding;
    std::optional<der::Reader> outer = sole_sequence(der);
    if (!outer)
        return kKeyBadEncoding;
    der::Reader& fields = *outer;
    std::uint32_t bits = 0;
    if (!modulus_bits(fields, &bits))
        return kKeyBadEncoding;
    if (bits != 2048 && bits != 3072 && bits != 4096)
        return kKeySizeUnsupported;
    std::uint32_t version = 0xFF;
    if (!take_small(&fields, &version))
        return kKeyBadEncoding;
    if (version == 1)
        return kKeyMultiPrime;
    if (version != 0)
        return kKeyBadEncoding;
    out->clear();
    RsaKey& k = out->rsa;
    k.allocate(bits);
    for (SecretBytes* field : {&k.n, &k.e, &k.d, &k.p, &k.q, &k.dp, &k.dq, &k.qinv}) {
        if (const std::int32_t rc = take_unsigned(&fields, field); rc != 0) {
            k = RsaKey{};
            return rc;
        }
    }
    if (fields.finish() != der::Fault::none) {
        k = RsaKey{};
        return kKeyBadEncoding;
    }
    return 0;
}

std::int32_t read_pkcs8_der(std::span<const std::uint8_t> der, PrivateKey* out) {
    if (der.size() > kMaxKeyFile)
        return kKeyBadEncoding;
    std::optional<der::Reader> outer = sole_sequence(der);
    if (!outer)
        return kKeyBadEncoding;
    der::Reader& fields = *outer;
    der::Tlv algorithm, oid_tlv, key;
    std::uint32_t version = 0xFF;
    if (!take_small(&fields, &version) || version > 1 ||
        fields.read(der::kSequence, &algorithm) != der::Fault::none)
        return kKeyBadEncoding;
    der::Reader alg = fields.inside(algorithm);
    if (alg.read(der::kOid, &oid_tlv) != der::Fault::none)
        return kKeyBadEncoding;
    const bool ec_key = oid::equals(alg.content(oid_tlv), oid::kEcPublicKey);
    EcCurve curve = EcCurve::p256;
    if (ec_key) {
        // id-ecPublicKey names its curve in the parameters.
        if (const std::int32_t rc = take_curve(&alg, &curve); rc != 0)
            return rc;
    } else if (!oid::equals(alg.content(oid_tlv), oid::kRsaEncryption)) {
        return kKeyAlgorithmUnsupported;
    } else {
        // rsaEncryption carries NULL parameters (absent is tolerated).
        der::Tlv null_tlv;
        if (!alg.empty() &&
            (alg.read(der::kNull, &null_tlv) != der::Fault::none || null_tlv.length != 0))
            return kKeyBadEncoding;
    }
    if (alg.finish() != der::Fault::none ||
        fields.read(der::kOctetString, &key) != der::Fault::none)
        return kKeyBadEncoding;
    // Then [0] attributes and, in version 1 (RFC 5958), [1] the public key.
    der::Tlv optional;
    if (fields.next_is(der::context_constructed(0)) && fields.read(&optional) != der::Fault::none)
        return kKeyBadEncoding;
    if (version == 1 && fields.next_is(der::context_primitive(1)) &&
        fields.read(&optional) != der::Fault::none)
        return kKeyBadEncoding;
    if (fields.finish() != der::Fault::none)
        return kKeyBadEncoding;
    if (ec_key)
        return read_ec_private_key_der(fields.content(key), &curve, out);
    return read_rsa_private_key_der(fields.content(key), out);
}

std::int32_t read_encrypted_pkcs8_der(std::span<const std::uint8_t> der,
                                      const Passphrase& passphrase, PrivateKey* out) {
    const std::int32_t rc = read_encrypted(der, &passphrase, out);
    if (rc != 0)
        out->clear();
    return rc;
}

std::int32_t read_private_key(std::span<const std::uint8_t> file, PrivateKey* out,
                              const Passphrase* passphrase, KeyFileFacts* facts) {
    PemKey block;
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    std::int32_t rc = find_key_block(text, &block);
    bool encrypted = false;
    if (rc == kKeyFileNoKey && !file.empty() && file[0] == der::kSequence &&
        text.find("-----BEGIN") == std::string_view::npos) {
        // Plain DER: PKCS#8 first, then PKCS#1, then the encrypted form
        // (whose first element is a SEQUENCE where the others have an
        // INTEGER).
        rc = read_pkcs8_der(file, out);
        if (rc == kKeyBadEncoding)
            rc = read_rsa_private_key_der(file, out);
        if (rc == kKeyBadEncoding)
            rc = read_ec_private_key_der(file, nullptr, out);
        if (rc == kKeyBadEncoding) {
            Pbes2Params params;
            std::span<const std::uint8_t> ciphertext;
            const std::int32_t scheme = read_encrypted_outer(file, &params, &ciphertext);
            encrypted = scheme != kKeyBadEncoding;
            rc = encrypted ? read_encrypted(file, passphrase, out) : kKeyFileNoKey;
        }
    } else if (rc == 0) {
        encrypted = block.kind == BlockKind::encrypted || block.kind == BlockKind::legacy_encrypted;
        rc = read_der_key(block.kind, block.der.bytes(), passphrase, out);
    }
    if (facts != nullptr)
        facts->encrypted = encrypted;
    if (rc == 0)
        rc = check_private_key(*out);
    if (rc != 0)
        out->clear();
    return rc;
}

std::int32_t read_private_key_file(const std::string& path, PrivateKey* out, KeyFileFacts* facts,
                                   const Passphrase* passphrase) {
    InputFile file(path);
    if (!file.usable())
        return kKeyFileCannotOpen;
    if (facts != nullptr)
        facts->readable_by_others = (file.mode() & (S_IRGRP | S_IROTH)) != 0;
    if (file.size() > kMaxKeyFile)
        return kKeyFileTooLarge;
    // As large as the file said it was, and one byte more to see it grow: a
    // buffer of the largest size allowed would be filled with zeros and
    // wiped again for a key of a few hundred bytes.
    SecretBytes bytes(static_cast<std::size_t>(file.size()) + 1);
    std::size_t used = 0;
    if (!file.read_all({bytes.data(), bytes.size()}, &used))
        return kKeyFileCannotOpen;
    if (used > kMaxKeyFile)
        return kKeyFileTooLarge;
    // Written to while it was read: what was read may be half of it.
    if (used > file.size())
        return kKeyFileCannotOpen;
    return read_private_key(bytes.bytes().first(used), out, passphrase, facts);
}

} // namespace keys
