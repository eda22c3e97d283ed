/*
 * Renders a parsed certificate or request as JSON in the shape the Python oracle script prints,
 * runs that script, and compares the two trees. The record's fields are x509::Span offsets into
 * its own DER. View turns them into bytes, which the helpers write as lowercase hex, dotted OID
 * text or plain text. python_records gives the oracle's side and record_json gives ours.
 * record_mismatches walks the oracle's tree and reports each differing leaf by a slash-separated
 * path. Keys only our side has, and values the oracle leaves null, are not compared.
 */
#include "record_oracle.h"

#include <algorithm>
#include <tuple>

#include "der/der_reader.h"
#include "der/oids.h"
#include "openssl_kit.h"

using nlohmann::json;

namespace {

using Bytes = std::span<const std::uint8_t>;

// Each byte becomes two lowercase digits, high nibble first: {0x0a, 0xff} gives "0aff", and no
// bytes give an empty string.
std::string hex(Bytes bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Resolves a Span to the bytes it covers in all, the DER the record was read from. Spans only make
// sense against that same buffer.
struct View {
    Bytes all;
    Bytes operator()(x509::Span s) const { return all.subspan(s.offset, s.length); }
};

// Each attribute becomes [rdn, type OID, tag, text], with null text where the reader did not take
// the value as a string. The whole name's DER is kept as hex beside it.
json name_json(const View& v, const x509::Name& name) {
    json attrs = json::array();
    for (const x509::NameAttribute& a : name.attributes)
        attrs.push_back(
            {a.rdn, oid_text(v(a.type)), a.tag, a.is_string ? json(a.text) : json(nullptr)});
    return {{"der", hex(v(name.der))}, {"attrs", attrs}};
}

// Each name is a two-element array [kind, value]. Text kinds copy the bytes as they are, ip and
// directory values are hex, and a registered ID is dotted OID text.
json general_name_json(const View& v, const x509::GeneralName& g) {
    const Bytes value = v(g.value);
    const std::string text(value.begin(), value.end());
    switch (g.kind) {
    case x509::GeneralNameKind::dns:
        return {"dns", text};
    case x509::GeneralNameKind::rfc822:
        return {"rfc822", text};
    case x509::GeneralNameKind::uri:
        return {"uri", text};
    case x509::GeneralNameKind::ip:
        return {"ip", hex(value)};
    case x509::GeneralNameKind::directory:
        return {"directory", hex(value)};
    case x509::GeneralNameKind::registered_id:
        return {"registered_id", oid_text(value)};
    case x509::GeneralNameKind::other_name: {
        // type-id, then [0] EXPLICIT value
        der::Reader r(v.all, g.value.offset, g.value.offset + g.value.length);
        der::Tlv type, wrapper;
        if (r.read(&type) != der::Fault::none || r.read(&wrapper) != der::Fault::none)
            return {"other_name", "unreadable"};
        return {"other_name", oid_text(r.content(type)) + ":" + hex(r.content(wrapper))};
    }
    default:
        return {"unknown", nullptr};
    }
}

json names_json(const View& v, const std::vector<x509::GeneralName>& names) {
    json out = json::array();
    for (const x509::GeneralName& g : names)
        out.push_back(general_name_json(v, g));
    return out;
}

// An empty list becomes null rather than an empty array.
json optional_names(const View& v, const std::vector<x509::GeneralName>& names) {
    return names.empty() ? json(nullptr) : names_json(v, names);
}

json key_json(const View& v, const x509::PublicKey& key) {
    switch (key.algorithm) {
    case x509::KeyAlgorithm::rsa:
    case x509::KeyAlgorithm::rsa_pss: // the oracle reads an RSASSA-PSS key as an RSA one
        return {{"type", "rsa"},
                {"bits", key.bits},
                {"n", hex(v(key.modulus))},
                {"e", hex(v(key.exponent))}};
    case x509::KeyAlgorithm::ec: {
        // The table is indexed by the value of x509::NamedCurve, so its order has to follow that
        // enum. A curve the reader leaves unknown is written as its dotted OID.
        static const char* const curves[] = {"unknown",   "secp256r1", "secp384r1",
                                             "secp521r1", "secp224r1", "secp256k1"};
        const auto index = static_cast<std::size_t>(key.curve);
        const std::string curve = key.curve == x509::NamedCurve::unknown
                                      ? oid_text(v(key.curve_oid))
                                      : std::string(curves[index]);
        return {{"type", "ec"}, {"curve", curve}, {"point", hex(v(key.point))}};
    }
    // For these key types only the type is compared.
    case x509::KeyAlgorithm::ed25519:
        return {{"type", "ed25519"}};
    case x509::KeyAlgorithm::ed448:
        return {{"type", "ed448"}};
    case x509::KeyAlgorithm::dsa:
        return {{"type", "dsa"}};
    default:
        return {{"type", "unknown"}};
    }
}

// The decoded value comes from the single field of e for the extension's id, not from ext. So two
// entries with the same id render the same value, and ids without a case give null.
json extension_value(const View& v, const x509::Extensions& e, const x509::Extension& ext) {
    switch (ext.id) {
    case x509::ExtensionId::basic_constraints:
        return {{"ca", e.basic_constraints.ca},
                {"path_len", e.basic_constraints.path_len ? json(*e.basic_constraints.path_len)
                                                          : json(nullptr)}};
    case x509::ExtensionId::key_usage:
        return {{"bits", e.key_usage.bits}};
    case x509::ExtensionId::ext_key_usage: {
        json purposes = json::array();
        for (x509::Span p : e.ext_key_usage.purposes)
            purposes.push_back(oid_text(v(p)));
        return {{"purposes", purposes}};
    }
    case x509::ExtensionId::subject_alt_name:
        return {{"names", names_json(v, e.subject_alt_name)}};
    case x509::ExtensionId::issuer_alt_name:
        return {{"names", names_json(v, e.issuer_alt_name)}};
    case x509::ExtensionId::subject_key_id:
        return {{"digest", hex(v(e.subject_key_id))}};
    case x509::ExtensionId::authority_key_id: {
        const x509::AuthorityKeyId& a = e.authority_key_id;
        return {{"key_id", a.key_id.empty() ? json(nullptr) : json(hex(v(a.key_id)))},
                {"issuer", optional_names(v, a.issuer)},
                {"serial", a.serial.empty() ? json(nullptr) : json(hex(v(a.serial)))}};
    }
    case x509::ExtensionId::name_constraints: {
        // Only each subtree's base name is written, and an empty list gives null.
        const auto subtrees = [&](const std::vector<x509::GeneralSubtree>& trees) {
            if (trees.empty())
                return json(nullptr);
            json out = json::array();
            for (const x509::GeneralSubtree& t : trees)
                out.push_back(general_name_json(v, t.base));
            return out;
        };
        return {{"permitted", subtrees(e.name_constraints.permitted)},
                {"excluded", subtrees(e.name_constraints.excluded)}};
    }
    case x509::ExtensionId::certificate_policies: {
        json policies = json::array();
        for (const x509::PolicyInformation& p : e.certificate_policies)
            policies.push_back({oid_text(v(p.policy)), !p.qualifiers.empty()});
        return {{"policies", policies}};
    }
    case x509::ExtensionId::crl_distribution_points: {
        json points = json::array();
        for (const x509::DistributionPoint& p : e.crl_distribution_points)
            points.push_back({{"full_name", optional_names(v, p.full_name)},
                              {"relative", !p.relative_name.empty()},
                              {"reasons", !p.reasons.empty()},
                              {"crl_issuer", optional_names(v, p.crl_issuer)}});
        return {{"points", points}};
    }
    case x509::ExtensionId::authority_info_access: {
        json access = json::array();
        for (const x509::AccessDescription& a : e.authority_info_access) {
            json one = general_name_json(v, a.location);
            // The access method's OID goes in front of the pair, giving [method, kind, value].
            one.insert(one.begin(), oid_text(v(a.method)));
            access.push_back(one);
        }
        return {{"access", access}};
    }
    default:
        return nullptr;
    }
}

json extensions_json(const View& v, const x509::Extensions& e) {
    json out = json::array();
    // There is one object per entry of all, in reading order, so the comparison pairs extensions
    // by position.
    for (const x509::Extension& ext : e.all)
        out.push_back({{"oid", oid_text(v(ext.oid))},
                       {"critical", ext.critical},
                       {"value", extension_value(v, e, ext)}});
    return out;
}

std::string serial_hex(Bytes serial) {
    return hex(serial);
}

void compare(const std::string& path, const json& ours, const json& theirs,
             std::vector<std::string>* out) {
    if (theirs.is_null())
        return; // the oracle does not decode this value
    // For objects, only the oracle's keys are walked. A key it lacks goes unchecked, and a key we
    // lack is reported as missing with the oracle's value.
    if (ours.is_object() && theirs.is_object()) {
        for (auto it = theirs.begin(); it != theirs.end(); ++it) {
            if (!ours.contains(it.key())) {
                out->push_back(path + "/" + it.key() + ": missing | " + it.value().dump());
                continue;
            }
            compare(path + "/" + it.key(), ours.at(it.key()), it.value(), out);
        }
        return;
    }
    // Arrays of equal length are compared element by element, with the index added to the path, as
    // in /extensions/2/value/names/0/1. Arrays of different lengths fall through and are reported
    // whole.
    if (ours.is_array() && theirs.is_array() && ours.size() == theirs.size()) {
        for (std::size_t i = 0; i < ours.size(); ++i)
            compare(path + "/" + std::to_string(i), ours[i], theirs[i], out);
        return;
    }
    // Anything else, including values of different JSON types, is compared as one whole value.
    if (ours != theirs)
        out->push_back(path + ": " + ours.dump() + " | " + theirs.dump());
}

} // namespace

std::string oid_text(std::span<const std::uint8_t> content) {
    std::string text;
    std::uint64_t value = 0;
    bool first = true;
    for (std::uint8_t b : content) {
        // Each byte adds seven bits, and a set top bit means the arc goes on into the next byte.
        // For 55 1D 11 this gives 85, 29 and 17. A final byte that still has its top bit set
        // completes no arc, so its bits are left out.
        value = (value << 7) | (b & 0x7Fu);
        if (b & 0x80)
            continue;
        if (first) {
            // The first value holds two arcs. Below 80 it is 40 times the first plus the second;
            // otherwise the first arc is 2 and the rest is the second, so 85 gives 2.5.
            const std::uint64_t top = value < 80 ? value / 40 : 2;
            text.append(std::to_string(top));
            text.push_back('.');
            text.append(std::to_string(value - 40 * top));
            first = false;
        } else {
            text.push_back('.');
            text.append(std::to_string(value));
        }
        value = 0;
    }
    return text;
}

std::vector<json> python_records(const std::string& kind, const std::vector<std::string>& paths) {
    // The script gets the kind and then every path, each shell-quoted, in a single command.
    std::string command = CERTIVANE_PYTHON;
    command.append(" ").append(shell_quote(CERTIVANE_SOURCE_DIR "/tests/x509/record_oracle.py"));
    command.append(" ").append(kind);
    for (const std::string& p : paths)
        command.append(" ").append(shell_quote(p));
    // With exceptions off, output that is not JSON parses to a discarded value, which is not an
    // array, so the result is empty. Each entry of a top-level array becomes one record.
    const json all = json::parse(run_command(command), nullptr, false);
    std::vector<json> out;
    if (all.is_array())
        for (const json& one : all)
            out.push_back(one);
    return out;
}

json record_json(const x509::Certificate& cert) {
    const View v{cert.der};
    // sig_oid reads the OID straight out of the AlgorithmIdentifier DER. For 30 0D 06 09 ..., byte
    // 3 is the OID length 9 and the content starts at byte 4, so both lengths must fit in one
    // byte.
    return {
        {"version", cert.version},
        {"serial", serial_hex(v(cert.serial))},
        {"sig_oid",
         oid_text(v(cert.signature_algorithm_der).subspan(4, v(cert.signature_algorithm_der)[3]))},
        {"issuer", name_json(v, cert.issuer)},
        {"subject", name_json(v, cert.subject)},
        {"not_before", cert.not_before},
        {"not_after", cert.not_after},
        {"key", key_json(v, cert.key)},
        {"extensions", extensions_json(v, cert.extensions)}};
}

// A request has no version, serial or dates, and its other fields are written as for a
// certificate.
json record_json(const x509::Request& request) {
    const View v{request.der};
    return {{"subject", name_json(v, request.subject)},
            {"sig_oid", oid_text(v(request.signature_algorithm_der)
                                     .subspan(4, v(request.signature_algorithm_der)[3]))},
            {"key", key_json(v, request.key)},
            {"extensions", extensions_json(v, request.extensions)}};
}

std::vector<std::string> record_mismatches(const json& ours, const json& theirs) {
    std::vector<std::string> out;
    // Paths start from an empty root, so every reported path begins with a slash.
    compare("", ours, theirs, &out);
    return out;
}
