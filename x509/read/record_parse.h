#pragma once
// The pieces the certificate and request readers share: names, strings,
// times, keys and extensions, each read strictly from a der::Reader over the
// record's own bytes. Every function returns 0 or a reader code.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "der/der_reader.h"
#include "x509/read/cert_record.h"

namespace x509::record {

// The code of a DER fault outside an extension's value.
std::int32_t fault_code(der::Fault fault);

inline Span whole_span(const der::Tlv& t) {
    return {t.start, t.size()};
}
inline Span content_span(const der::Tlv& t) {
    return {t.content, t.length};
}

// A value of one of the string types as UTF-8; false when the bytes are not
// valid for the type (a UTF8String that is not UTF-8, an odd BMPString ...).
bool is_string_tag(std::uint8_t tag, StringType* type);
bool string_text(StringType type, std::span<const std::uint8_t> bytes, std::string* text);

// UTCTime or GeneralizedTime content as seconds since 1970 (UTC).
bool time_seconds(std::uint8_t tag, std::span<const std::uint8_t> content, std::int64_t* out);

// A Name element (SEQUENCE OF RelativeDistinguishedName).
std::int32_t read_name(der::Reader& reader, Name* out);

// The Validity SEQUENCE.
std::int32_t read_validity(der::Reader& reader, std::int64_t* not_before, std::int64_t* not_after);

// A SubjectPublicKeyInfo element. Read as readable, a key whose structure
// parses but whose value does not decode is 0 with out->error set.
std::int32_t read_public_key(der::Reader& reader, PublicKey* out,
                             Reading reading = Reading::strict);

// An AlgorithmIdentifier of a signature, through the one table.
std::int32_t read_signature_algorithm(der::Reader& reader, SigAlg* id, Span* whole);

// The signatureValue BIT STRING: octets only.
std::int32_t read_signature_value(der::Reader& reader, Span* out);

// The content of an Extensions SEQUENCE: each extension with its decoded
// value for the known ones. Read as readable, a value that does not decode
// and a second extension with the same OID are kept, marked, and are not
// faults.
std::int32_t read_extensions(der::Reader list, Extensions* out, Reading reading);

} // namespace x509::record
