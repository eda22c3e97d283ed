#pragma once
// Names for what the record holds as numbers: object identifiers, name
// attributes, general names, key algorithms and curves; Names as RFC 4514
// strings.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "x509/read/cert_record.h"

namespace inspect {

struct OidName {
    std::string_view dotted;
    std::string_view name;    // the standard's identifier: "serverAuth", "commonName"
    std::string_view display; // for people: "TLS Web Server Authentication"
};

// The row of an identifier, or null when none is known.
const OidName* find_oid(std::span<const std::uint8_t> content);
// Its name, or the dotted text when none is known.
std::string oid_name(std::span<const std::uint8_t> content);
// Its display text, or the dotted text when none is known.
std::string oid_display(std::span<const std::uint8_t> content);

// RFC 4514's short name of an attribute type (CN, L, ST, O, OU, C, STREET,
// DC, UID), else empty.
std::string_view rfc4514_short_name(std::span<const std::uint8_t> type);

// "UTF8String", "PrintableString", ... for an attribute's string type.
std::string_view string_type_name(x509::StringType type);

// A Name as RFC 4514 writes it: the last RDN first, the attributes of one
// RDN joined by '+', types by short name or dotted (the value then '#' and
// the hex of its DER), special characters escaped. `der` holds the Name's
// spans.
std::string rfc4514(const x509::Name& name, std::span<const std::uint8_t> der);

// A value of one attribute as the string above writes it.
std::string rfc4514_value(const x509::NameAttribute& attribute, std::span<const std::uint8_t> der);

// Reads a whole Name TLV (a directoryName's span) into a record Name whose
// spans point into `der`; false when it is not one.
bool read_name_at(std::span<const std::uint8_t> der, x509::Span whole, x509::Name* out);

// A general name's kind for scripts ("dns", "ip", "email", "uri",
// "directory", "registered_id", "other_name", "x400", "edi_party") and for
// people ("DNS", "IP Address", "email", "URI", "DirName", "Registered ID",
// "othername", "X400Name", "EdiPartyName").
std::string_view general_name_type(x509::GeneralNameKind kind);
std::string_view general_name_label(x509::GeneralNameKind kind);

// A general name's value as text: the name itself for dns/email/uri, the
// address for ip (a constraint's address and mask as "192.0.2.0/24", or
// "address/mask" when the mask is not a prefix), RFC 4514 for directory,
// dotted for registered_id, "<type-id>:<hex of the value>" for other_name,
// hex for the rest.
std::string general_name_value(const x509::GeneralName& name, std::span<const std::uint8_t> der);
// "DNS:example.org", "IP Address:192.0.2.1", ...
std::string general_name_text(const x509::GeneralName& name, std::span<const std::uint8_t> der);

// Key algorithms and curves: for scripts ("rsa", "P-256") and people.
std::string_view key_algorithm_name(x509::KeyAlgorithm algorithm);
std::string_view key_algorithm_display(x509::KeyAlgorithm algorithm);
std::string_view curve_name(x509::NamedCurve curve);

// A signature algorithm's standard name ("sha256WithRSAEncryption",
// "rsassaPss", "ecdsa-with-SHA256"), empty for an unknown one.
std::string_view signature_algorithm_name(x509::SigAlg algorithm);

// The OBJECT IDENTIFIER content of a whole AlgorithmIdentifier, empty when
// it has none.
std::span<const std::uint8_t> algorithm_oid(std::span<const std::uint8_t> identifier);

} // namespace inspect
