#pragma once
// The texts both front ends show for a path: a name on one line, a
// fingerprint, a time, the alternative names of a certificate.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "x509/read/cert_record.h"

namespace pathval {

// A distinguished name in certificate order, "C=DE, O=Example, CN=Example
// CA": short names for the usual attribute types, the dotted OID for
// others, the attributes of a multi-valued RDN joined by " + ". Control
// characters of a crafted value are shown as '?'. "(empty)" for an empty name.
std::string name_text(const x509::Certificate& cert, const x509::Name& name);

// The dotted form of OBJECT IDENTIFIER content bytes ("2.5.29.19"); "?" when
// the bytes are not a well-formed OID.
std::string oid_text(std::span<const std::uint8_t> content);

// The SHA-256 fingerprint of the certificate's bytes as upper-case hex pairs
// separated by colons, as browsers show it; "?" for no bytes. Every front
// end and room shows fingerprints through these.
std::string fingerprint_text(const x509::Certificate& cert);
std::string fingerprint_text(std::span<const std::uint8_t> der);
// The same with SHA-1, which older tools still show.
std::string sha1_fingerprint_text(std::span<const std::uint8_t> der);

// Seconds since 1970 in UTC as "2027-01-01T00:00:00Z".
std::string time_text(std::int64_t seconds);

// Reads an RFC 3339 time ("2027-01-01T00:00:00Z", or with a fractional
// second, which is dropped, or an offset "+02:00"; 't', 'z' and a space
// instead of 'T' are accepted) into seconds since 1970. False for anything
// else, including dates that do not exist and years outside 0001..9999.
bool parse_time(std::string_view text, std::int64_t* seconds);

// "[DNS:www.example.com, IP:192.0.2.1, email:a@example.com]": the
// subjectAltName entries a host name is matched against, with the e-mail
// and URI ones; "[]" when there are none.
std::string alt_names_text(const x509::Certificate& cert);

// One GeneralName as "DNS:...", "IP:...", "email:...", "URI:...",
// "DirName:..." or "othername" (and the like) for the rest.
std::string general_name_text(const x509::Certificate& cert, const x509::GeneralName& name);

} // namespace pathval
