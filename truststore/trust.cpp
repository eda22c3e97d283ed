/*
 * run_trust picks the stores and calls each store's function in a fixed order: system, nss, java.
 * Each one appends its outcomes through report, which tells request.progress before the outcome is
 * stored. The other functions here turn a certificate into a listing root, build a listing's state
 * line and format one outcome as a report line.
 */
#include "truststore/trust.h"

#include <algorithm>

#include "base/result_text.h"
#include "truststore/result_codes.h"
#include "truststore/stores.h"

namespace trust {

Root root_of(const CertificateFacts& facts, const std::string& label, const Request& request) {
    Root root;
    root.label = label;
    root.subject = !facts.common_name.empty() ? facts.common_name : facts.subject_text;
    root.fingerprint = facts.fingerprint();
    root.not_after = facts.not_after;
    // The DER bytes are compared, so the CA still counts as ours under any label or file name.
    root.ours = request.ca != nullptr && request.ca->der == facts.der;
    // rfind from position 0 can only match at the start, so this tests for the prefix in either
    // capitalisation.
    root.certivane = label.rfind("Certivane", 0) == 0 || label.rfind("certivane", 0) == 0;
    return root;
}

std::string roots_state(const Request& request, const Outcome& outcome) {
    // With one root and a CA that the store lacks, this gives "1 local root; does not hold this
    // CA".
    std::string state = std::to_string(outcome.roots.size()) + " local root" +
                        (outcome.roots.size() == 1 ? "" : "s");
    if (request.ca != nullptr)
        state += outcome.holds ? "; holds this CA" : "; does not hold this CA";
    return state;
}

void report(const Request& request, Outcome outcome, std::vector<Outcome>* out) {
    if (request.progress)
        request.progress(outcome);
    out->push_back(std::move(outcome));
}

std::vector<Outcome> run_trust(const Request& request, const Places& places) {
    std::vector<Outcome> outcomes;
    // Install or uninstall without a CA returns no outcomes at all, and all_done is then true for
    // the empty list.
    if (request.action != Action::status && request.ca == nullptr)
        return outcomes;
    std::vector<Store> stores = request.stores;
    // With no stores named, system and java are added only when found, while nss is always added.
    if (stores.empty()) {
        if (places.system_found)
            stores.push_back(Store::system);
        stores.push_back(Store::nss);
        if (places.java_found)
            stores.push_back(Store::java);
    }
    const auto selected = [&](Store s) {
        return std::find(stores.begin(), stores.end(), s) != stores.end();
    };
    // The system store first: on Debian its update also refreshes Java's.
    std::size_t system_at = SIZE_MAX;
    if (selected(Store::system)) {
        system_at = outcomes.size();
        system_store(request, places, &outcomes);
    }
    if (selected(Store::nss))
        nss_store(request, places, &outcomes);
    if (selected(Store::java)) {
        const Outcome* system = system_at == SIZE_MAX ? nullptr : &outcomes[system_at];
        // java_store gets a copy rather than a pointer into outcomes, because it appends to that
        // same vector and a reallocation would leave such a pointer dangling.
        const Outcome copy = system != nullptr ? *system : Outcome{};
        java_store(request, places, system != nullptr ? &copy : nullptr, &outcomes);
    }
    return outcomes;
}

bool all_done(const std::vector<Outcome>& outcomes) {
    return std::all_of(outcomes.begin(), outcomes.end(),
                       [](const Outcome& o) { return o.skipped || o.code == 0; });
}

std::string outcome_line(const Outcome& outcome) {
    std::string line =
        std::string(store_name(outcome.store)) + " " + outcome.location + ": " + outcome.state;
    // A skipped outcome keeps its state and detail but not the text of its code.
    if (outcome.code != 0 && !outcome.skipped)
        line += ": " + trust_result_text(outcome.code);
    if (!outcome.detail.empty())
        line += " (" + outcome.detail + ")";
    // Control characters, such as those in a file name or in a program's output carried by the
    // detail, become '?' so that the report stays one line.
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return line;
}

std::string trust_result_text(std::int32_t code) {
    return std::string(result_text(code));
}

} // namespace trust
