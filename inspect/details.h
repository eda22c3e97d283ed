#pragma once
// The inspector's view of a record: a tree of labelled values for people
// (the window's details tree, the command line's text) and a structured
// value for scripts (`show --json`). Both are built from the record alone;
// the extensions the record leaves undecoded (policy qualifiers, subject
// information access, policy mappings and constraints, SCT lists) are read
// here from the record's own bytes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "inspect/value.h"
#include "x509/read/cert_record.h"

namespace inspect {

struct DetailNode {
    std::string label;
    std::string value; // what a copy action copies; may be empty for a heading
    std::vector<DetailNode> children;
    bool malformed = false; // a part the reader kept undecoded: front ends mark it
};

// One extension, decoded: its names, flag, value as text and as data.
struct ExtensionView {
    std::string oid;     // dotted
    std::string name;    // "basicConstraints", or the dotted OID when unknown
    std::string display; // "Basic Constraints", or the dotted OID
    bool critical = false;
    bool known = false; // the value below is decoded
    std::string error;  // why the value does not decode (a readable record); else empty
    std::string der;    // a malformed value's bytes as plain hex
    std::string text;   // one line: "CA:TRUE, pathlen:0"
    std::vector<DetailNode> children;
    Value data; // decoded value (null when unknown)
};

// Every extension in order; `der` is the bytes the record's spans point into.
std::vector<ExtensionView> extension_views(const x509::Extensions& extensions,
                                           std::span<const std::uint8_t> der);

// The trees. `now` (seconds since 1970, UTC) decides "expires in N days".
std::vector<DetailNode> certificate_details(const x509::Certificate& cert, std::int64_t now);
std::vector<DetailNode> request_details(const x509::Request& request);

// The structured values. A certificate's has no signature verdict (that
// needs an issuer, which the front end finds); a request's has its own.
Value certificate_value(const x509::Certificate& cert, std::int64_t now);
Value request_value(const x509::Request& request);

// The request's own signature: true when valid, with the verdict's text.
bool request_signature_valid(const x509::Request& request, std::string* verdict);

// The tree as indented "label: value" lines, two spaces per level, control
// characters shown as '?'.
std::string details_text(const std::vector<DetailNode>& nodes, int depth = 0);

// One line per defect, as shown: the key, then each extension whose value
// does not decode (those the record keeps as malformed, a second one with
// the same OID, and the few values this room reads itself), in order:
// "subjectAltName (malformed: dNSName is not IA5String)".
std::vector<std::string> certificate_defect_lines(const x509::Certificate& cert);
std::vector<std::string> request_defect_lines(const x509::Request& request);

// A short line that tells one certificate of a bundle from the others:
// "CN=www.example.org (issued by CN=Example CA)".
std::string certificate_caption(const x509::Certificate& cert);

} // namespace inspect
