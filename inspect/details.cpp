// The certificate and request trees and values.

#include "inspect/details.h"

#include "inspect/format.h"
#include "inspect/names.h"
#include "inspect/text.h"
#include "pathval/describe.h"
#include "x509/read/result_codes.h"
#include "x509/read/verify_signature.h"

namespace inspect {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Returns the part of `der` that span `s` names, or an empty span when any of it lies past the
// end. The check never adds offset and length, so huge values cannot wrap around. For example,
// with 10 bytes, offset 8 and length 5, 5 is more than the 2 bytes left, so the result is empty.
Bytes sub(Bytes der, x509::Span s) {
    if (s.offset > der.size() || s.length > der.size() - s.offset)
        return {};
    return der.subspan(s.offset, s.length);
}

// An OID missing from the table is shown in dotted form. A known one shows its table name,
// followed by the RFC 4514 short name in parentheses when there is one, as in "name (CN)".
std::string attribute_label(const x509::NameAttribute& a, Bytes der) {
    const Bytes type = sub(der, a.type);
    const std::string_view short_name = rfc4514_short_name(type);
    const OidName* row = find_oid(type);
    if (row == nullptr)
        return oid_dotted(type);
    return short_name.empty() ? std::string(row->name) : cat({row->name, " (", short_name, ")"});
}

// String attributes show their decoded text. Any other value goes through rfc4514_value, which
// reads it from `der`.
std::string attribute_text(const x509::NameAttribute& a, Bytes der) {
    return a.is_string ? a.text : rfc4514_value(a, der);
}

// The node's value is the whole name in RFC 4514 form. Below it, each attribute becomes one child,
// in the record's order.
DetailNode name_node(const char* label, const x509::Name& name, Bytes der) {
    DetailNode node{label, rfc4514(name, der), {}};
    for (const x509::NameAttribute& a : name.attributes)
        node.children.push_back({attribute_label(a, der), attribute_text(a, der), {}});
    return node;
}

// Every attribute gets the same set of keys. "string_type" is null for a value that is not a
// string, and "rdn" keeps the attribute's RDN number from the record, so attributes that share one
// RDN can be told apart.
Value name_value(const x509::Name& name, Bytes der) {
    Value v = Value::object();
    v.add("rfc4514", Value::string(rfc4514(name, der)));
    Value attributes = Value::list();
    for (const x509::NameAttribute& a : name.attributes) {
        const Bytes type = sub(der, a.type);
        Value one = Value::object();
        one.add("oid", Value::string(oid_dotted(type)));
        one.add("name", Value::string(oid_name(type)));
        one.add("value", Value::string(attribute_text(a, der)));
        one.add("string_type", a.is_string
                                   ? Value::string(std::string(string_type_name(a.string_type)))
                                   : Value());
        one.add("rdn", Value::integer(a.rdn));
        attributes.push(std::move(one));
    }
    v.add("attributes", std::move(attributes));
    return v;
}

// Shared wording for anything that fails to decode, used by key nodes, extension labels and defect
// lines alike.
std::string malformed_text(std::string_view reason) {
    return cat({"(malformed: ", reason, ")"});
}

// The modulus and exponent, the curve and point, or the key bytes.
DetailNode key_node(const x509::PublicKey& key, Bytes der) {
    const std::string algorithm(key_algorithm_display(key.algorithm));
    DetailNode node{"Subject Public Key", algorithm, {}};
    // A key that does not decode takes this branch and returns early. Size, modulus and point are
    // never shown for it, only the algorithm OID, the curve when one was read, and the raw key
    // bytes. Its value names the dotted OID for an unknown algorithm, else the display name,
    // followed by the reason.
    if (key.error != 0) {
        // What was read of a key that does not decode, and its bytes.
        node.value =
            cat({key.algorithm == x509::KeyAlgorithm::unknown ? oid_dotted(sub(der, key.oid))
                                                              : algorithm,
                 " ", malformed_text(key.reason)});
        node.malformed = true;
        node.children.push_back({"Algorithm OID", oid_dotted(sub(der, key.oid)), {}});
        // The curve child appears only when the record captured a curve OID. A curve the table
        // knows shows its name, and any other shows the dotted OID.
        if (!key.curve_oid.empty()) {
            const std::string_view curve = curve_name(key.curve);
            node.children.push_back(
                {"Curve",
                 curve.empty() ? oid_dotted(sub(der, key.curve_oid)) : std::string(curve),
                 {}});
        }
        node.children.push_back({"Public Key", colon_hex(sub(der, key.key)), {}});
        return node;
    }
    // With bits of 2048, for example, the value becomes the display name followed by " 2048 bits".
    if (key.bits != 0)
        node.value += cat({" ", std::to_string(key.bits), " bits"});
    // For an unknown algorithm the dotted OID replaces the whole value, which also drops any bits
    // suffix added just above.
    if (key.algorithm == x509::KeyAlgorithm::unknown)
        node.value = oid_dotted(sub(der, key.oid));
    node.children.push_back({"Algorithm", algorithm, {}});
    node.children.push_back({"Algorithm OID", oid_dotted(sub(der, key.oid)), {}});
    if (key.bits != 0)
        node.children.push_back({"Key Size", cat({std::to_string(key.bits), " bits"}), {}});
    // A present modulus is what marks an RSA-style key here. The modulus is shown as colon hex and
    // the exponent in decimal, so no raw "Public Key" child is added for it.
    if (!key.modulus.empty()) {
        node.children.push_back({"Modulus", colon_hex(sub(der, key.modulus)), {}});
        node.children.push_back({"Exponent", magnitude_decimal(sub(der, key.exponent)), {}});
    }
    // An EC key shows its curve and point. Any other key without a modulus, such as an Edwards
    // key, shows its raw key bytes instead.
    if (key.algorithm == x509::KeyAlgorithm::ec) {
        const std::string_view curve = curve_name(key.curve);
        node.children.push_back(
            {"Curve",
             curve.empty() ? oid_dotted(sub(der, key.curve_oid)) : std::string(curve),
             {}});
        node.children.push_back({"Point", colon_hex(sub(der, key.point)), {}});
    } else if (key.modulus.empty()) {
        node.children.push_back({"Public Key", colon_hex(sub(der, key.key)), {}});
    }
    return node;
}

// Every key is always emitted, with null where it does not apply, so a script sees the same shape
// for every algorithm.
Value key_value(const x509::PublicKey& key, Bytes der) {
    Value v = Value::object();
    v.add("algorithm", Value::string(std::string(key_algorithm_name(key.algorithm))));
    v.add("oid", Value::string(oid_dotted(sub(der, key.oid))));
    v.add("bits", key.bits != 0 ? Value::integer(key.bits) : Value());
    const std::string_view curve = curve_name(key.curve);
    v.add("curve", key.algorithm == x509::KeyAlgorithm::ec
                       ? Value::string(curve.empty() ? oid_dotted(sub(der, key.curve_oid))
                                                     : std::string(curve))
                       : Value());
    const bool rsa = !key.modulus.empty();
    v.add("modulus", rsa ? Value::string(plain_hex(sub(der, key.modulus))) : Value());
    std::int64_t e = 0;
    const Bytes exponent = sub(der, key.exponent);
    // An exponent that fits a 64-bit signed integer is emitted as a number, as with 65537. A
    // non-RSA key gets null.
    if (!rsa)
        v.add("exponent", Value());
    else if (magnitude_small(exponent, &e))
        v.add("exponent", Value::integer(e));
    else // beyond 63 bits: its decimal digits
        v.add("exponent", Value::string(magnitude_decimal(exponent)));
    // EC and Edwards keys all carry a point. Only an EC key that decoded has a separate point
    // span; Edwards keys and malformed EC keys use the raw key bytes as the point.
    const bool has_point = key.algorithm == x509::KeyAlgorithm::ec ||
                           key.algorithm == x509::KeyAlgorithm::ed25519 ||
                           key.algorithm == x509::KeyAlgorithm::ed448;
    const bool decoded_point = key.algorithm == x509::KeyAlgorithm::ec && key.error == 0;
    v.add("point", has_point
                       ? Value::string(plain_hex(sub(der, decoded_point ? key.point : key.key)))
                       : Value());
    // A malformed key adds the reason and its raw bytes as plain hex, alongside whatever fields
    // were still read.
    if (key.error != 0) {
        v.add("error", Value::string(key.reason));
        v.add("der", Value::string(plain_hex(sub(der, key.key))));
    }
    return v;
}

// The display text comes from the signature-algorithm details table and is looked up even for
// `unknown`.
std::string algorithm_text(x509::SigAlg id) {
    const x509::SigAlgDetails& row = x509::sig_alg_details(id);
    return std::string(row.display);
}

// The node's value is the algorithm's name, or the dotted OID when the name is empty. The
// "Display" child is added only for a recognised id.
DetailNode algorithm_node(const char* label, x509::SigAlg id, Bytes identifier) {
    const std::string dotted = oid_dotted(algorithm_oid(identifier));
    const std::string_view name = signature_algorithm_name(id);
    DetailNode node{label, name.empty() ? dotted : std::string(name), {}};
    if (id != x509::SigAlg::unknown)
        node.children.push_back({"Display", algorithm_text(id), {}});
    node.children.push_back({"OID", dotted, {}});
    return node;
}

// "name" is null when there is no name, while "display" is always filled from the details table.
Value algorithm_value(x509::SigAlg id, Bytes identifier) {
    Value v = Value::object();
    const std::string_view name = signature_algorithm_name(id);
    v.add("name", name.empty() ? Value() : Value::string(std::string(name)));
    v.add("oid", Value::string(oid_dotted(algorithm_oid(identifier))));
    v.add("display", Value::string(algorithm_text(id)));
    return v;
}

// The node's value is the number of extensions as a decimal string, for example "3".
DetailNode extensions_node(const char* label, const x509::Extensions& exts, Bytes der) {
    const std::vector<ExtensionView> views = extension_views(exts, der);
    DetailNode node{label, std::to_string(views.size()), {}};
    for (const ExtensionView& v : views) {
        // A critical extension has " (critical)" appended to its label, for example "Basic
        // Constraints (critical)".
        DetailNode child{cat({v.display, v.critical ? " (critical)" : ""}), v.text, v.children};
        if (!v.error.empty()) {
            // Named as the value's own type is named, since that is what failed.
            child.label =
                cat({v.name, v.critical ? " (critical)" : "", " ", malformed_text(v.error)});
            child.malformed = true;
        }
        // An extension whose value is not decoded also carries its OID as a child.
        if (!v.known)
            child.children.push_back({"OID", v.oid, {}});
        node.children.push_back(std::move(child));
    }
    return node;
}

// Each entry carries either "value", the decoded data, or "error" with the malformed bytes as
// "der". The views are temporaries, so the loop takes each one by non-const reference and moves
// its data out rather than copying it.
Value extensions_value(const x509::Extensions& exts, Bytes der) {
    Value list = Value::list();
    for (ExtensionView& v : extension_views(exts, der)) {
        Value one = Value::object();
        one.add("oid", Value::string(v.oid));
        one.add("name", Value::string(v.name));
        one.add("critical", Value::boolean(v.critical));
        if (v.error.empty()) {
            one.add("value", std::move(v.data));
        } else {
            one.add("error", Value::string(v.error));
            one.add("der", Value::string(v.der));
        }
        list.push(std::move(one));
    }
    return list;
}

// One string per defect line, in the given order.
Value defects_value(const std::vector<std::string>& lines) {
    Value list = Value::list();
    for (const std::string& line : lines)
        list.push(Value::string(line));
    return list;
}

// A malformed subjectAltName has no names to list: null, as for none, and
// the defect says why; an empty list would claim it names nothing.
bool readable_alt_names(const x509::Extensions& exts) {
    // All three must hold for the list to be emitted. If the flag is unset, the extension is not
    // found, or it is malformed, the caller emits null instead.
    const x509::Extension* san = exts.find(x509::ExtensionId::subject_alt_name);
    return exts.has_subject_alt_name && san != nullptr && !san->malformed();
}

// One object per GeneralName, in the record's order. Each holds the name's type and its value as
// text.
Value alt_names_value(const x509::Extensions& exts, Bytes der) {
    Value list = Value::list();
    for (const x509::GeneralName& n : exts.subject_alt_name) {
        Value one = Value::object();
        one.add("type", Value::string(std::string(general_name_type(n.kind))));
        one.add("value", Value::string(general_name_value(n, der)));
        list.push(std::move(one));
    }
    return list;
}

// The record's defects, and the values this room reads itself that do not
// decode, in the order they are shown.
std::vector<std::string> defect_lines(const x509::PublicKey& key, const x509::Extensions& exts,
                                      Bytes der) {
    // The key's defect comes first, then each extension that failed to decode, in extension order.
    // The header documents this same order.
    std::vector<std::string> lines;
    if (key.error != 0)
        lines.push_back(cat({"public key ", malformed_text(key.reason)}));
    for (const ExtensionView& v : extension_views(exts, der))
        if (!v.error.empty())
            lines.push_back(cat({v.name, " ", malformed_text(v.error)}));
    return lines;
}

// A linear search of the reader's result table. A code that is not listed reads as "unknown
// error".
std::string_view reader_text(std::int32_t code) {
    for (const ResultText& row : kReaderResultTexts)
        if (row.code == code)
            return row.text;
    return "unknown error";
}

} // namespace

// Builds the nodes in display order, from the version down to the signature. The serial's value is
// colon hex, with decimal and hex children below it.
std::vector<DetailNode> certificate_details(const x509::Certificate& cert, std::int64_t now) {
    const Bytes der = cert.der;
    std::vector<DetailNode> nodes;
    nodes.push_back({"Version", std::to_string(cert.version), {}});
    const Bytes serial = sub(der, cert.serial);
    nodes.push_back({"Serial Number",
                     colon_hex(serial),
                     {{"Decimal", integer_decimal(serial), {}}, {"Hex", colon_hex(serial), {}}}});
    nodes.push_back(algorithm_node("Signature Algorithm", cert.signature_algorithm,
                                   sub(der, cert.signature_algorithm_der)));
    nodes.push_back(name_node("Issuer", cert.issuer, der));
    // `now` is used only here, through expiry_text. The "Status" child repeats the same text under
    // the dates.
    DetailNode validity{"Validity", expiry_text(cert.not_before, cert.not_after, now), {}};
    validity.children = {
        {"Not Before (local)", time_local_text(cert.not_before), {}},
        {"Not Before (UTC)", time_utc_text(cert.not_before), {}},
        {"Not After (local)", time_local_text(cert.not_after), {}},
        {"Not After (UTC)", time_utc_text(cert.not_after), {}},
        {"Status", validity.value, {}},
        {"Period", cat({std::to_string(whole_days(cert.not_before, cert.not_after)), " days"}), {}},
    };
    nodes.push_back(std::move(validity));
    nodes.push_back(name_node("Subject", cert.subject, der));
    nodes.push_back(key_node(cert.key, der));
    // The unique IDs and the extensions node are added only when the record has them. An extension
    // list that is present but empty therefore shows no node.
    if (!cert.issuer_unique_id.empty())
        nodes.push_back({"Issuer Unique ID", colon_hex(sub(der, cert.issuer_unique_id)), {}});
    if (!cert.subject_unique_id.empty())
        nodes.push_back({"Subject Unique ID", colon_hex(sub(der, cert.subject_unique_id)), {}});
    if (!cert.extensions.all.empty())
        nodes.push_back(extensions_node("Extensions", cert.extensions, der));
    // Both fingerprints are computed over the certificate's full DER bytes.
    nodes.push_back({"Fingerprints",
                     {},
                     {{"SHA-256", pathval::fingerprint_text(der), {}},
                      {"SHA-1", pathval::sha1_fingerprint_text(der), {}}}});
    nodes.push_back({"Signature", colon_hex(sub(der, cert.signature)), {}});
    return nodes;
}

// Code 0 gives "Valid". An unsupported algorithm or key replaces "Invalid: ..." with "Not checked:
// ...". The function returns false both for a bad signature and for one it did not check; only the
// verdict text tells the two apart.
bool request_signature_valid(const x509::Request& request, std::string* verdict) {
    const std::int32_t rc = x509::verify_request_signature(request);
    *verdict = rc == 0 ? std::string("Valid") : cat({"Invalid: ", reader_text(rc)});
    if (rc == kVerifyAlgorithmNotSupported || rc == kVerifyKeyNotSupported)
        *verdict = cat({"Not checked: ", reader_text(rc)});
    return rc == 0;
}

// Unlike a certificate, a request has no validity period, so no `now` is needed. Its tree ends
// with its own signature verdict.
std::vector<DetailNode> request_details(const x509::Request& request) {
    const Bytes der = request.der;
    std::vector<DetailNode> nodes;
    nodes.push_back({"Request Version", std::to_string(request.version), {}});
    nodes.push_back(name_node("Subject", request.subject, der));
    nodes.push_back(key_node(request.key, der));
    // The "Requested Extensions" node appears only when the request carries an extension request
    // attribute, even if that request holds no extensions.
    if (request.has_extension_request)
        nodes.push_back(extensions_node("Requested Extensions", request.extensions, der));
    nodes.push_back(algorithm_node("Signature Algorithm", request.signature_algorithm,
                                   sub(der, request.signature_algorithm_der)));
    std::string verdict;
    // Only the text is shown in the tree, so the boolean result is not used here.
    request_signature_valid(request, &verdict);
    nodes.push_back({"Request Signature", verdict, {}});
    nodes.push_back({"Fingerprints",
                     {},
                     {{"SHA-256", pathval::fingerprint_text(der), {}},
                      {"SHA-1", pathval::sha1_fingerprint_text(der), {}}}});
    return nodes;
}

Value certificate_value(const x509::Certificate& cert, std::int64_t now) {
    const Bytes der = cert.der;
    Value v = Value::object();
    v.add("kind", Value::string("certificate"));
    v.add("version", Value::integer(cert.version));
    Value serial = Value::object();
    serial.add("decimal", Value::string(integer_decimal(sub(der, cert.serial))));
    serial.add("hex", Value::string(plain_hex(sub(der, cert.serial))));
    v.add("serial", std::move(serial));
    v.add("signature_algorithm",
          algorithm_value(cert.signature_algorithm, sub(der, cert.signature_algorithm_der)));
    v.add("issuer", name_value(cert.issuer, der));
    Value validity = Value::object();
    validity.add("not_before", Value::string(time_rfc3339(cert.not_before)));
    validity.add("not_after", Value::string(time_rfc3339(cert.not_after)));
    validity.add("days", Value::integer(whole_days(cert.not_before, cert.not_after)));
    // Both bounds count as valid. With not_before 100 and not_after 200, a `now` of 200 gives
    // "valid" and 201 gives "expired".
    const char* state = now < cert.not_before  ? "not_yet_valid"
                        : now > cert.not_after ? "expired"
                                               : "valid";
    validity.add("state", Value::string(state));
    validity.add("days_left", Value::integer(whole_days(now, cert.not_after)));
    v.add("validity", std::move(validity));
    v.add("subject", name_value(cert.subject, der));
    v.add("key", key_value(cert.key, der));
    // Null when there is no subjectAltName, and also when it is malformed; the defect list then
    // says why.
    v.add("subject_alt_name",
          readable_alt_names(cert.extensions) ? alt_names_value(cert.extensions, der) : Value());
    v.add("extensions", extensions_value(cert.extensions, der));
    v.add("defects", defects_value(certificate_defect_lines(cert)));
    Value fingerprints = Value::object();
    fingerprints.add("sha256", Value::string(pathval::fingerprint_text(der)));
    fingerprints.add("sha1", Value::string(pathval::sha1_fingerprint_text(der)));
    v.add("fingerprints", std::move(fingerprints));
    return v;
}

// The same layout as a certificate, with no serial, issuer or validity. It adds a "signature"
// object holding the self-check's result and text.
Value request_value(const x509::Request& request) {
    const Bytes der = request.der;
    Value v = Value::object();
    v.add("kind", Value::string("request"));
    v.add("version", Value::integer(request.version));
    v.add("subject", name_value(request.subject, der));
    v.add("key", key_value(request.key, der));
    v.add("subject_alt_name", readable_alt_names(request.extensions)
                                  ? alt_names_value(request.extensions, der)
                                  : Value());
    v.add("extensions", extensions_value(request.extensions, der));
    v.add("defects", defects_value(request_defect_lines(request)));
    v.add("signature_algorithm",
          algorithm_value(request.signature_algorithm, sub(der, request.signature_algorithm_der)));
    std::string verdict;
    // The boolean and the text come from one verification call, so they always agree.
    const bool valid = request_signature_valid(request, &verdict);
    Value signature = Value::object();
    signature.add("valid", Value::boolean(valid));
    signature.add("verdict", Value::string(verdict));
    v.add("signature", std::move(signature));
    Value fingerprints = Value::object();
    fingerprints.add("sha256", Value::string(pathval::fingerprint_text(der)));
    fingerprints.add("sha1", Value::string(pathval::sha1_fingerprint_text(der)));
    v.add("fingerprints", std::move(fingerprints));
    return v;
}

// Works depth first. Each node is written at two spaces per level, followed by its children one
// level deeper. A node at depth 1 labelled "Decimal" with value "16" prints as "  Decimal: 16". A
// node with an empty value prints just its label and colon.
std::string details_text(const std::vector<DetailNode>& nodes, int depth) {
    std::string out;
    for (const DetailNode& node : nodes) {
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        std::string line = node.label + ":";
        if (!node.value.empty())
            line += cat({" ", node.value});
        // Replaces bytes below 0x20 and DEL in both label and value, so an embedded newline cannot
        // fake a line. The unsigned cast leaves bytes 0x80 and above, such as UTF-8, untouched.
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                c = '?';
        out += line + "\n";
        out += details_text(node.children, depth + 1);
    }
    return out;
}

// The same defect lines as certificate_value's "defects" entry.
std::vector<std::string> certificate_defect_lines(const x509::Certificate& cert) {
    return defect_lines(cert.key, cert.extensions, cert.der);
}

// The same defect lines as request_value's "defects" entry.
std::vector<std::string> request_defect_lines(const x509::Request& request) {
    return defect_lines(request.key, request.extensions, request.der);
}

// Starts from the full RFC 4514 subject. If the subject has CN attributes, the text of the last
// one replaces it, since the loop does not stop at the first match. The issuer is treated the same
// way.
std::string certificate_caption(const x509::Certificate& cert) {
    const Bytes der = cert.der;
    std::string subject = rfc4514(cert.subject, der);
    for (const x509::NameAttribute& a : cert.subject.attributes)
        if (rfc4514_short_name(sub(der, a.type)) == "CN")
            subject = a.text;
    std::string issuer = rfc4514(cert.issuer, der);
    for (const x509::NameAttribute& a : cert.issuer.attributes)
        if (rfc4514_short_name(sub(der, a.type)) == "CN")
            issuer = a.text;
    // Only an empty subject is replaced. An empty issuer stays empty inside "(issued by )".
    if (subject.empty())
        subject = "(no subject)";
    return cat({subject, " (issued by ", issuer, ")"});
}

} // namespace inspect
