/*
 * Turns the parsed certificate record's numeric and span-based fields into text. Object
 * identifiers go through one table of dotted text, standard name and display text, and attribute
 * types go through a smaller table of RFC 4514 short names. Enums are named by switch statements.
 * Every x509::Span is resolved against the caller's `der` bytes, through `sub` or a bounds-checked
 * reader. Names become RFC 4514 strings by walking RDNs backwards and escaping or hex-encoding
 * each value; directory general names take that same path after their Name is parsed again from
 * its span.
 */
#include "inspect/names.h"

#include "der/der_reader.h"
#include "inspect/format.h"
#include "inspect/text.h"
#include "x509/read/ip_text.h"
#include "x509/read/record_parse.h"

namespace inspect {

namespace {

using x509::GeneralNameKind;

// find_oid matches on exact dotted text and returns the first matching row. The `name` column is
// not unique: two rows are named "timeStamping", one an extended key usage and one an access
// method, so a name alone does not identify a row.
constexpr OidName kOids[] = {
    // Name attributes
    {"2.5.4.3", "commonName", "Common Name"},
    {"2.5.4.4", "surname", "Surname"},
    {"2.5.4.5", "serialNumber", "Serial Number"},
    {"2.5.4.6", "countryName", "Country"},
    {"2.5.4.7", "localityName", "Locality"},
    {"2.5.4.8", "stateOrProvinceName", "State or Province"},
    {"2.5.4.9", "streetAddress", "Street Address"},
    {"2.5.4.10", "organizationName", "Organization"},
    {"2.5.4.11", "organizationalUnitName", "Organizational Unit"},
    {"2.5.4.12", "title", "Title"},
    {"2.5.4.13", "description", "Description"},
    {"2.5.4.15", "businessCategory", "Business Category"},
    {"2.5.4.17", "postalCode", "Postal Code"},
    {"2.5.4.41", "name", "Name"},
    {"2.5.4.42", "givenName", "Given Name"},
    {"2.5.4.43", "initials", "Initials"},
    {"2.5.4.44", "generationQualifier", "Generation Qualifier"},
    {"2.5.4.45", "x500UniqueIdentifier", "X.500 Unique Identifier"},
    {"2.5.4.46", "dnQualifier", "DN Qualifier"},
    {"2.5.4.65", "pseudonym", "Pseudonym"},
    {"2.5.4.97", "organizationIdentifier", "Organization Identifier"},
    {"0.9.2342.19200300.100.1.1", "userId", "User ID"},
    {"0.9.2342.19200300.100.1.25", "domainComponent", "Domain Component"},
    {"1.2.840.113549.1.9.1", "emailAddress", "E-mail Address"},
    {"1.3.6.1.4.1.311.60.2.1.1", "jurisdictionLocalityName", "Jurisdiction Locality"},
    {"1.3.6.1.4.1.311.60.2.1.2", "jurisdictionStateOrProvinceName",
     "Jurisdiction State or Province"},
    {"1.3.6.1.4.1.311.60.2.1.3", "jurisdictionCountryName", "Jurisdiction Country"},
    // Extensions
    {"2.5.29.9", "subjectDirectoryAttributes", "Subject Directory Attributes"},
    {"2.5.29.14", "subjectKeyIdentifier", "Subject Key Identifier"},
    {"2.5.29.15", "keyUsage", "Key Usage"},
    {"2.5.29.17", "subjectAltName", "Subject Alternative Name"},
    {"2.5.29.18", "issuerAltName", "Issuer Alternative Name"},
    {"2.5.29.19", "basicConstraints", "Basic Constraints"},
    {"2.5.29.30", "nameConstraints", "Name Constraints"},
    {"2.5.29.31", "cRLDistributionPoints", "CRL Distribution Points"},
    {"2.5.29.32", "certificatePolicies", "Certificate Policies"},
    {"2.5.29.33", "policyMappings", "Policy Mappings"},
    {"2.5.29.35", "authorityKeyIdentifier", "Authority Key Identifier"},
    {"2.5.29.36", "policyConstraints", "Policy Constraints"},
    {"2.5.29.37", "extKeyUsage", "Extended Key Usage"},
    {"2.5.29.46", "freshestCRL", "Freshest CRL"},
    {"2.5.29.54", "inhibitAnyPolicy", "Inhibit Any Policy"},
    {"1.3.6.1.5.5.7.1.1", "authorityInfoAccess", "Authority Information Access"},
    {"1.3.6.1.5.5.7.1.11", "subjectInfoAccess", "Subject Information Access"},
    {"1.3.6.1.5.5.7.1.24", "tlsFeature", "TLS Feature"},
    {"1.3.6.1.4.1.11129.2.4.2", "signedCertificateTimestampList", "Signed Certificate Timestamps"},
    {"1.3.6.1.4.1.11129.2.4.3", "ctPrecertificatePoison", "CT Precertificate Poison"},
    {"2.16.840.1.113730.1.1", "nsCertType", "Netscape Certificate Type"},
    {"2.16.840.1.113730.1.13", "nsComment", "Netscape Comment"},
    {"1.3.6.1.4.1.311.20.2", "msCertificateTemplateName", "Microsoft Certificate Template Name"},
    {"1.3.6.1.4.1.311.21.1", "msCaVersion", "Microsoft CA Version"},
    {"1.3.6.1.4.1.311.21.7", "msCertificateTemplate", "Microsoft Certificate Template"},
    // Extended key usages
    {"2.5.29.37.0", "anyExtendedKeyUsage", "Any Extended Key Usage"},
    {"1.3.6.1.5.5.7.3.1", "serverAuth", "TLS Web Server Authentication"},
    {"1.3.6.1.5.5.7.3.2", "clientAuth", "TLS Web Client Authentication"},
    {"1.3.6.1.5.5.7.3.3", "codeSigning", "Code Signing"},
    {"1.3.6.1.5.5.7.3.4", "emailProtection", "E-mail Protection"},
    {"1.3.6.1.5.5.7.3.5", "ipsecEndSystem", "IPSec End System"},
    {"1.3.6.1.5.5.7.3.6", "ipsecTunnel", "IPSec Tunnel"},
    {"1.3.6.1.5.5.7.3.7", "ipsecUser", "IPSec User"},
    {"1.3.6.1.5.5.7.3.8", "timeStamping", "Time Stamping"},
    {"1.3.6.1.5.5.7.3.9", "OCSPSigning", "OCSP Signing"},
    {"1.3.6.1.5.5.7.3.17", "ipsecIKE", "IPSec Internet Key Exchange"},
    {"1.3.6.1.4.1.311.10.3.3", "msSGC", "Microsoft Server Gated Crypto"},
    {"1.3.6.1.4.1.311.20.2.2", "msSmartcardLogin", "Microsoft Smartcard Login"},
    {"2.16.840.1.113730.4.1", "nsSGC", "Netscape Server Gated Crypto"},
    // Access methods and policy qualifiers
    {"1.3.6.1.5.5.7.48.1", "ocsp", "OCSP"},
    {"1.3.6.1.5.5.7.48.2", "caIssuers", "CA Issuers"},
    {"1.3.6.1.5.5.7.48.3", "timeStamping", "Time Stamping"},
    {"1.3.6.1.5.5.7.48.5", "caRepository", "CA Repository"},
    {"1.3.6.1.5.5.7.2.1", "cps", "CPS"},
    {"1.3.6.1.5.5.7.2.2", "unotice", "User Notice"},
    // Policies
    {"2.5.29.32.0", "anyPolicy", "Any Policy"},
    {"2.23.140.1.1", "ev-guidelines", "Extended Validation (CA/Browser Forum)"},
    {"2.23.140.1.2.1", "domain-validated", "Domain Validated (CA/Browser Forum)"},
    {"2.23.140.1.2.2", "organization-validated", "Organization Validated (CA/Browser Forum)"},
    {"2.23.140.1.2.3", "individual-validated", "Individual Validated (CA/Browser Forum)"},
    // Keys and curves
    {"1.2.840.113549.1.1.1", "rsaEncryption", "RSA"},
    {"1.2.840.113549.1.1.10", "rsassaPss", "RSASSA-PSS"},
    {"1.2.840.10045.2.1", "id-ecPublicKey", "Elliptic Curve"},
    {"1.2.840.10040.4.1", "dsa", "DSA"},
    {"1.3.101.112", "ed25519", "Ed25519"},
    {"1.3.101.113", "ed448", "Ed448"},
    {"1.2.840.10045.3.1.7", "prime256v1", "P-256"},
    {"1.3.132.0.34", "secp384r1", "P-384"},
    {"1.3.132.0.35", "secp521r1", "P-521"},
    {"1.3.132.0.33", "secp224r1", "P-224"},
    {"1.3.132.0.10", "secp256k1", "secp256k1"},
};

// Only these types are written by short name in RFC 4514 strings. Any other type, even one the
// table above knows (emailAddress, for example), is written as dotted text with its value as '#'
// and hex.
constexpr std::string_view kShortNames[][2] = {
    {"2.5.4.3", "CN"},
    {"2.5.4.7", "L"},
    {"2.5.4.8", "ST"},
    {"2.5.4.10", "O"},
    {"2.5.4.11", "OU"},
    {"2.5.4.6", "C"},
    {"2.5.4.9", "STREET"},
    {"0.9.2342.19200300.100.1.25", "DC"},
    {"0.9.2342.19200300.100.1.1", "UID"},
};

// Returns an empty span when the record span reaches past `der`. The length test is written as a
// subtraction so that a huge offset plus length cannot wrap around and pass the check.
std::span<const std::uint8_t> sub(std::span<const std::uint8_t> der, x509::Span s) {
    if (s.offset > der.size() || s.length > der.size() - s.offset)
        return {};
    return der.subspan(s.offset, s.length);
}

// RFC 4514 section 2.4, as python3-cryptography and most writers apply it.
std::string escaped(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
        case '\\':
        case '"':
        case '+':
        case ',':
        case ';':
        case '<':
        case '>':
            out.push_back('\\');
            out.push_back(c);
            break;
        // A NUL byte becomes the three characters \00, the hex-pair form, instead of a backslash
        // before the raw byte.
        case '\0':
            out += "\\00";
            break;
        default:
            out.push_back(c);
        }
    }
    // A leading '#' or space is escaped once, after the loop. A value that is one space is left to
    // the trailing rule below, so it becomes a backslash and the space, not two backslashes.
    if (!out.empty() && (out[0] == '#' || (out[0] == ' ' && out.size() > 1)))
        out.insert(out.begin(), '\\');
    if (!out.empty() && out.back() == ' ')
        out.insert(out.end() - 1, '\\');
    return out;
}

// The DER header of an element with this tag and content length.
std::vector<std::uint8_t> der_header(std::uint8_t tag, std::size_t length) {
    std::vector<std::uint8_t> h{tag};
    // Lengths below 0x80 use the short form: one length byte. Longer ones use 0x80 ORed with the
    // count of big-endian length bytes, then those bytes. Example: length 300 is 0x012C, giving
    // the tag, 0x82, 0x01, 0x2C; length 0 gives the tag and 0x00.
    if (length < 0x80) {
        h.push_back(static_cast<std::uint8_t>(length));
    } else {
        std::vector<std::uint8_t> digits;
        for (std::size_t l = length; l != 0; l >>= 8)
            digits.insert(digits.begin(), static_cast<std::uint8_t>(l & 0xFF));
        h.push_back(static_cast<std::uint8_t>(0x80 | digits.size()));
        h.insert(h.end(), digits.begin(), digits.end());
    }
    return h;
}

// Counts leading one bits across the mask bytes and returns -1 as soon as a one bit follows a zero
// bit, that is, when the mask is not a prefix. FF FF FF 00 gives 24, FF 00 FF 00 gives -1, and an
// empty mask gives 0.
int prefix_length(std::span<const std::uint8_t> mask) {
    int bits = 0;
    bool ended = false;
    for (std::uint8_t b : mask) {
        for (int i = 7; i >= 0; --i) {
            const bool set = (b >> i) & 1;
            if (set && ended)
                return -1;
            if (set)
                ++bits;
            else
                ended = true;
        }
    }
    return bits;
}

} // namespace

const OidName* find_oid(std::span<const std::uint8_t> content) {
    // The content is converted to dotted text once and compared as a string. Content that does not
    // decode yields text that matches no row, so the result is null.
    const std::string dotted = oid_dotted(content);
    for (const OidName& row : kOids)
        if (row.dotted == dotted)
            return &row;
    return nullptr;
}

std::string oid_name(std::span<const std::uint8_t> content) {
    const OidName* row = find_oid(content);
    // The fallback is oid_dotted's own text, so undecodable content comes back as its "invalid"
    // text rather than an empty string.
    return row ? std::string(row->name) : oid_dotted(content);
}

std::string oid_display(std::span<const std::uint8_t> content) {
    const OidName* row = find_oid(content);
    return row ? std::string(row->display) : oid_dotted(content);
}

std::string_view rfc4514_short_name(std::span<const std::uint8_t> type) {
    const std::string dotted = oid_dotted(type);
    for (const auto& row : kShortNames)
        if (row[0] == dotted)
            return row[1];
    // An empty view means "no short name"; rfc4514 and rfc4514_value both test for it to choose
    // dotted text and '#' hex.
    return {};
}

std::string_view string_type_name(x509::StringType type) {
    switch (type) {
    case x509::StringType::utf8:
        return "UTF8String";
    case x509::StringType::printable:
        return "PrintableString";
    case x509::StringType::ia5:
        return "IA5String";
    case x509::StringType::teletex:
        return "TeletexString";
    case x509::StringType::bmp:
        return "BMPString";
    case x509::StringType::universal:
        return "UniversalString";
    case x509::StringType::numeric:
        return "NumericString";
    case x509::StringType::visible:
        return "VisibleString";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

std::string rfc4514_value(const x509::NameAttribute& a, std::span<const std::uint8_t> der) {
    const std::span<const std::uint8_t> type = sub(der, a.type);
    // For a non-string value the span already covers the whole element, so it is hex-encoded as it
    // is.
    if (!a.is_string)
        return cat({"#", plain_hex(sub(der, a.value))}); // the whole element
    // RFC 4514 wants the whole DER element in hex for a type without a short name. The record
    // keeps only the string's content, so the header is rebuilt from the stored tag and content
    // length before encoding.
    if (rfc4514_short_name(type).empty()) {
        const std::span<const std::uint8_t> content = sub(der, a.value);
        std::vector<std::uint8_t> whole = der_header(a.tag, content.size());
        whole.insert(whole.end(), content.begin(), content.end());
        return cat({"#", plain_hex(whole)});
    }
    // Only string values of short-named types are written as text, taken from the record's decoded
    // `text` rather than the raw bytes.
    return escaped(a.text);
}

std::string rfc4514(const x509::Name& name, std::span<const std::uint8_t> der) {
    std::string out;
    const auto& attributes = name.attributes;
    // RDNs from the last to the first; inside one RDN, in order.
    std::size_t end = attributes.size();
    // `end` moves from the back. Each pass widens `begin` backwards while the attribute before it
    // has the same rdn as the group's last one, so one pass covers one RDN, and only adjacent
    // equal rdn values join. Example: C=d (rdn 0), O=b (rdn 1), OU=c (rdn 1), CN=a (rdn 2) give
    // "CN=a,O=b+OU=c,C=d". An empty Name gives an empty string.
    while (end > 0) {
        std::size_t begin = end - 1;
        while (begin > 0 && attributes[begin - 1].rdn == attributes[end - 1].rdn)
            --begin;
        if (!out.empty())
            out.push_back(',');
        for (std::size_t i = begin; i < end; ++i) {
            if (i != begin)
                out.push_back('+');
            const std::span<const std::uint8_t> type = sub(der, attributes[i].type);
            const std::string_view short_name = rfc4514_short_name(type);
            // This is the same short-name test that rfc4514_value uses, so a type written as
            // dotted text always has its value in '#' hex form.
            out += short_name.empty() ? oid_dotted(type) : std::string(short_name);
            out.push_back('=');
            out += rfc4514_value(attributes[i], der);
        }
        end = begin;
    }
    return out;
}

bool read_name_at(std::span<const std::uint8_t> der, x509::Span whole, x509::Name* out) {
    // This is the same bounds check as `sub`, but an out-of-range span is reported as false
    // instead of as empty bytes.
    if (whole.offset > der.size() || whole.length > der.size() - whole.offset)
        return false;
    der::Reader reader(der, whole.offset, whole.offset + whole.length);
    // The reader is bounded to the span. The Name counts only when read_name returns 0 and the
    // reader's finish reports no fault.
    return x509::record::read_name(reader, out) == 0 && reader.finish() == der::Fault::none;
}

std::string_view general_name_type(GeneralNameKind kind) {
    switch (kind) {
    case GeneralNameKind::other_name:
        return "other_name";
    case GeneralNameKind::rfc822:
        return "email";
    case GeneralNameKind::dns:
        return "dns";
    case GeneralNameKind::x400:
        return "x400";
    case GeneralNameKind::directory:
        return "directory";
    case GeneralNameKind::edi_party:
        return "edi_party";
    case GeneralNameKind::uri:
        return "uri";
    case GeneralNameKind::ip:
        return "ip";
    case GeneralNameKind::registered_id:
        return "registered_id";
    }
    return "";
}

std::string_view general_name_label(GeneralNameKind kind) {
    switch (kind) {
    case GeneralNameKind::other_name:
        return "othername";
    case GeneralNameKind::rfc822:
        return "email";
    case GeneralNameKind::dns:
        return "DNS";
    case GeneralNameKind::x400:
        return "X400Name";
    case GeneralNameKind::directory:
        return "DirName";
    case GeneralNameKind::edi_party:
        return "EdiPartyName";
    case GeneralNameKind::uri:
        return "URI";
    case GeneralNameKind::ip:
        return "IP Address";
    case GeneralNameKind::registered_id:
        return "Registered ID";
    }
    return "";
}

std::string general_name_value(const x509::GeneralName& name, std::span<const std::uint8_t> der) {
    const std::span<const std::uint8_t> v = sub(der, name.value);
    switch (name.kind) {
    case GeneralNameKind::rfc822:
    case GeneralNameKind::dns:
    case GeneralNameKind::uri:
        // These three kinds are copied byte for byte into the string.
        return std::string(v.begin(), v.end());
    case GeneralNameKind::ip: {
        if (v.size() == 4 || v.size() == 16)
            return ip_address_text(v);
        // A constraint: address then mask.
        const std::span<const std::uint8_t> address = v.first(v.size() / 2);
        const std::span<const std::uint8_t> mask = v.subspan(v.size() / 2);
        const int prefix = prefix_length(mask);
        return cat({ip_address_text(address), "/",
                    prefix >= 0 ? std::to_string(prefix) : ip_address_text(mask)});
    }
    case GeneralNameKind::directory: {
        x509::Name dn;
        // The span is parsed again into a fresh Name whose spans point into the same `der`, so
        // rfc4514 can resolve them. A span that does not read as one whole Name is shown as hex.
        return read_name_at(der, name.value, &dn) ? rfc4514(dn, der) : plain_hex(v);
    }
    case GeneralNameKind::registered_id:
        return oid_dotted(v);
    case GeneralNameKind::other_name: {
        // type-id OBJECT IDENTIFIER, [0] EXPLICIT value
        der::Reader in(der, name.value.offset, name.value.offset + name.value.length);
        der::Tlv type, wrapper;
        if (in.read(0x06, &type) != der::Fault::none || in.read(0xA0, &wrapper) != der::Fault::none)
            return plain_hex(v);
        // The [0] wrapper's content is the inner element with its own header, so the hex after the
        // colon includes that header. If either read fails, the whole value is shown as hex.
        return cat({oid_dotted(in.content(type)), ":", plain_hex(in.content(wrapper))});
    }
    case GeneralNameKind::x400:
    case GeneralNameKind::edi_party:
        return plain_hex(v);
    }
    // Reached only for a kind outside the enumerators, giving an empty string.
    return {};
}

std::string general_name_text(const x509::GeneralName& name, std::span<const std::uint8_t> der) {
    return cat({general_name_label(name.kind), ":", general_name_value(name, der)});
}

std::string_view key_algorithm_name(x509::KeyAlgorithm algorithm) {
    switch (algorithm) {
    case x509::KeyAlgorithm::rsa:
        return "rsa";
    case x509::KeyAlgorithm::rsa_pss:
        return "rsa_pss";
    case x509::KeyAlgorithm::ec:
        return "ec";
    case x509::KeyAlgorithm::dsa:
        return "dsa";
    case x509::KeyAlgorithm::ed25519:
        return "ed25519";
    case x509::KeyAlgorithm::ed448:
        return "ed448";
    case x509::KeyAlgorithm::unknown:
        // Unknown breaks to the shared fallback after the switch, so it and any out-of-range value
        // both give "unknown". key_algorithm_display does the same with "Unknown", while
        // curve_name gives an empty view instead.
        break;
    }
    return "unknown";
}

std::string_view key_algorithm_display(x509::KeyAlgorithm algorithm) {
    switch (algorithm) {
    case x509::KeyAlgorithm::rsa:
        return "RSA";
    case x509::KeyAlgorithm::rsa_pss:
        return "RSASSA-PSS";
    case x509::KeyAlgorithm::ec:
        return "Elliptic Curve";
    case x509::KeyAlgorithm::dsa:
        return "DSA";
    case x509::KeyAlgorithm::ed25519:
        return "Ed25519";
    case x509::KeyAlgorithm::ed448:
        return "Ed448";
    case x509::KeyAlgorithm::unknown:
        break;
    }
    return "Unknown";
}

std::string_view curve_name(x509::NamedCurve curve) {
    switch (curve) {
    case x509::NamedCurve::p256:
        return "P-256";
    case x509::NamedCurve::p384:
        return "P-384";
    case x509::NamedCurve::p521:
        return "P-521";
    case x509::NamedCurve::p224:
        return "P-224";
    case x509::NamedCurve::secp256k1:
        return "secp256k1";
    case x509::NamedCurve::unknown:
        break;
    }
    return "";
}

std::string_view signature_algorithm_name(x509::SigAlg algorithm) {
    using x509::SigAlg;
    switch (algorithm) {
    case SigAlg::rsa_pkcs1_md2:
        return "md2WithRSAEncryption";
    case SigAlg::rsa_pkcs1_md4:
        return "md4WithRSAEncryption";
    case SigAlg::rsa_pkcs1_md5:
        return "md5WithRSAEncryption";
    case SigAlg::rsa_pkcs1_sha1:
        return "sha1WithRSAEncryption";
    case SigAlg::rsa_pkcs1_sha224:
        return "sha224WithRSAEncryption";
    case SigAlg::rsa_pkcs1_sha256:
        return "sha256WithRSAEncryption";
    case SigAlg::rsa_pkcs1_sha384:
        return "sha384WithRSAEncryption";
    case SigAlg::rsa_pkcs1_sha512:
        return "sha512WithRSAEncryption";
    case SigAlg::rsa_pss_sha256:
    case SigAlg::rsa_pss_sha384:
    case SigAlg::rsa_pss_sha512:
    case SigAlg::rsa_pss_other:
        // All four RSASSA-PSS values share one name, so the hash does not appear in this text.
        return "rsassaPss";
    case SigAlg::ecdsa_sha1:
        return "ecdsa-with-SHA1";
    case SigAlg::ecdsa_sha224:
        return "ecdsa-with-SHA224";
    case SigAlg::ecdsa_sha256:
        return "ecdsa-with-SHA256";
    case SigAlg::ecdsa_sha384:
        return "ecdsa-with-SHA384";
    case SigAlg::ecdsa_sha512:
        return "ecdsa-with-SHA512";
    case SigAlg::dsa_sha1:
        return "dsaWithSHA1";
    case SigAlg::dsa_sha224:
        return "dsa-with-SHA224";
    case SigAlg::dsa_sha256:
        return "dsa-with-SHA256";
    case SigAlg::ed25519:
        return "Ed25519";
    case SigAlg::ed448:
        return "Ed448";
    case SigAlg::unknown:
        break;
    }
    return "";
}

// Reads only the outer SEQUENCE and its first element, so any parameters after the identifier are
// ignored. An empty result means either the SEQUENCE or the OBJECT IDENTIFIER failed to read.
std::span<const std::uint8_t> algorithm_oid(std::span<const std::uint8_t> identifier) {
    der::Reader outer(identifier);
    der::Tlv seq, oid;
    if (outer.read(0x30, &seq) != der::Fault::none)
        return {};
    der::Reader in = outer.inside(seq);
    if (in.read(0x06, &oid) != der::Fault::none)
        return {};
    return in.content(oid);
}

} // namespace inspect
