/*
 * Compares the inspector's structured values with a python oracle. value_json turns a value into
 * JSON, python_inspect runs the oracle script over a list of files and parses its whole output,
 * and value_mismatches walks both JSON trees together, adding one "where: ours | theirs" line per
 * difference. The oracle's tree drives the walk: its members and elements decide what is compared.
 * A few keys (Name attribute sets, reasons, extensions, modulus, compressed points and the PSS
 * algorithm name) are compared under adjusted rules.
 */
#include "inspect/inspect_test_support.h"

#include <algorithm>
#include <set>

#include "inspect/value_json.h"
#include "support/command.h"
#include "x509/openssl_kit.h"

nlohmann::json value_json(const inspect::Value& value) {
    return nlohmann::json(to_json(value));
}

// The command is the interpreter, the quoted script, now, then each quoted path. The whole output
// is parsed as one JSON document, so any other text in it makes parse throw.
nlohmann::json python_inspect(std::int64_t now, const std::vector<std::string>& paths) {
    std::string command =
        std::string(CERTIVANE_PYTHON) + " " +
        shell_quote(std::string(CERTIVANE_SOURCE_DIR) + "/tests/inspect/inspect_oracle.py") + " " +
        std::to_string(now);
    for (const std::string& p : paths) {
        command += ' ';
        command += shell_quote(p);
    }
    return nlohmann::json::parse(run_command(command));
}

namespace {

// Extensions the library decodes and the inspector shows as OID and hex.
const std::set<std::string> kNotDecodedHere = {
    "2.5.29.46",               // freshestCRL
    "1.3.6.1.5.5.7.1.24",      // TLS feature
    "1.3.6.1.4.1.11129.2.4.3", // CT poison
    "1.3.6.1.4.1.11129.2.4.5", // SCTs of an OCSP response
};

// Drops leading zeros, so "00c3" becomes "c3". A string of zeros such as "000" becomes "0", not
// empty.
std::string strip_zeros(const std::string& hex) {
    const std::size_t first = hex.find_first_not_of('0');
    return first == std::string::npos ? "0" : hex.substr(first);
}

// where is a path from "$", such as "$.key.modulus". key is the part after its last dot, here
// "modulus", and picks the special cases below.
void compare(const nlohmann::json& ours, const nlohmann::json& theirs, const std::string& where,
             std::vector<std::string>* out) {
    // What the oracle leaves null is not compared at all.
    if (theirs.is_null())
        return;
    const std::string key = where.substr(where.rfind('.') + 1);
    if (theirs.is_object()) {
        if (!ours.is_object()) {
            out->push_back(where + ": " + ours.dump() + " | " + theirs.dump());
            return;
        }
        // Only a Name carries "multi_valued". Its attributes are compared as a list either way.
        if (theirs.contains("multi_valued")) { // a Name
            nlohmann::json mine = ours.value("attributes", nlohmann::json::array());
            nlohmann::json other = theirs.at("attributes");
            // In a multi-valued Name, each attribute's name and string_type are removed and both
            // lists are sorted by their dump, so order and string type cannot differ. The rfc4514
            // string is compared only for single-valued Names.
            if (theirs.at("multi_valued").get<bool>()) {
                // No order inside a SET in the library: sorted both, and no string.
                auto order = [](const nlohmann::json& a, const nlohmann::json& b) {
                    return a.dump() < b.dump();
                };
                for (nlohmann::json* list : {&mine, &other}) {
                    for (auto& a : *list)
                        for (const char* k : {"name", "string_type"})
                            a.erase(k);
                    std::sort(list->begin(), list->end(), order);
                }
            } else {
                compare(ours.value("rfc4514", nlohmann::json()), theirs.at("rfc4514"),
                        where + ".rfc4514", out);
            }
            compare(mine, other, where + ".attributes", out);
            return;
        }
        // Only the oracle's members are visited, so members only ours has are never reported. A
        // member ours lacks counts as a difference unless the oracle's value is null.
        for (const auto& [k, v] : theirs.items()) {
            if (!ours.contains(k)) {
                if (!v.is_null())
                    out->push_back(where + "." + k + ": missing | " + v.dump());
                continue;
            }
            compare(ours.at(k), v, where + "." + k, out);
        }
        return;
    }
    if (theirs.is_array()) {
        // A length mismatch reports the whole array once instead of comparing elements.
        if (!ours.is_array() || ours.size() != theirs.size()) {
            out->push_back(where + ": " + ours.dump() + " | " + theirs.dump());
            return;
        }
        // Only our list is sorted. The oracle's is taken in its own order, so it matches only when
        // it is sorted too.
        if (key == "reasons") { // a set in the library
            std::vector<std::string> a = ours.get<std::vector<std::string>>();
            std::sort(a.begin(), a.end());
            compare(nlohmann::json(a), nlohmann::json(theirs), where + "[sorted]", out);
            return;
        }
        if (key == "extensions") {
            // Extensions are paired by position and labelled by the oracle's OID, with the OID and
            // critical flag checked first.
            for (std::size_t i = 0; i < theirs.size(); ++i) {
                const nlohmann::json& t = theirs[i];
                const nlohmann::json& o = ours[i];
                const std::string at = where + "[" + t.value("oid", "") + "]";
                compare(o.value("oid", ""), t.at("oid"), at + ".oid", out);
                compare(o.value("critical", false), t.at("critical"), at + ".critical", out);
                // A malformed one of ours has its error and bytes in place of a value.
                const nlohmann::json value = o.contains("value") ? o.at("value") : nullptr;
                // When ours has no value, a difference is reported only if the oracle decoded one
                // and the OID is not in kNotDecodedHere. When both are null, nothing is compared.
                if (value.is_null() && !t.at("value").is_null() &&
                    !kNotDecodedHere.count(t.value("oid", "")))
                    out->push_back(at + ": not decoded | " + t.at("value").dump());
                else if (!value.is_null())
                    compare(value, t.at("value"), at + ".value", out);
            }
            return;
        }
        for (std::size_t i = 0; i < theirs.size(); ++i)
            compare(ours[i], theirs[i], where + "[" + std::to_string(i) + "]", out);
        return;
    }
    // Moduli are compared without leading zeros, so "00c3…" and "c3…" match.
    if (key == "modulus" && ours.is_string() && theirs.is_string()) {
        if (strip_zeros(ours.get<std::string>()) != strip_zeros(theirs.get<std::string>()))
            out->push_back(where + ": " + ours.dump() + " | " + theirs.dump());
        return;
    }
    // The skip needs all of these: a key point whose string does not start with "04" and whose
    // length is neither 64 nor 114.
    if (key == "point" && ours.is_string() && ours.get<std::string>().rfind("04", 0) != 0 &&
        where.find(".key.") != std::string::npos && ours.get<std::string>().size() != 64 &&
        ours.get<std::string>().size() != 114)
        return; // a compressed point; the library writes it uncompressed
    if (key == "algorithm" && ours == "rsa_pss" && theirs == "rsa")
        return; // the library reads RSASSA-PSS keys as RSA
    // Anything else must be equal as JSON.
    if (ours != theirs)
        out->push_back(where + ": " + ours.dump() + " | " + theirs.dump());
}

} // namespace

// The walk starts at the root path "$".
std::vector<std::string> value_mismatches(const nlohmann::json& ours,
                                          const nlohmann::json& theirs) {
    std::vector<std::string> out;
    compare(ours, theirs, "$", &out);
    return out;
}
