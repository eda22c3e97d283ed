/*
 * Reads and writes PKCS#12 bundles that hold one private key and its certificates. build_pkcs12
 * puts the certificates in a PBES2-encrypted safe and the key, shrouded, in a plain safe, joins
 * both into an authenticated safe and seals it with a SHA-256 MAC keyed by the passphrase in BMP
 * form. read_pkcs12 normalises BER to DER, requires version 3 and checks the MAC before anything
 * is decrypted, then walks each ContentInfo, decrypting encryptedData safes and reading bags,
 * including nested safe-contents bags up to a fixed depth. A Reading carries the passphrase and
 * the growing output through these calls, and on any failure the output is reset to empty.
 */
#include "keys/pkcs12.h"

#include <algorithm>
#include <cstring>

#include "base/random_source.h"
#include "base/wipe.h"
#include "bignum/result_codes.h"
#include "cipher/kdf_limits.h"
#include "cipher/pkcs12_kdf.h"
#include "der/der_builder.h"
#include "der/der_reader.h"
#include "hash/sha1.h"
#include "keys/ber.h"
#include "keys/der_input.h"
#include "keys/file_input.h"
#include "keys/format_oids.h"
#include "keys/key_encoding.h"
#include "keys/key_reader.h"
#include "keys/pbes2.h"
#include "keys/result_codes.h"

namespace keys {

namespace {

// Far above any bundle of a key and its chain.
constexpr std::size_t kMaxBundle = 16u << 20;
// Cap on the friendly name's UTF-8 byte length, checked in build_pkcs12 before it is converted to
// BMP.
constexpr std::size_t kMaxFriendlyName = 500;
// Safe-contents bags may nest; nothing writes more than one level.
constexpr int kMaxNesting = 4;
// Universal ASN.1 tag 30, BMPString: the type of the friendlyName attribute, both written and
// read.
constexpr std::uint8_t kBmpString = 0x1E;
// The PFX version that build_pkcs12 writes and that read_pkcs12 and looks_like_pkcs12 require.
constexpr std::uint8_t kVersion3 = 3;

// A view of the string's own bytes, with no copy, so it is valid only while the string lives.
std::span<const std::uint8_t> text_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Splits the value into little-endian bytes, the order der_unsigned_integer_le takes; for example
// 2048 becomes {0x00, 0x08, 0x00, 0x00}.
der_builder small_integer(std::uint32_t value) {
    const std::uint8_t little[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return der_unsigned_integer_le(little, sizeof little);
}

// The password as the PKCS#12 derivation hashes it: BMPString and two zero
// bytes (RFC 7292 B.1). *length receives its size.
std::int32_t password_bmp(std::span<const std::uint8_t> utf8, SecretBytes* out) {
    // Two bytes per UTF-8 byte plus two for the terminator is always enough: a 2- or 3-byte UTF-8
    // character becomes one 2-byte unit and a 4-byte character a 4-byte surrogate pair.
    SecretBytes bmp(2 * (utf8.size() + 1));
    std::uint32_t length = 0;
    static const std::uint8_t kNothing = 0;
    // An empty passphrase points at kNothing, so the converter is never handed a null pointer.
    if (PKCS12_PasswordFromUtf8(utf8.empty() ? &kNothing : utf8.data(),
                                static_cast<std::uint32_t>(utf8.size()), bmp.data(),
                                static_cast<std::uint32_t>(bmp.size()), &length) != 0)
        return kPassphraseNotUtf8;
    // Only the length the converter reported is kept, so the result has no unused tail.
    SecretBytes exact(length);
    std::memcpy(exact.data(), bmp.data(), length);
    *out = std::move(exact);
    return 0;
}

// UTF-16 big-endian to UTF-8; false for an odd length or a lone surrogate.
bool bmp_to_utf8(std::span<const std::uint8_t> bmp, std::string* out) {
    // An odd byte count cannot be made of whole 2-byte units.
    if (bmp.size() % 2 != 0)
        return false;
    std::string text;
    for (std::size_t i = 0; i < bmp.size(); i += 2) {
        std::uint32_t c = (std::uint32_t{bmp[i]} << 8) | bmp[i + 1];
        // A low surrogate here has no high surrogate before it.
        if (c >= 0xDC00 && c <= 0xDFFF)
            return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate needs a whole unit after it: with 2 bytes and i = 0, i + 3 = 3 is
            // past the end and the input is refused.
            if (i + 3 >= bmp.size())
                return false;
            const std::uint32_t low = (std::uint32_t{bmp[i + 2]} << 8) | bmp[i + 3];
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            // Skips the low unit; the loop's own step of 2 then moves past the pair.
            i += 2;
        }
        // One to four UTF-8 bytes by code point range; for example U+00E9 becomes 0xC3 0xA9.
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    *out = std::move(text);
    return true;
}

// A DER SET OF: the elements in the order of their encodings.
der_builder set_of(std::vector<der_builder> elements) {
    // DER orders the members of a SET OF by their encodings, compared byte by byte, a prefix
    // coming before any longer encoding; the order of the input vector does not matter.
    std::sort(elements.begin(), elements.end(), [](const der_builder& a, const der_builder& b) {
        return std::lexicographical_compare(a.bytes().begin(), a.bytes().end(), b.bytes().begin(),
                                            b.bytes().end());
    });
    der_builder out;
    for (const der_builder& element : elements)
        out.append(element);
    out.wrap(der::kSet);
    return out;
}

// The bag attributes of the key and of its certificate.
der_builder bag_attributes(std::span<const std::uint8_t> friendly_bmp,
                           std::span<const std::uint8_t> local_key_id) {
    std::vector<der_builder> attributes;
    // An empty friendly name leaves out the friendlyName attribute; localKeyId is always written.
    if (!friendly_bmp.empty())
        attributes.push_back(
            der_seq(der_oid(oid::kFriendlyName),
                    der_element(der::kSet, der_element(kBmpString, friendly_bmp))));
    attributes.push_back(
        der_seq(der_oid(oid::kLocalKeyId),
                der_element(der::kSet, der_element(der::kOctetString, local_key_id))));
    return set_of(std::move(attributes));
}

// SafeBag: bagId OID, the value inside [0] EXPLICIT and, when attributes is not null, the
// bagAttributes SET; a null pointer writes no attributes field at all.
der_builder safe_bag(std::span<const std::uint8_t> bag_type, const der_builder& value,
                     const der_builder* attributes) {
    der_builder bag = der_oid(bag_type);
    bag.append(der_element(der::context_constructed(0), value));
    if (attributes != nullptr)
        bag.append(*attributes);
    bag.wrap(der::kSequence);
    return bag;
}

// CertBag: certId x509Certificate, and certValue as [0] EXPLICIT around an OCTET STRING holding
// the DER certificate.
der_builder certificate_bag(std::span<const std::uint8_t> certificate,
                            const der_builder* attributes) {
    return safe_bag(oid::kCertBag,
                    der_seq(der_oid(oid::kX509CertificateType),
                            der_element(der::context_constructed(0),
                                        der_element(der::kOctetString, certificate))),
                    attributes);
}

// Turns a failed system random read into the bignum random-source code; 0 on success.
std::int32_t random_bytes(std::uint8_t* out, std::size_t count) {
    return base::system_random(out, count) ? 0 : kBignumRandomSourceFailed;
}

// ---- Reading ----

// A structure as DER, from BER or DER, wiped when it goes: the contents of
// a safe may be key material.
struct Normalized {
    // The DER form of the input; it is wiped by the destructor whether or not the conversion
    // succeeded.
    std::vector<std::uint8_t> der;
    // False when ber_to_der refused the input, in which case sequence() gives nothing.
    bool ok = false;
    explicit Normalized(std::span<const std::uint8_t> ber) : ok(ber_to_der(ber, &der)) {}
    ~Normalized() { wipe(der.data(), der.size()); }
    // Copying is deleted so that exactly one object owns and wipes these bytes.
    Normalized(const Normalized&) = delete;
    Normalized& operator=(const Normalized&) = delete;

    // sole_sequence of the normalised bytes; nothing when they are no BER.
    std::optional<der::Reader> sequence() const { return ok ? sole_sequence(der) : std::nullopt; }
};

// Shared by every bag reader: the passphrase for shrouded keys and encrypted safes, and the output
// that collects the key and certificates across all safes.
struct Reading {
    const Passphrase* passphrase;
    Pkcs12Contents* out;
};

// Any reader fault becomes false; each caller turns it into its own result code.
bool read_element(der::Reader* in, std::uint8_t tag, der::Tlv* tlv) {
    return in->read(tag, tlv) == der::Fault::none;
}

// SET OF PKCS12Attribute: friendlyName and localKeyId are kept, others
// skipped (each still well-formed).
std::int32_t read_attributes(der::Reader* bag, std::vector<std::uint8_t>* local_key_id,
                             std::string* friendly_name) {
    // Only the first value of a kept attribute is read, and a later attribute of the same type
    // replaces an earlier one; attributes of other types are passed over without looking at their
    // values.
    der::Tlv set;
    if (!read_element(bag, der::kSet, &set))
        return kPkcs12BadEncoding;
    der::Reader attributes = bag->inside(set);
    while (!attributes.empty()) {
        der::Tlv attribute, type, values, value;
        if (!read_element(&attributes, der::kSequence, &attribute))
            return kPkcs12BadEncoding;
        der::Reader fields = attributes.inside(attribute);
        if (!read_element(&fields, der::kOid, &type) ||
            !read_element(&fields, der::kSet, &values) || fields.finish() != der::Fault::none)
            return kPkcs12BadEncoding;
        der::Reader items = fields.inside(values);
        const std::span<const std::uint8_t> id = fields.content(type);
        if (oid::equals(id, oid::kFriendlyName)) {
            std::string name;
            if (!read_element(&items, kBmpString, &value) ||
                !bmp_to_utf8(items.content(value), &name))
                return kPkcs12BadEncoding;
            *friendly_name = std::move(name);
        } else if (oid::equals(id, oid::kLocalKeyId)) {
            if (!read_element(&items, der::kOctetString, &value))
                return kPkcs12BadEncoding;
            const std::span<const std::uint8_t> bytes = items.content(value);
            local_key_id->assign(bytes.begin(), bytes.end());
        }
    }
    return 0;
}

std::int32_t read_safe_contents(std::span<const std::uint8_t> der, Reading* reading, int depth);

// The key's attributes and has_key are recorded only when the key itself was read; on failure rc
// is passed through and has_key stays false.
std::int32_t take_key(std::int32_t rc, Reading* reading, std::vector<std::uint8_t> local_key_id,
                      std::string friendly_name) {
    if (rc != 0)
        return rc;
    reading->out->has_key = true;
    reading->out->key_local_id = std::move(local_key_id);
    reading->out->key_friendly_name = std::move(friendly_name);
    return 0;
}

// SafeBag ::= SEQUENCE { bagId, bagValue [0] EXPLICIT, bagAttributes SET OPTIONAL }
std::int32_t read_bag(der::Reader* safe, Reading* reading, int depth) {
    der::Tlv bag, type, wrapper;
    if (!read_element(safe, der::kSequence, &bag))
        return kPkcs12BadEncoding;
    der::Reader fields = safe->inside(bag);
    if (!read_element(&fields, der::kOid, &type) ||
        !read_element(&fields, der::context_constructed(0), &wrapper))
        return kPkcs12BadEncoding;
    // Stay empty when the bag has no attributes or lacks these two.
    std::vector<std::uint8_t> local_key_id;
    std::string friendly_name;
    // bagAttributes is optional, so it is read only when something follows the value.
    if (!fields.empty()) {
        if (const std::int32_t rc = read_attributes(&fields, &local_key_id, &friendly_name);
            rc != 0)
            return rc;
    }
    if (fields.finish() != der::Fault::none)
        return kPkcs12BadEncoding;
    der::Reader value = fields.inside(wrapper);
    der::Tlv inner;
    // The [0] wrapper must hold exactly one element.
    if (value.read(&inner) != der::Fault::none || value.finish() != der::Fault::none)
        return kPkcs12BadEncoding;
    const std::span<const std::uint8_t> id = fields.content(type);
    // The whole element, tag and length included, since the PKCS#8 readers and the nested safe
    // reader each take a complete structure.
    const std::span<const std::uint8_t> whole = value.whole(inner);
    const bool key_bag = oid::equals(id, oid::kKeyBag);
    if (key_bag || oid::equals(id, oid::kShroudedKeyBag)) {
        // A second key bag anywhere in the bundle fails the read, so one bundle yields at most one
        // key.
        if (reading->out->has_key)
            return kPkcs12SeveralKeys;
        const std::int32_t rc =
            key_bag ? read_pkcs8_der(whole, &reading->out->key)
                    : read_encrypted_pkcs8_der(whole, *reading->passphrase, &reading->out->key);
        return take_key(rc, reading, std::move(local_key_id), std::move(friendly_name));
    }
    if (oid::equals(id, oid::kCertBag)) {
        der::Tlv cert_type, cert_wrapper, cert;
        // The certificate bag must be a SEQUENCE before its fields are read.
        if (inner.tag != der::kSequence)
            return kPkcs12BadEncoding;
        der::Reader cert_bag = value.inside(inner);
        if (!read_element(&cert_bag, der::kOid, &cert_type) ||
            !read_element(&cert_bag, der::context_constructed(0), &cert_wrapper) ||
            cert_bag.finish() != der::Fault::none)
            return kPkcs12BadEncoding;
        // A bag of another certificate type is accepted and dropped.
        if (!oid::equals(cert_bag.content(cert_type), oid::kX509CertificateType))
            return 0; // SDSI certificates: not carried
        der::Reader octets = cert_bag.inside(cert_wrapper);
        if (!read_element(&octets, der::kOctetString, &cert) ||
            octets.finish() != der::Fault::none || cert.length == 0)
            return kPkcs12BadEncoding;
        const std::span<const std::uint8_t> bytes = octets.content(cert);
        Pkcs12Certificate entry;
        entry.der.assign(bytes.begin(), bytes.end());
        entry.local_key_id = std::move(local_key_id);
        entry.friendly_name = std::move(friendly_name);
        reading->out->certificates.push_back(std::move(entry));
        return 0;
    }
    if (oid::equals(id, oid::kSafeContentsBag)) {
        // safeContentsBag: a SafeContents inside.
        if (depth >= kMaxNesting)
            return kPkcs12BadEncoding;
        return read_safe_contents(whole, reading, depth + 1);
    }
    // Bags of any other type are accepted and skipped.
    return 0; // CRL and secret bags
}

std::int32_t read_safe_contents(std::span<const std::uint8_t> ber, Reading* reading, int depth) {
    // Each safe's bytes come out of an OCTET STRING or a decryption, so they are normalised here
    // on their own.
    const Normalized normalized(ber);
    std::optional<der::Reader> outer = normalized.sequence();
    if (!outer)
        return kPkcs12BadEncoding;
    der::Reader& bags = *outer;
    // Any bag's failure ends the whole read with that bag's code.
    while (!bags.empty()) {
        if (const std::int32_t rc = read_bag(&bags, reading, depth); rc != 0)
            return rc;
    }
    return 0;
}

// EncryptedData ::= SEQUENCE { version, EncryptedContentInfo ::= SEQUENCE {
// contentType, contentEncryptionAlgorithm, encryptedContent [0] IMPLICIT } }
std::int32_t read_encrypted_safe(der::Reader* wrapper, Reading* reading) {
    der::Tlv data, version, info, type, content;
    // The EncryptedData must be the only element inside its [0] wrapper.
    if (!read_element(wrapper, der::kSequence, &data) || wrapper->finish() != der::Fault::none)
        return kPkcs12BadEncoding;
    der::Reader fields = wrapper->inside(data);
    // The version is read but its value is not checked.
    if (!read_element(&fields, der::kInteger, &version) ||
        !read_element(&fields, der::kSequence, &info))
        return kPkcs12BadEncoding;
    // unprotectedAttrs [1] may follow; nothing here needs them.
    der::Tlv ignored;
    // Any unprotectedAttrs element is read past and dropped.
    if (fields.next_is(der::context_constructed(1)) && fields.read(&ignored) != der::Fault::none)
        return kPkcs12BadEncoding;
    if (fields.finish() != der::Fault::none)
        return kPkcs12BadEncoding;
    der::Reader encrypted = fields.inside(info);
    // Only encrypted data content is accepted.
    if (!read_element(&encrypted, der::kOid, &type) ||
        !oid::equals(encrypted.content(type), oid::kPkcs7Data))
        return kPkcs12BadEncoding;
    Pbes2Params params;
    // Bad structure comes back as kPkcs12BadEncoding; another scheme comes back under its own
    // legacy or unsupported code.
    if (const std::int32_t rc = read_pbes2_algorithm(&encrypted, kPkcs12BadEncoding, &params);
        rc != 0)
        return rc;
    // [0] IMPLICIT OCTET STRING: primitive in DER; BER writers may send it
    // constructed, in pieces (the normalising keeps the pieces, not knowing
    // the tag stands for a string).
    std::vector<std::uint8_t> ciphertext;
    // The constructed form: every piece must be an OCTET STRING, and the pieces are joined in
    // order.
    if (encrypted.next_is(der::context_constructed(0))) {
        if (!read_element(&encrypted, der::context_constructed(0), &content))
            return kPkcs12BadEncoding;
        der::Reader pieces = encrypted.inside(content);
        while (!pieces.empty()) {
            der::Tlv piece;
            if (!read_element(&pieces, der::kOctetString, &piece))
                return kPkcs12BadEncoding;
            const std::span<const std::uint8_t> bytes = pieces.content(piece);
            ciphertext.insert(ciphertext.end(), bytes.begin(), bytes.end());
        }
    } else {
        // The primitive form: the content is the ciphertext as it stands.
        if (!read_element(&encrypted, der::context_primitive(0), &content))
            return kPkcs12BadEncoding;
        const std::span<const std::uint8_t> bytes = encrypted.content(content);
        ciphertext.assign(bytes.begin(), bytes.end());
    }
    if (encrypted.finish() != der::Fault::none)
        return kPkcs12BadEncoding;
    SecretBytes plain;
    // A wrong passphrase usually shows here as bad padding, giving kKeyWrongPassphrase.
    if (const std::int32_t rc = pbes2_decrypt(params, *reading->passphrase, ciphertext, &plain);
        rc != 0)
        return rc;
    // The decrypted contents start again at depth 0.
    const std::int32_t rc = read_safe_contents(plain.bytes(), reading, 0);
    // A safe whose padding came out right by chance under a wrong key.
    return rc == kPkcs12BadEncoding ? kKeyWrongPassphrase : rc;
}

// AuthenticatedSafe ::= SEQUENCE OF ContentInfo (data or encryptedData).
std::int32_t read_authenticated_safe(std::span<const std::uint8_t> ber, Reading* reading) {
    // The authenticated safe must normalise to one SEQUENCE of ContentInfo.
    const Normalized normalized(ber);
    std::optional<der::Reader> outer = normalized.sequence();
    if (!outer)
        return kPkcs12BadEncoding;
    der::Reader& infos = *outer;
    while (!infos.empty()) {
        der::Tlv info, type, wrapper, octets;
        if (!read_element(&infos, der::kSequence, &info))
            return kPkcs12BadEncoding;
        der::Reader fields = infos.inside(info);
        if (!read_element(&fields, der::kOid, &type) ||
            !read_element(&fields, der::context_constructed(0), &wrapper) ||
            fields.finish() != der::Fault::none)
            return kPkcs12BadEncoding;
        der::Reader content = fields.inside(wrapper);
        const std::span<const std::uint8_t> id = fields.content(type);
        std::int32_t rc = 0;
        // A data ContentInfo holds a SafeContents inside an OCTET STRING.
        if (oid::equals(id, oid::kPkcs7Data)) {
            if (!read_element(&content, der::kOctetString, &octets) ||
                content.finish() != der::Fault::none)
                return kPkcs12BadEncoding;
            rc = read_safe_contents(content.content(octets), reading, 0);
        } else if (oid::equals(id, oid::kPkcs7EncryptedData)) {
            rc = read_encrypted_safe(&content, reading);
        } else {
            // An unknown content type fails the whole read rather than being skipped.
            return kPkcs12ContentUnsupported; // enveloped data (public-key privacy)
        }
        if (rc != 0)
            return rc;
    }
    return 0;
}

// Digest and salt point into the normalised PFX, so they are valid only while it lives; selector
// is the digest length in bits passed to the MAC check, and iterations starts at the ASN.1 default
// of 1.
struct MacData {
    std::int32_t selector = 0;
    std::span<const std::uint8_t> digest, salt;
    std::uint32_t iterations = 1;
};

// MacData ::= SEQUENCE { mac DigestInfo, macSalt OCTET STRING, iterations
// INTEGER DEFAULT 1 }
std::int32_t read_mac_data(der::Reader* pfx, MacData* out) {
    // A bundle with no MacData is refused: this reader has no other integrity check.
    if (pfx->empty())
        return kPkcs12NoMac;
    der::Tlv mac_data, digest_info, algorithm, hash, null_tlv, digest, salt;
    if (!read_element(pfx, der::kSequence, &mac_data) || pfx->finish() != der::Fault::none)
        return kPkcs12BadEncoding;
    der::Reader fields = pfx->inside(mac_data);
    if (!read_element(&fields, der::kSequence, &digest_info))
        return kPkcs12BadEncoding;
    der::Reader info = fields.inside(digest_info);
    if (!read_element(&info, der::kSequence, &algorithm) ||
        !read_element(&info, der::kOctetString, &digest) || info.finish() != der::Fault::none)
        return kPkcs12BadEncoding;
    der::Reader alg = info.inside(algorithm);
    if (!read_element(&alg, der::kOid, &hash))
        return kPkcs12BadEncoding;
    // The hash parameters may be absent or a NULL; anything else is refused.
    if (!alg.empty() && (!read_element(&alg, der::kNull, &null_tlv) || null_tlv.length != 0))
        return kPkcs12BadEncoding;
    if (alg.finish() != der::Fault::none)
        return kPkcs12BadEncoding;
    if (oid::equals(alg.content(hash), oid::kSha256))
        out->selector = 256;
    else if (oid::equals(alg.content(hash), oid::kSha1))
        out->selector = 160;
    else
        return kPkcs12MacUnsupported;
    out->digest = info.content(digest);
    // The digest must be the hash's size: 32 bytes for SHA-256 and 20 for SHA-1.
    if (out->digest.size() != static_cast<std::size_t>(out->selector / 8))
        return kPkcs12BadEncoding;
    if (!read_element(&fields, der::kOctetString, &salt))
        return kPkcs12BadEncoding;
    out->salt = fields.content(salt);
    // The salt is capped at kKdfMaxInput, the input limit the key derivation takes.
    if (out->salt.size() > kKdfMaxInput)
        return kPkcs12BadEncoding;
    out->iterations = 1;
    if (!fields.empty()) {
        der::Tlv count;
        // The count must be minimally encoded and non-negative, its first content byte below 0x80.
        if (!read_element(&fields, der::kInteger, &count) ||
            !der::minimal_integer(fields.content(count)) || fields.content(count)[0] >= 0x80)
            return kPkcs12BadEncoding;
        // A count too large for 32 bits is reported as out of range, not as bad encoding.
        if (!der::small_unsigned(fields.content(count), &out->iterations))
            return kKeyIterationsOutOfRange;
    }
    // Zero and counts above the process limit are refused before any MAC work, which bounds the
    // time a file can cost.
    if (out->iterations == 0 || out->iterations > max_file_iterations())
        return kKeyIterationsOutOfRange;
    return fields.finish() == der::Fault::none ? 0 : kPkcs12BadEncoding;
}

// An empty password is passed as a null pointer, so the retry with no password bytes gives no
// bytes at all; empty data points at kNothing instead. The result is the MAC layer's code, which
// read_pkcs12 maps.
std::int32_t verify_mac(const MacData& mac, std::span<const std::uint8_t> password,
                        std::span<const std::uint8_t> data) {
    static const std::uint8_t kNothing = 0;
    return PKCS12_VerifyMac(
        mac.selector, password.empty() ? nullptr : password.data(),
        static_cast<std::uint32_t>(password.size()), mac.salt.empty() ? nullptr : mac.salt.data(),
        static_cast<std::uint32_t>(mac.salt.size()), mac.iterations,
        data.empty() ? &kNothing : data.data(), static_cast<std::uint32_t>(data.size()),
        mac.digest.data(), static_cast<std::uint32_t>(mac.digest.size()));
}

} // namespace

// Builds the bundle into a local builder and assigns *out only at the end, so every failure leaves
// *out as it was.
std::int32_t build_pkcs12(const Pkcs12Parts& parts, const Passphrase& passphrase,
                          std::vector<std::uint8_t>* out) {
    if (parts.key == nullptr)
        return kPkcs12NoKey;
    // The certificate must be non-empty and within the bundle cap; the chain certificates are not
    // measured here.
    if (parts.certificate.empty() || parts.certificate.size() > kMaxBundle)
        return kPkcs12NoCertificate;
    if (const std::int32_t rc = check_passphrase(passphrase, true); rc != 0)
        return rc;
    SecretBytes password;
    // The BMP password, terminator included, is used only for the MAC; the safes are encrypted
    // with the passphrase itself.
    if (const std::int32_t rc = password_bmp(passphrase.bytes(), &password); rc != 0)
        return rc;
    std::vector<std::uint8_t> friendly_bmp;
    if (!parts.friendly_name.empty()) {
        SecretBytes bmp;
        // The name is converted with the same routine as the password; a name that is too long or
        // not UTF-8 is refused.
        if (parts.friendly_name.size() > kMaxFriendlyName ||
            password_bmp(text_bytes(parts.friendly_name), &bmp) != 0)
            return kPkcs12NameInvalid;
        // Drops the two terminating zero bytes, since the attribute holds just the characters:
        // "ab" becomes 00 61 00 62 00 00 and keeps 4 bytes.
        friendly_bmp.assign(bmp.data(), bmp.data() + bmp.size() - 2);
    }
    // The key and its certificate are linked by the SHA-1 of the
    // certificate, as OpenSSL links them; any identifier would do.
    std::uint8_t local_key_id[20];
    // SHA-1 yields 20 bytes, the size of local_key_id.
    SHA1_BufferHash(parts.certificate.data(), static_cast<std::uint32_t>(parts.certificate.size()),
                    local_key_id);
    // The same attributes go on the leaf certificate's bag and the key's bag, so their localKeyId
    // values match.
    const der_builder attributes = bag_attributes(friendly_bmp, local_key_id);

    // The certificates, leaf first, in an encrypted safe.
    der_builder certificates = certificate_bag(parts.certificate, &attributes);
    // The chain certificates follow the leaf and carry no attributes.
    for (std::span<const std::uint8_t> extra : parts.chain)
        certificates.append(certificate_bag(extra, nullptr));
    certificates.wrap(der::kSequence);
    Pbes2Params cert_params, key_params;
    // Separate fresh parameters give the certificate safe and the key their own salt and IV.
    if (const std::int32_t rc = fresh_pbes2(kPkcs12Iterations, &cert_params); rc != 0)
        return rc;
    std::vector<std::uint8_t> encrypted_certificates;
    if (const std::int32_t rc =
            pbes2_encrypt(cert_params, passphrase, certificates.bytes(), &encrypted_certificates);
        rc != 0)
        return rc;
    // INTEGER 0 encoded by hand: tag, length 1, value 0.
    constexpr std::uint8_t kVersion0[] = {der::kInteger, 0x01, 0x00};
    // An encryptedData ContentInfo: [0] EXPLICIT around EncryptedData with version 0, then the
    // data type, the PBES2 identifier and the ciphertext as [0] IMPLICIT primitive.
    const der_builder certificate_safe = der_seq(
        der_oid(oid::kPkcs7EncryptedData),
        der_element(
            der::context_constructed(0),
            der_seq(kVersion0,
                    der_seq(der_oid(oid::kPkcs7Data), pbes2_algorithm(cert_params),
                            der_element(der::context_primitive(0), encrypted_certificates)))));

    // The key, shrouded, in a plain safe.
    if (const std::int32_t rc = fresh_pbes2(kPkcs12Iterations, &key_params); rc != 0)
        return rc;
    der_builder shrouded;
    // The EncryptedPrivateKeyInfo that becomes the shrouded key bag's value.
    if (const std::int32_t rc =
            encrypted_private_key_info_der(*parts.key, passphrase, key_params, &shrouded);
        rc != 0)
        return rc;
    // A data ContentInfo whose OCTET STRING holds a SafeContents of the single key bag.
    const der_builder key_safe = der_seq(
        der_oid(oid::kPkcs7Data),
        der_element(der::context_constructed(0),
                    der_element(der::kOctetString,
                                der_seq(safe_bag(oid::kShroudedKeyBag, shrouded, &attributes)))));
    // Certificate safe first, then key safe; these exact bytes are both MAC-ed and placed in the
    // PFX's OCTET STRING.
    const der_builder authenticated_safe = der_seq(certificate_safe, key_safe);

    // 32 bytes is the size of a SHA-256 MAC.
    std::uint8_t salt[kPkcs12SaltBytes], mac[32];
    if (const std::int32_t rc = random_bytes(salt, sizeof salt); rc != 0)
        return rc;
    // Selector 256 picks SHA-256, matching the OID written in the MacData below.
    if (const std::int32_t rc =
            PKCS12_Mac(256, password.data(), static_cast<std::uint32_t>(password.size()), salt,
                       sizeof salt, kPkcs12Iterations, authenticated_safe.bytes().data(),
                       static_cast<std::uint32_t>(authenticated_safe.size()), mac);
        rc != 0)
        return rc;
    // MacData: DigestInfo with SHA-256 and a NULL parameter, the salt, and the iteration count
    // written out even though 1 is the default.
    const der_builder mac_data =
        der_seq(der_seq(der_seq(der_oid(oid::kSha256), der_null()),
                        der_element(der::kOctetString, std::span<const std::uint8_t>(mac))),
                der_element(der::kOctetString, std::span<const std::uint8_t>(salt)),
                small_integer(kPkcs12Iterations));
    // INTEGER 3 encoded by hand, the PFX version.
    const std::uint8_t version[] = {der::kInteger, 0x01, kVersion3};
    const der_builder pfx =
        der_seq(version,
                der_seq(der_oid(oid::kPkcs7Data),
                        der_element(der::context_constructed(0),
                                    der_element(der::kOctetString, authenticated_safe))),
                mac_data);
    *out = pfx.to_vector();
    return 0;
}

// A quick test needing no passphrase: only an outer SEQUENCE whose first element is INTEGER 3 is
// checked, after the whole input is normalised; nothing after the version is looked at.
bool looks_like_pkcs12(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kMaxBundle)
        return false;
    const Normalized normalized(bytes);
    if (!normalized.ok)
        return false;
    der::Reader outer(normalized.der);
    der::Tlv pfx, version;
    if (!read_element(&outer, der::kSequence, &pfx))
        return false;
    der::Reader fields = outer.inside(pfx);
    std::uint32_t number = 0;
    return read_element(&fields, der::kInteger, &version) &&
           der::small_unsigned(fields.content(version), &number) && number == kVersion3;
}

// *out is emptied first, so every early return leaves it empty.
std::int32_t read_pkcs12(std::span<const std::uint8_t> bytes, const Passphrase& passphrase,
                         Pkcs12Contents* out) {
    *out = Pkcs12Contents{};
    if (bytes.size() > kMaxBundle)
        return kPkcs12BadEncoding;
    const Normalized normalized(bytes);
    std::optional<der::Reader> outer = normalized.sequence();
    if (!outer)
        return kPkcs12BadEncoding;
    der::Reader& fields = *outer;
    der::Tlv version, auth_safe, type, wrapper, octets;
    std::uint32_t number = 0;
    // Anything but version 3 is refused as bad encoding.
    if (!read_element(&fields, der::kInteger, &version) ||
        !der::small_unsigned(fields.content(version), &number) || number != kVersion3 ||
        !read_element(&fields, der::kSequence, &auth_safe))
        return kPkcs12BadEncoding;
    der::Reader info = fields.inside(auth_safe);
    if (!read_element(&info, der::kOid, &type))
        return kPkcs12BadEncoding;
    // Signed data is reported as unsupported, apart from malformed input.
    if (!oid::equals(info.content(type), oid::kPkcs7Data))
        return kPkcs12ContentUnsupported; // signed data (public-key integrity)
    if (!read_element(&info, der::context_constructed(0), &wrapper) ||
        info.finish() != der::Fault::none)
        return kPkcs12BadEncoding;
    der::Reader content = info.inside(wrapper);
    if (!read_element(&content, der::kOctetString, &octets) || content.finish() != der::Fault::none)
        return kPkcs12BadEncoding;
    // The authenticated safe's bytes, first MAC-checked and then parsed.
    const std::span<const std::uint8_t> safe = content.content(octets);

    MacData mac;
    // The MacData must be the last element of the PFX.
    if (const std::int32_t rc = read_mac_data(&fields, &mac); rc != 0)
        return rc;
    SecretBytes password;
    // A passphrase that is not UTF-8 fails here, before the MAC is checked.
    if (const std::int32_t rc = password_bmp(passphrase.bytes(), &password); rc != 0)
        return rc;
    std::int32_t rc = verify_mac(mac, password.bytes(), safe);
    // An empty password is two zero bytes for some programs and nothing at
    // all for others.
    if (rc == kCipherMacMismatch && passphrase.empty())
        rc = verify_mac(mac, {}, safe);
    // Each MAC-layer failure maps to this module's code; any other nonzero result becomes bad
    // encoding.
    if (rc == kCipherMacMismatch)
        return kPkcs12MacMismatch;
    if (rc == kCipherBadIterationCount)
        return kKeyIterationsOutOfRange;
    if (rc != 0)
        return kPkcs12BadEncoding;

    Reading reading{&passphrase, out};
    // The safes are read only after the MAC checks out.
    rc = read_authenticated_safe(safe, &reading);
    if (rc == 0 && out->has_key)
        rc = check_private_key(out->key);
    if (rc != 0)
        *out = Pkcs12Contents{};
    return rc;
}

std::int32_t read_pkcs12_file(const std::string& path, const Passphrase& passphrase,
                              Pkcs12Contents* out) {
    *out = Pkcs12Contents{};
    InputFile file(path);
    // A file that cannot be opened and one that cannot be read give the same code.
    if (!file.usable())
        return kPkcs12FileCannotOpen;
    // The size is checked before any buffer is allocated.
    if (file.size() > kMaxBundle)
        return kPkcs12FileTooLarge;
    // The bundle's bytes are ciphertext; what is decrypted from them is held
    // in wiped buffers.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()) + 1);
    std::size_t used = 0;
    if (!file.read_all(bytes, &used))
        return kPkcs12FileCannotOpen;
    if (used > kMaxBundle)
        return kPkcs12FileTooLarge;
    bytes.resize(used);
    return read_pkcs12(bytes, passphrase, out);
}

} // namespace keys
