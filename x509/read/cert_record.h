#pragma once
// The certificate record: a certificate or a certification request read once,
// strictly, into facts. Every consumer (signature check, path validation,
// inspector, local CA, trust stores) works from these records; the viewer's
// display walk only formats fields for the window.
//
// Two levels of reading. Strict, for the questions of trust: any fault
// refuses the bytes. Readable, for those that show a certificate or check
// its signature: once the outer structure, the body, the algorithm and the
// signature parse, a key or an extension value that does not decode, or an
// extension written twice, is kept in the record as a defect beside the
// rest, so that one odd field never hides the others.
//
// A record owns a copy of exactly the bytes it was read from; every byte
// range in it is a Span into that copy, so records can be copied and stored
// freely. Reading never throws and never reads past the given bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "der/sig_algs.h"

namespace x509 {

// A byte range inside the record's own bytes.
struct Span {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    bool empty() const { return length == 0; }
};

// The string types a Name attribute or a text field may use.
enum class StringType : std::uint8_t {
    utf8,      // UTF8String
    printable, // PrintableString
    ia5,       // IA5String
    teletex,   // TeletexString (read as ISO 8859-1)
    bmp,       // BMPString (UTF-16BE)
    universal, // UniversalString (UTF-32BE)
    numeric,   // NumericString
    visible,   // VisibleString
};

// One AttributeTypeAndValue of a Name, in certificate order.
struct NameAttribute {
    std::uint32_t rdn = 0; // index of its RelativeDistinguishedName (multi-valued RDNs share it)
    Span type;             // OBJECT IDENTIFIER content bytes
    std::uint8_t tag = 0;  // the value's DER tag
    StringType string_type = StringType::utf8; // meaningful when is_string
    bool is_string = true; // false for a value that is not one of the string types
    Span value;            // the value's content bytes (the whole TLV when !is_string)
    std::string text;      // the value as UTF-8 (converted from its string type)
};

struct Name {
    Span der; // the whole Name (tag, length, content): what names are compared by
    std::vector<NameAttribute> attributes;
    bool empty() const { return attributes.empty(); }
};

enum class KeyAlgorithm : std::uint8_t { unknown, rsa, rsa_pss, ec, dsa, ed25519, ed448 };

enum class NamedCurve : std::uint8_t { unknown, p256, p384, p521, p224, secp256k1 };

struct PublicKey {
    KeyAlgorithm algorithm = KeyAlgorithm::unknown;
    // Readable level only: the reader's code when the key does not decode,
    // and why in words. The decoded spans below are then empty and bits 0;
    // spki, oid, parameters and key still hold what was read.
    std::int32_t error = 0;
    std::string reason;
    Span spki;       // the whole SubjectPublicKeyInfo
    Span oid;        // the key algorithm's OBJECT IDENTIFIER content
    Span parameters; // the algorithm's parameters (whole TLV), empty when absent
    Span key;        // the subjectPublicKey BIT STRING's bytes (after the unused-bits byte)
    // RSA: the INTEGER magnitudes, without leading zero bytes.
    Span modulus;
    Span exponent;
    // EC: the named curve and the point as encoded (04 || X || Y for uncompressed).
    NamedCurve curve = NamedCurve::unknown;
    Span curve_oid;
    Span point;
    // The modulus's true bit length (RSA), the curve's field size (EC), else 0.
    std::uint32_t bits = 0;
};

// GeneralName CHOICE tags [0] .. [8].
enum class GeneralNameKind : std::uint8_t {
    other_name = 0,
    rfc822 = 1,
    dns = 2,
    x400 = 3,
    directory = 4,
    edi_party = 5,
    uri = 6,
    ip = 7,
    registered_id = 8,
};

struct GeneralName {
    GeneralNameKind kind = GeneralNameKind::dns;
    // The content: the IA5 text for rfc822/dns/uri, 4 or 16 bytes for ip
    // (8 or 32 inside name constraints: address and mask), the whole Name TLV
    // for directory, the OID content for registered_id, the raw content for
    // other_name, x400 and edi_party.
    Span value;
};

enum class ExtensionId : std::uint8_t {
    unknown,
    basic_constraints,
    key_usage,
    ext_key_usage,
    subject_alt_name,
    issuer_alt_name,
    subject_key_id,
    authority_key_id,
    name_constraints,
    certificate_policies,
    policy_mappings,
    policy_constraints,
    inhibit_any_policy,
    crl_distribution_points,
    authority_info_access,
    subject_info_access,
    sct_list,
};

struct Extension {
    ExtensionId id = ExtensionId::unknown;
    Span oid; // OBJECT IDENTIFIER content bytes
    bool critical = false;
    Span value; // the extnValue OCTET STRING's content
    // Readable level only: the reader's code when the value does not decode
    // (kRecordDuplicateExtension for a second one with the same OID, whose
    // value is not decoded), and why in words ("dNSName is not IA5String").
    // The decoded member of Extensions is then left empty.
    std::int32_t error = 0;
    std::string reason;
    bool malformed() const { return error != 0; }
};

struct BasicConstraints {
    bool present = false;
    bool ca = false;
    std::optional<std::uint32_t> path_len;
};

// keyUsage bits in the order RFC 5280 names them (bit 0 digitalSignature).
enum KeyUsageBit : std::uint16_t {
    kDigitalSignature = 1u << 0,
    kNonRepudiation = 1u << 1,
    kKeyEncipherment = 1u << 2,
    kDataEncipherment = 1u << 3,
    kKeyAgreement = 1u << 4,
    kKeyCertSign = 1u << 5,
    kCrlSign = 1u << 6,
    kEncipherOnly = 1u << 7,
    kDecipherOnly = 1u << 8,
};

struct KeyUsage {
    bool present = false;
    std::uint16_t bits = 0;
};

struct ExtKeyUsage {
    bool present = false;
    std::vector<Span> purposes; // OBJECT IDENTIFIER contents in order
};

struct AuthorityKeyId {
    bool present = false;
    Span key_id;
    std::vector<GeneralName> issuer;
    Span serial; // INTEGER content
};

struct GeneralSubtree {
    GeneralName base;
    std::uint32_t minimum = 0;
    std::optional<std::uint32_t> maximum;
};

struct NameConstraints {
    bool present = false;
    std::vector<GeneralSubtree> permitted;
    std::vector<GeneralSubtree> excluded;
};

struct PolicyInformation {
    Span policy;     // OBJECT IDENTIFIER content
    Span qualifiers; // the whole policyQualifiers TLV, empty when absent
};

struct DistributionPoint {
    std::vector<GeneralName> full_name;
    Span relative_name; // nameRelativeToCRLIssuer content, when used
    Span reasons;       // ReasonFlags BIT STRING content, empty when absent
    std::vector<GeneralName> crl_issuer;
};

struct AccessDescription {
    Span method; // OBJECT IDENTIFIER content (id-ad-caIssuers, id-ad-ocsp, ...)
    GeneralName location;
};

// Extensions with their decoded values; a certificate and a request's
// extensionRequest share this shape.
struct Extensions {
    std::vector<Extension> all; // in order; no OID twice unless marked duplicate
    BasicConstraints basic_constraints;
    KeyUsage key_usage;
    ExtKeyUsage ext_key_usage;
    bool has_subject_alt_name = false;
    std::vector<GeneralName> subject_alt_name;
    std::vector<GeneralName> issuer_alt_name;
    Span subject_key_id; // the KeyIdentifier OCTET STRING's content
    AuthorityKeyId authority_key_id;
    NameConstraints name_constraints;
    bool has_certificate_policies = false;
    std::vector<PolicyInformation> certificate_policies;
    std::vector<DistributionPoint> crl_distribution_points;
    std::vector<AccessDescription> authority_info_access;
    // The extension with this id, or null.
    const Extension* find(ExtensionId id) const;
};

struct Certificate {
    std::vector<std::uint8_t> der;                // exactly the certificate's bytes
    Span tbs;                                     // the whole TBSCertificate: the signed bytes
    std::uint32_t version = 1;                    // 1, 2 or 3
    Span serial;                                  // INTEGER content as encoded (two's complement)
    SigAlg signature_algorithm = SigAlg::unknown; // outer field, equal to the body's
    Span signature_algorithm_der;                 // the outer AlgorithmIdentifier (whole TLV)
    Name issuer;
    std::int64_t not_before = 0; // seconds since 1970-01-01 00:00:00 UTC
    std::int64_t not_after = 0;
    Name subject;
    PublicKey key;
    Span issuer_unique_id;  // BIT STRING content, empty when absent
    Span subject_unique_id; // BIT STRING content, empty when absent
    Extensions extensions;
    Span signature; // the signatureValue BIT STRING's bytes (after the unused-bits byte)

    std::span<const std::uint8_t> bytes(Span s) const {
        return std::span<const std::uint8_t>(der).subspan(s.offset, s.length);
    }
};

struct Request {
    std::vector<std::uint8_t> der; // exactly the request's bytes
    Span info;                     // the whole CertificationRequestInfo: the signed bytes
    std::uint32_t version = 1;     // the INTEGER 0 of PKCS#10 v1
    Name subject;
    PublicKey key;
    Span attributes; // the whole [0] attributes TLV
    bool has_extension_request = false;
    Extensions extensions; // from the extensionRequest attribute
    SigAlg signature_algorithm = SigAlg::unknown;
    Span signature_algorithm_der;
    Span signature;

    std::span<const std::uint8_t> bytes(Span s) const {
        return std::span<const std::uint8_t>(der).subspan(s.offset, s.length);
    }
};

enum class Reading : std::uint8_t {
    strict,   // every fault refuses: path validation, lint, signing, the CA, trust stores
    readable, // key and extension faults are kept as defects: showing, signature checks
};

// Reads one DER certificate that fills `der` exactly. 0, or a reader code
// (x509/read/result_codes.h) naming the first fault found; *out is
// unspecified on failure. Read as readable, 0 may come with defects.
std::int32_t read_certificate(std::span<const std::uint8_t> der, Certificate* out,
                              Reading reading = Reading::strict);

// Reads one DER PKCS#10 request that fills `der` exactly.
std::int32_t read_request(std::span<const std::uint8_t> der, Request* out,
                          Reading reading = Reading::strict);

// One defect of a readable record: why, and where.
struct Defect {
    std::int32_t code = 0;
    std::string reason;
    std::optional<std::size_t> extension; // its index in extensions.all; none for the key
};

// The defects of a record read as readable, in the order the strict reader
// meets them (the key, a duplicate, then the extension values); empty for a
// record strict reading accepts. The first one's code is the strict code.
std::vector<Defect> certificate_defects(const Certificate& cert);
std::vector<Defect> request_defects(const Request& request);

} // namespace x509
