#include "x509/read/signature_check.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "rsa/key_sizes.h"
#include "rsa/pkcs1_signature.h"
#include "rsa/pss.h"
#include "rsa/rsa_support.h"
#include "x509/der/der_element.h"
#include "x509/der/der_tags.h"
#include "x509/der/oids.h"
#include "x509/read/cert_cursor.h"
#include "x509/read/cert_loader.h"

namespace {

constexpr std::string_view kPkcs1Text = "RSA with SHA256 (PKCS#1)";
constexpr std::string_view kPssText = "RSA-PSS (PKCS#1)";

bool is_oid(CertView cert, const DerElement& element, std::span<const std::uint8_t> expected) {
    return element.tag == der::kOid &&
           oid::equals({cert.data + element.content, element.length}, expected);
}

// AlgorithmIdentifier { sha256, NULL or absent }
bool is_sha256_identifier(const DerElement& seq) {
    DerElement hash;
    if (seq.tag != der::kSequence || !der_get(seq.inside, seq.content, &hash) ||
        !is_oid(seq.inside, hash, oid::kSha256))
        return false;
    if (hash.end() == seq.end())
        return true;
    DerElement null;
    return der_get(seq.inside, hash.end(), der::kNull, &null) && null.length == 0 &&
           null.end() == seq.end();
}

bool small_integer_is(CertView cert, const DerElement& t, std::uint64_t value) {
    if (t.tag != der::kInteger || t.length == 0 || t.length > 4)
        return false;
    std::uint64_t v = 0;
    for (std::uint64_t i = 0; i < t.length; ++i)
        v = (v << 8) | cert.data[t.content + i];
    return v == value && !(cert.data[t.content] & 0x80);
}

std::string issuer_file_name(const std::string& common_name) {
    // A name that could leave the store is never used as a file name.
    if (common_name.find_first_of("\\/:") != std::string::npos ||
        common_name.find("..") != std::string::npos)
        return {};
    return common_name + ".crt";
}

// Reads `count` bytes from pos reversed into out; false when they are not all there.
bool copy_reversed(CertView cert, std::uint64_t pos, std::uint64_t count, std::uint8_t* out) {
    if (!cert_has(cert, pos, count))
        return false;
    for (std::uint64_t i = 0; i < count; ++i)
        out[i] = cert.data[pos + count - 1 - i];
    return true;
}

struct IssuerKey {
    std::vector<std::uint8_t> modulus; // little-endian, without leading zero bytes
    std::uint8_t exponent[32] = {};    // little-endian, zero-padded
    std::uint32_t bits = 0;            // the engine's key size: 8 x the modulus bytes
    std::uint32_t modulus_bits = 0;    // the modulus's true bit length
};

enum class IssuerResult { Ok, NotRsa, SizeNotSupported, Unreadable };

// The positional walk to the issuer's SubjectPublicKeyInfo and its RSA key.
IssuerResult read_issuer_key(CertView ca, IssuerKey* key) {
    std::uint64_t c = 1;
    pos_update(ca, &c);
    pos_update(ca, &c);
    for (int i = 0; i < 3; ++i) {
        c += pos_update(ca, &c);
        c += pos_update(ca, &c);
    }
    pos_update(ca, &c);
    pos_update(ca, &c);
    if (!cert_has(ca, c, 1))
        return IssuerResult::NotRsa;
    const std::uint64_t o = ca.data[c];
    c += 1;
    if (!cert_has(ca, c, o) || !oid::equals({ca.data + c, o}, oid::kRsaEncryption))
        return IssuerResult::NotRsa;
    c += 12;
    pos_update(ca, &c);
    c += 1;
    pos_update(ca, &c);
    // The modulus INTEGER's value: its content without the leading zero
    // bytes, of which DER puts one before a modulus whose top bit is set and
    // none before one whose top bit is clear.
    const std::uint64_t v = pos_update(ca, &c);
    std::uint64_t first = c - 1;
    if (v == 0 || !cert_has(ca, first, v))
        return IssuerResult::Unreadable;
    const std::uint64_t exponent_length_at = first + v + 1;
    std::uint64_t count = v;
    while (count > 0 && ca.data[first] == 0) {
        ++first;
        --count;
    }
    if (count == 0)
        return IssuerResult::Unreadable;
    // The size test is on a count already known to be small, so that the
    // conversion cannot wrap a huge count onto a supported size.
    if (count > 512 || !IsSupportedKeySize_rsa(static_cast<std::uint32_t>(count * 8)))
        return IssuerResult::SizeNotSupported;
    key->modulus.resize(count);
    copy_reversed(ca, first, count, key->modulus.data());
    key->bits = static_cast<std::uint32_t>(count * 8);
    key->modulus_bits = key->bits - static_cast<std::uint32_t>(std::countl_zero(ca.data[first]));
    c = exponent_length_at;
    const std::uint64_t x = pos_update(ca, &c);
    c -= 1;
    if (x == 0 || x > 32 || !copy_reversed(ca, c, x, key->exponent))
        return IssuerResult::Unreadable;
    return IssuerResult::Ok;
}

// RSASSA-PSS verification with the issuer's key. The encoded message has
// modBits - 1 bits (RFC 8017 8.1.2), one bit fewer than the engine assumes
// for a modulus that fills its bytes, so that a modulus whose top bit is
// clear is opened here with its true size.
std::int32_t verify_pss(const std::vector<std::uint8_t>& message,
                        const std::vector<std::uint8_t>& signature, const IssuerKey& key) {
    intbase32 encoded;
    const std::int32_t rc = OpenSignature_rsa(signature.data(), key.modulus.data(), key.exponent,
                                              key.bits, 0, &encoded);
    if (rc != 0)
        return rc;
    return PSSdepadding_rsa(message.data(), static_cast<std::uint32_t>(message.size()), encoded,
                            key.modulus_bits - 1);
}

} // namespace

bool pss_parameters_supported(CertView cert, std::uint64_t content_start,
                              std::uint64_t content_length) {
    if (!cert_has(cert, content_start, content_length))
        return false;
    const CertView identifier = cert_prefix(cert, content_start + content_length);
    DerElement pss, params;
    if (!der_get(identifier, content_start, &pss) || !is_oid(identifier, pss, oid::kRsassaPss) ||
        !der_get(identifier, pss.end(), der::kSequence, &params) || params.end() != identifier.size)
        return false;

    bool hash = false, mgf = false, salt = false;
    std::uint64_t pos = params.content;
    int last = -1;
    while (pos < params.end()) {
        DerElement field, inner;
        if (!der_get(params.inside, pos, &field) || field.tag < der::context_constructed(0) ||
            field.tag > der::context_constructed(3) ||
            static_cast<int>(field.tag - der::context_constructed(0)) <= last ||
            !der_get(field.inside, field.content, &inner) || inner.end() != field.end())
            return false;
        last = field.tag - der::context_constructed(0);
        switch (last) {
        case 0:
            hash = is_sha256_identifier(inner);
            break;
        case 1: {
            DerElement mgf_oid, mgf_hash;
            mgf = inner.tag == der::kSequence && der_get(inner.inside, inner.content, &mgf_oid) &&
                  is_oid(inner.inside, mgf_oid, oid::kMgf1) &&
                  der_get(inner.inside, mgf_oid.end(), &mgf_hash) &&
                  mgf_hash.end() == inner.end() && is_sha256_identifier(mgf_hash);
            break;
        }
        case 2:
            salt = small_integer_is(inner.inside, inner, 32);
            break;
        default:
            if (!small_integer_is(inner.inside, inner, 1))
                return false;
        }
        pos = field.end();
    }
    return hash && mgf && salt;
}

SignatureVerdict signature_verdict(const std::filesystem::path& store,
                                   std::string_view issuer_common_name, std::string_view algorithm,
                                   std::uint64_t tbs_length, std::uint64_t alg_length,
                                   CertView cert, std::uint64_t tbs_start) {
    if (tbs_length > kMaxCheckedTbsLength)
        return SignatureVerdict::TbsTooLong;
    std::error_code ec;
    if (!std::filesystem::is_directory(store, ec))
        return SignatureVerdict::StoreMissing;

    const std::uint64_t header = tbs_length < 128 ? 2 : tbs_length < 256 ? 3 : 4;
    const bool pss = algorithm == kPssText;
    if (!pss && algorithm != kPkcs1Text)
        return SignatureVerdict::AlgorithmNotSupported;
    if (pss) {
        // The outer signatureAlgorithm right after the TBSCertificate.
        DerElement outer;
        const std::uint64_t at = tbs_start + header + tbs_length;
        if (der_get(cert, at, der::kSequence, &outer) &&
            !pss_parameters_supported(cert, outer.content, outer.length)) {
            return SignatureVerdict::AlgorithmNotSupported;
        }
    }

    const std::string file_name = issuer_file_name(std::string(issuer_common_name));
    const std::filesystem::path issuer_path = store / file_name;
    std::FILE* probe = file_name.empty() ? nullptr : std::fopen(issuer_path.c_str(), "r");
    if (probe == nullptr)
        return SignatureVerdict::IssuerFileMissing;
    std::fclose(probe);

    // The signed message: the whole TBSCertificate, reversed.
    std::uint64_t cursor = tbs_start;
    std::vector<std::uint8_t> message;
    bool readable = cert_has(cert, cursor, header + tbs_length);
    if (readable) {
        message.resize(header + tbs_length);
        copy_reversed(cert, cursor, header + tbs_length, message.data());
    }
    cursor += header + tbs_length;

    // Over the outer signatureAlgorithm and the BIT STRING tag, then over its
    // length and unused-bits byte.
    cursor += alg_length + 3;
    std::vector<std::uint8_t> signature;
    if (readable && cert_has(cert, cursor, 1)) {
        const std::uint64_t l = pos_update(cert, &cursor);
        if (l >= 1 && cert_has(cert, cursor, l - 1)) {
            signature.resize(l - 1);
            copy_reversed(cert, cursor, l - 1, signature.data());
        } else {
            readable = false;
        }
    } else {
        readable = false;
    }

    std::uint8_t* ca_bytes = nullptr;
    std::uint64_t ca_length = 0;
    if (file_to_hex(&ca_bytes, &ca_length, issuer_path.c_str()) != 0)
        return SignatureVerdict::IssuerFileBad;
    IssuerKey key;
    const IssuerResult issuer = read_issuer_key(CertView{ca_bytes, ca_length}, &key);
    std::free(ca_bytes);
    if (issuer == IssuerResult::NotRsa)
        return SignatureVerdict::IssuerKeyNotRsa;
    if (issuer == IssuerResult::SizeNotSupported)
        return SignatureVerdict::IssuerKeyNotSupported;

    std::int32_t rc = -1;
    const std::size_t k = key.modulus.size();
    // A signature longer than the issuer's modulus cannot be valid; a shorter
    // one is zero-extended to the modulus length.
    if (readable && issuer == IssuerResult::Ok && signature.size() <= k) {
        signature.resize(k, 0);
        const auto length = static_cast<std::uint32_t>(message.size());
        rc = pss ? verify_pss(message, signature, key)
                 : RSA_v1_5Verification(message.data(), length, signature.data(),
                                        key.modulus.data(), key.exponent, key.bits, 0);
    }
    return rc == 0 ? SignatureVerdict::Valid : SignatureVerdict::Invalid;
}

std::string_view signature_verdict_text(SignatureVerdict verdict) {
    switch (verdict) {
    case SignatureVerdict::Valid:
        return kSignatureValid;
    case SignatureVerdict::Invalid:
        return kSignatureInvalid;
    case SignatureVerdict::StoreMissing:
        return kMissingStoreText;
    case SignatureVerdict::AlgorithmNotSupported:
        return kAlgorithmNotSupported;
    case SignatureVerdict::IssuerFileMissing:
        return kIssuerFileMissing;
    case SignatureVerdict::IssuerFileBad:
        return kIssuerFileBad;
    case SignatureVerdict::IssuerKeyNotRsa:
        return kIssuerKeyNotRsa;
    case SignatureVerdict::IssuerKeyNotSupported:
        return kIssuerKeyNotSupported;
    case SignatureVerdict::TbsTooLong:
        return kFileTooLong;
    }
    return kSignatureInvalid;
}

FieldColour signature_verdict_colour(SignatureVerdict verdict) {
    switch (verdict) {
    case SignatureVerdict::Valid:
        return FieldColour::LimeGreen;
    case SignatureVerdict::TbsTooLong:
        return FieldColour::Plain;
    default:
        return FieldColour::Red;
    }
}

void signature_parsefb(Field& label, const Field& issuer_common_name, const Field& algorithm,
                       std::uint64_t tbs_length, std::uint64_t alg_length, CertView cert,
                       std::uint64_t* cursor, StoreNotice& notice) {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    const SignatureVerdict verdict =
        ec ? SignatureVerdict::StoreMissing
           : signature_verdict(here / std::string(kRootStoreFolder), issuer_common_name.text(),
                               algorithm.text(), tbs_length, alg_length, cert, *cursor);
    if (verdict == SignatureVerdict::StoreMissing)
        notice.show(kMissingStoreNotice);
    const FieldColour colour = signature_verdict_colour(verdict);
    if (colour != FieldColour::Plain)
        label.setColour(colour);
    label.setText(signature_verdict_text(verdict));
    *cursor += tbs_length;
}
