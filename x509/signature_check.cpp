/*
 * Checks a certificate's RSA signature the way the window does. The algorithm is judged by the
 * text shown in the algorithm field, and the issuer file is found in the RootCA folder of the
 * current directory by its common name. The signature is verified over the whole TBSCertificate
 * element. The message and signature are copied byte-reversed, like the little-endian modulus and
 * exponent of the issuer key. Each path ends with exactly one verdict in the label. Early verdicts
 * leave the cursor untouched; later paths move it past the TBSCertificate and the outer algorithm
 * to the signature.
 */
#include "x509/signature_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "rsa/pkcs1_signature.h"
#include "rsa/pss.h"
#include "x509/cert_cursor.h"
#include "x509/cert_loader.h"

namespace {

constexpr std::string_view kPkcs1Text = "RSA with SHA256 (PKCS#1)";
constexpr std::string_view kPssText = "RSA-PSS (PKCS#1)";

constexpr std::uint8_t kRsaEncryptionOid[9] = {0x2A, 0x86, 0x48, 0x86, 0xF7,
                                               0x0D, 0x01, 0x01, 0x01};
constexpr std::uint8_t kPssOid[9] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0A};
constexpr std::uint8_t kMgf1Oid[9] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x08};
constexpr std::uint8_t kSha256Oid[9] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};

// One DER element inside [pos, end): tag, content start and content length.
struct Tlv {
    std::uint8_t tag = 0;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    std::uint64_t end() const { return start + length; }
};

// Reads only short lengths and the one- or two-byte long forms; any other long form fails.
// Example: 30 82 01 0A at pos gives start pos + 4 and length 266. The last test keeps the content
// inside end without adding start and length.
bool read_tlv(CertView cert, std::uint64_t pos, std::uint64_t end, Tlv* out) {
    if (end > cert.size || pos + 2 > end)
        return false;
    out->tag = cert.data[pos];
    const std::uint8_t first = cert.data[pos + 1];
    std::uint64_t header = 2, length = first;
    if (first == 0x81 || first == 0x82) {
        const std::uint64_t extra = first - 0x80u;
        if (pos + 2 + extra > end)
            return false;
        length = 0;
        for (std::uint64_t i = 0; i < extra; ++i)
            length = (length << 8) | cert.data[pos + 2 + i];
        header += extra;
    } else if (first >= 0x80) {
        return false;
    }
    out->start = pos + header;
    out->length = length;
    return out->start <= end && length <= end - out->start;
}

// All three OIDs compared here have nine content bytes, so an exact length test suffices.
bool is_oid(CertView cert, const Tlv& t, const std::uint8_t (&oid)[9]) {
    return t.tag == 0x06 && t.length == 9 && std::memcmp(cert.data + t.start, oid, 9) == 0;
}

// AlgorithmIdentifier { sha256, NULL or absent }
bool is_sha256_identifier(CertView cert, const Tlv& seq) {
    Tlv oid;
    if (seq.tag != 0x30 || !read_tlv(cert, seq.start, seq.end(), &oid) ||
        !is_oid(cert, oid, kSha256Oid))
        return false;
    // The NULL parameter may be absent. If present, it must be an empty NULL that closes the
    // sequence.
    if (oid.end() == seq.end())
        return true;
    Tlv null;
    return read_tlv(cert, oid.end(), seq.end(), &null) && null.tag == 0x05 && null.length == 0 &&
           null.end() == seq.end();
}

bool small_integer_is(CertView cert, const Tlv& t, std::uint64_t value) {
    if (t.tag != 0x02 || t.length == 0 || t.length > 4)
        return false;
    std::uint64_t v = 0;
    for (std::uint64_t i = 0; i < t.length; ++i)
        v = (v << 8) | cert.data[t.start + i];
    // At most four content bytes are read, and a set top bit (a negative INTEGER) never matches.
    // Example: content 00 80 gives 128 and can match, while a lone 80 cannot.
    return v == value && !(cert.data[t.start] & 0x80);
}

// A separator, a colon or ".." anywhere gives an empty name, which the caller treats as a missing
// issuer file.
std::string issuer_file_name(const std::string& common_name) {
    // A name that could leave the store is never used as a file name.
    if (common_name.find_first_of("\\/:") != std::string::npos ||
        common_name.find("..") != std::string::npos)
        return {};
    return common_name + ".crt";
}

void verdict(Field& label, std::string_view text, FieldColour colour) {
    label.setColour(colour);
    label.setText(text);
}

// Reads `count` bytes from pos reversed into out; false when they are not all there.
bool copy_reversed(CertView cert, std::uint64_t pos, std::uint64_t count, std::uint8_t* out) {
    // Example: bytes 01 02 03 at pos are written as 03 02 01.
    if (!cert_has(cert, pos, count))
        return false;
    for (std::uint64_t i = 0; i < count; ++i)
        out[i] = cert.data[pos + count - 1 - i];
    return true;
}

// The modulus length fixes bits, at 8 per byte; the exponent is right-aligned by the reversal into
// a zero-filled array.
struct IssuerKey {
    std::vector<std::uint8_t> modulus; // little-endian
    std::uint8_t exponent[32] = {};    // little-endian, zero-padded
    std::uint32_t bits = 0;
};

enum class IssuerResult { Ok, NotRsa, Unreadable };

// The positional walk to the issuer's SubjectPublicKeyInfo and its RSA key.
IssuerResult read_issuer_key(CertView ca, IssuerKey* key) {
    // The walk takes a fixed sequence of pos_update steps and checks no tags on the way. A
    // different layout is caught only by the OID test or the length tests below.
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
    // The key algorithm must have length byte 9 and match kRsaEncryptionOid; any other key kind is
    // NotRsa.
    if (o != 9 || !cert_has(ca, c, 9) || std::memcmp(ca.data + c, kRsaEncryptionOid, 9) != 0)
        return IssuerResult::NotRsa;
    c += 12;
    pos_update(ca, &c);
    c += 1;
    pos_update(ca, &c);
    const std::uint64_t v = pos_update(ca, &c);
    // v counts the INTEGER content plus one byte that is not copied. Moduli above 512 bytes (4096
    // bits) are Unreadable. Example: v = 257 gives a 256-byte modulus and bits 2048.
    if (v < 2 || v - 1 > 512 || !cert_has(ca, c, v - 1))
        return IssuerResult::Unreadable;
    key->modulus.resize(v - 1);
    copy_reversed(ca, c, v - 1, key->modulus.data());
    key->bits = static_cast<std::uint32_t>((v - 1) * 8);
    c += v;
    const std::uint64_t x = pos_update(ca, &c);
    c -= 1;
    // Exponents of 1 to 32 bytes fit the array; any other size, or bytes past the end, is
    // Unreadable.
    if (x == 0 || x > 32 || !copy_reversed(ca, c, x, key->exponent))
        return IssuerResult::Unreadable;
    return IssuerResult::Ok;
}

} // namespace

bool pss_parameters_supported(CertView cert, std::uint64_t content_start,
                              std::uint64_t content_length) {
    // This guards content_start + content_length before end is computed from them.
    if (!cert_has(cert, content_start, content_length))
        return false;
    const std::uint64_t end = content_start + content_length;
    Tlv oid, params;
    // The content must be the PSS OID followed by one parameter SEQUENCE that ends it exactly.
    if (!read_tlv(cert, content_start, end, &oid) || !is_oid(cert, oid, kPssOid) ||
        !read_tlv(cert, oid.end(), end, &params) || params.tag != 0x30 || params.end() != end)
        return false;

    bool hash = false, mgf = false, salt = false;
    std::uint64_t pos = params.start;
    // last forces strictly rising tags, so a repeated or out-of-order field fails. Each field must
    // wrap exactly one element.
    int last = -1;
    while (pos < params.end()) {
        Tlv field, inner;
        if (!read_tlv(cert, pos, params.end(), &field) || field.tag < 0xA0 || field.tag > 0xA3 ||
            static_cast<int>(field.tag - 0xA0) <= last ||
            !read_tlv(cert, field.start, field.end(), &inner) || inner.end() != field.end())
            return false;
        last = field.tag - 0xA0;
        switch (field.tag) {
        case 0xA0:
            hash = is_sha256_identifier(cert, inner);
            break;
        case 0xA1: {
            Tlv mgf_oid, mgf_hash;
            mgf = inner.tag == 0x30 && read_tlv(cert, inner.start, inner.end(), &mgf_oid) &&
                  is_oid(cert, mgf_oid, kMgf1Oid) &&
                  read_tlv(cert, mgf_oid.end(), inner.end(), &mgf_hash) &&
                  mgf_hash.end() == inner.end() && is_sha256_identifier(cert, mgf_hash);
            break;
        }
        case 0xA2:
            salt = small_integer_is(cert, inner, 32);
            break;
        default:
            // Here the tag is [3]. The trailer may be absent, but if present it must be 1, or the
            // whole check fails at once.
            if (!small_integer_is(cert, inner, 1))
                return false;
        }
        pos = field.end();
    }
    // Hash, MGF1 and salt must all be present and match; absent ones leave their flag false.
    return hash && mgf && salt;
}

void signature_parsefb(Field& label, const Field& issuer_common_name, const Field& algorithm,
                       std::uint64_t tbs_length, std::uint64_t alg_length, CertView cert,
                       std::uint64_t* cursor, StoreNotice& notice) {
    std::error_code ec;
    const std::filesystem::path store =
        std::filesystem::current_path(ec) / std::string(kRootStoreFolder);
    // A failure of current_path or of the directory test counts as a missing store. It is told
    // through notice and also in the label.
    if (ec || !std::filesystem::is_directory(store, ec)) {
        notice.show(kMissingStoreNotice);
        verdict(label, kMissingStoreText, FieldColour::Red);
        return;
    }

    // The TBSCertificate header is its tag plus length bytes, chosen from tbs_length. Example: 100
    // gives 2, 200 gives 3, and 300 gives 4.
    const std::uint64_t header = tbs_length < 128 ? 2 : tbs_length < 256 ? 3 : 4;
    const std::string algorithm_text = algorithm.text();
    // The algorithm is recognised only by the exact text the algorithm field shows.
    const bool pss = algorithm_text == kPssText;
    if (!pss && algorithm_text != kPkcs1Text) {
        verdict(label, kAlgorithmNotSupported, FieldColour::Red);
        return;
    }
    if (pss) {
        // The outer signatureAlgorithm right after the TBSCertificate.
        Tlv outer;
        const std::uint64_t at = *cursor + header + tbs_length;
        // Only a readable SEQUENCE right after the TBSCertificate is checked. Its unsupported PSS
        // parameters stop the check before the issuer file is looked for.
        if (read_tlv(cert, at, cert.size, &outer) && outer.tag == 0x30 &&
            !pss_parameters_supported(cert, outer.start, outer.length)) {
            verdict(label, kAlgorithmNotSupported, FieldColour::Red);
            return;
        }
    }

    const std::string file_name = issuer_file_name(issuer_common_name.text());
    const std::filesystem::path issuer_path = store / file_name;
    // The file is opened only to test that it exists. An empty name from issuer_file_name counts
    // as missing.
    std::FILE* probe = file_name.empty() ? nullptr : std::fopen(issuer_path.c_str(), "r");
    if (probe == nullptr) {
        verdict(label, kIssuerFileMissing, FieldColour::Red);
        return;
    }
    std::fclose(probe);

    // The signed message: the whole TBSCertificate, reversed.
    std::vector<std::uint8_t> message;
    // If the TBSCertificate is not all inside cert, no message is built and the verdict ends
    // Invalid, but the cursor still moves on.
    bool readable = cert_has(cert, *cursor, header + tbs_length);
    if (readable) {
        message.resize(header + tbs_length);
        copy_reversed(cert, *cursor, header + tbs_length, message.data());
    }
    *cursor += header + tbs_length;

    // Over the outer signatureAlgorithm and the BIT STRING tag, then over its
    // length and unused-bits byte.
    *cursor += alg_length + 3;
    std::vector<std::uint8_t> signature;
    if (readable && cert_has(cert, *cursor, 1)) {
        // l includes the unused-bits byte already passed, so l - 1 signature bytes follow.
        const std::uint64_t l = pos_update(cert, cursor);
        if (l >= 1 && cert_has(cert, *cursor, l - 1)) {
            signature.resize(l - 1);
            copy_reversed(cert, *cursor, l - 1, signature.data());
        } else {
            readable = false;
        }
    } else {
        readable = false;
    }

    std::uint8_t* ca_bytes = nullptr;
    std::uint64_t ca_length = 0;
    // file_to_hex allocates ca_bytes. They are freed right after the key walk, before any verdict.
    if (file_to_hex(&ca_bytes, &ca_length, issuer_path.c_str()) != 0) {
        verdict(label, kIssuerFileBad, FieldColour::Red);
        return;
    }
    IssuerKey key;
    const IssuerResult issuer = read_issuer_key(CertView{ca_bytes, ca_length}, &key);
    std::free(ca_bytes);
    // Only NotRsa has its own text; an Unreadable issuer key falls through and reads Invalid.
    if (issuer == IssuerResult::NotRsa) {
        verdict(label, kIssuerKeyNotRsa, FieldColour::Red);
        return;
    }

    // rc starts at -1, so any skipped verification reads Invalid.
    std::int32_t rc = -1;
    const std::size_t k = key.modulus.size();
    // A signature longer than the issuer's modulus cannot be valid; a shorter
    // one is zero-extended to the modulus length.
    if (readable && issuer == IssuerResult::Ok && signature.size() <= k) {
        // In the reversed, little-endian order, zeros appended at the end are leading zeros of the
        // number. Example: with k = 256, a 255-byte signature gets one zero byte.
        signature.resize(k, 0);
        const auto length = static_cast<std::uint32_t>(message.size());
        rc = pss ? RSA_PSSVerification(message.data(), length, signature.data(), key.modulus.data(),
                                       key.exponent, key.bits, 0)
                 : RSA_v1_5Verification(message.data(), length, signature.data(),
                                        key.modulus.data(), key.exponent, key.bits, 0);
    }
    if (rc == 0)
        verdict(label, kSignatureValid, FieldColour::LimeGreen);
    else
        verdict(label, kSignatureInvalid, FieldColour::Red);
}
