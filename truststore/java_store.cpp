// Java's cacerts: keytool imports the CA under its name, removes it and lists
// the aliases; the roots listed are those the distribution did not ship.

#include <filesystem>
#include <set>

#include "truststore/files.h"
#include "truststore/program.h"
#include "truststore/result_codes.h"
#include "truststore/stores.h"

namespace trust {
namespace {

// keytool starts a Java virtual machine for every call.
constexpr std::chrono::seconds kKeytoolTime{120};
// Each .crt file under the distribution's roots is read only up to this size; a larger one is
// skipped.
constexpr std::size_t kMaxDistributionFile = std::size_t{1} << 20;

// One certificate in the keystore with the alias it is listed under; an alias holding several
// certificates gives several entries.
struct Entry {
    std::string alias;
    CertificateFacts facts;
};

// Runs keytool with the given arguments followed by the keystore path and password, passing input
// as the program's input; returns run_program's code.
std::int32_t keytool(const Places& places, std::vector<std::string> args, const std::string& input,
                     ProgramResult* result) {
    ProgramRun run;
    run.argv = {places.keytool};
    run.argv.insert(run.argv.end(), args.begin(), args.end());
    // "changeit" is the well-known password of every JDK's cacerts.
    for (const char* arg : {"-keystore", places.java_cacerts.c_str(), "-storepass", "changeit"})
        run.argv.push_back(arg);
    run.input = input;
    run.timeout = kKeytoolTime;
    return run_program(run, result);
}

// Records a failed step; detail is the step name, plus the program's last output line when there
// is one.
void failed(Outcome* outcome, std::int32_t code, const std::string& step,
            const ProgramResult& result) {
    outcome->code = code;
    outcome->state = "failed";
    outcome->detail = step;
    const std::string line = last_line(result);
    if (!line.empty())
        outcome->detail += ": " + line;
}

// `keytool -list -rfc`: "Alias name: <alias>" then the entry's PEM.
bool entries(const Places& places, std::vector<Entry>* out, Outcome* outcome) {
    static constexpr std::string_view kAlias = "Alias name: ";
    ProgramResult result;
    const std::int32_t code = keytool(places, {"-list", "-rfc"}, {}, &result);
    if (code != 0) {
        failed(outcome, code, "keytool -list", result);
        return false;
    }
    const std::string& text = result.out;
    // Each alias owns the text from its "Alias name: " up to the next one, and every PEM
    // certificate in that span is attributed to it.
    std::size_t at = text.find(kAlias);
    while (at != std::string::npos) {
        const std::size_t name_end = text.find('\n', at);
        const std::size_t next = text.find(kAlias, at + kAlias.size());
        std::string alias = text.substr(at + kAlias.size(), name_end - at - kAlias.size());
        // Strips carriage returns left by CRLF output, so alias comparisons see the bare name.
        while (!alias.empty() && alias.back() == '\r')
            alias.pop_back();
        const std::string_view chunk = std::string_view(text).substr(
            at, next == std::string::npos ? std::string::npos : next - at);
        for (CertificateFacts& facts : pem_certificates(chunk))
            out->push_back({alias, std::move(facts)});
        at = next;
    }
    return true;
}

// Lowers ASCII letters only, which is enough for the case-insensitive alias match in install.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Matches on exact DER bytes, so an entry with the same name but another certificate is not
// counted.
std::vector<std::string> aliases_of_ca(const std::vector<Entry>& all, const CertificateFacts& ca) {
    std::vector<std::string> aliases;
    for (const Entry& e : all)
        if (e.facts.der == ca.der)
            aliases.push_back(e.alias);
    return aliases;
}

// The distribution's own CA certificates, by fingerprint.
std::set<std::string> distribution_fingerprints(const Places& places) {
    namespace fs = std::filesystem;
    std::set<std::string> fingerprints;
    std::error_code ec;
    // Any error while opening or walking the folder ends the walk quietly; with an empty set,
    // status lists every keystore entry.
    for (auto it = fs::recursive_directory_iterator(places.distribution_roots, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::string bytes;
        if (it->is_regular_file(ec) && it->path().extension() == ".crt" &&
            read_file(it->path().string(), kMaxDistributionFile, &bytes))
            for (const CertificateFacts& facts : pem_certificates(bytes))
                fingerprints.insert(facts.fingerprint());
    }
    return fingerprints;
}

void install(const Request& request, const Places& places, const Outcome* system,
             Outcome* outcome) {
    const CertificateFacts& ca = *request.ca;
    std::vector<Entry> all;
    if (!entries(places, &all, outcome))
        return;
    const std::vector<std::string> aliases = aliases_of_ca(all, ca);
    // hooked means the system store step succeeded and a Java hook path is set; a CA found
    // afterwards is then credited to that hook rather than reported as already present.
    const bool hooked = system != nullptr && system->code == 0 && !places.java_hook.empty();
    if (!aliases.empty()) {
        outcome->holds = true;
        outcome->state = hooked ? "installed" : "already installed";
        outcome->detail = hooked ? "refreshed by update-ca-certificates through " +
                                       places.java_hook + ", as \"" + aliases.front() + "\""
                                 : "as \"" + aliases.front() + "\"";
        return;
    }
    // An alias of our name holding another certificate would refuse the
    // import. Keystores may keep aliases in lower case.
    const std::string alias = ca.unique_name();
    ProgramResult result;
    // Every alias equal to ours ignoring case is deleted first; delete failures are not checked,
    // because a leftover alias makes the import fail, and that failure is reported.
    for (const Entry& e : all)
        if (lower(e.alias) == lower(alias))
            keytool(places, {"-delete", "-alias", e.alias}, {}, &result);
    const std::int32_t code =
        keytool(places, {"-importcert", "-noprompt", "-alias", alias}, ca.pem(), &result);
    if (code != 0) {
        failed(outcome, code, "keytool -importcert", result);
        return;
    }
    // The keystore is listed again, so success is claimed only when the exact DER is found after
    // the import.
    all.clear();
    if (!entries(places, &all, outcome))
        return;
    if (aliases_of_ca(all, ca).empty()) {
        outcome->code = kTrustJavaNotThere;
        outcome->state = "failed";
        return;
    }
    outcome->holds = true;
    outcome->state = "installed";
    if (hooked)
        outcome->detail = "update-ca-certificates did not add it; imported directly";
}

void uninstall(const Request& request, const Places& places, const Outcome* system,
               Outcome* outcome) {
    const CertificateFacts& ca = *request.ca;
    std::vector<Entry> all;
    if (!entries(places, &all, outcome))
        return;
    std::vector<std::string> aliases = aliases_of_ca(all, ca);
    const bool hooked = system != nullptr && system->code == 0 && !places.java_hook.empty();
    // When no alias holds the CA and the hook ran, the removal is credited to the hook.
    if (aliases.empty()) {
        outcome->state = hooked ? "removed" : "not installed";
        if (hooked)
            outcome->detail = "refreshed by update-ca-certificates through " + places.java_hook;
        return;
    }
    // Every alias holding the same DER is deleted; the first failing delete stops the loop and is
    // reported.
    for (const std::string& alias : aliases) {
        ProgramResult result;
        const std::int32_t code = keytool(places, {"-delete", "-alias", alias}, {}, &result);
        if (code != 0) {
            failed(outcome, code, "keytool -delete", result);
            return;
        }
    }
    all.clear();
    // The second listing confirms the removal; any alias still holding the DER marks the outcome
    // failed with holds set.
    if (!entries(places, &all, outcome))
        return;
    aliases = aliases_of_ca(all, ca);
    if (!aliases.empty()) {
        outcome->code = kTrustJavaStillThere;
        outcome->state = "failed";
        outcome->detail = "still as \"" + aliases.front() + "\"";
        outcome->holds = true;
        return;
    }
    outcome->state = "removed";
}

void status(const Request& request, const Places& places, Outcome* outcome) {
    std::vector<Entry> all;
    if (!entries(places, &all, outcome))
        return;
    const std::set<std::string> shipped = distribution_fingerprints(places);
    for (const Entry& e : all) {
        const std::string fingerprint = e.facts.fingerprint();
        Root root = root_of(e.facts, e.alias, request);
        outcome->holds = outcome->holds || root.ours;
        // Lists our own roots plus any root whose fingerprint is not among the distribution's
        // shipped CAs; holds becomes true if any entry is ours.
        if (root.ours || shipped.count(fingerprint) == 0)
            outcome->roots.push_back(std::move(root));
    }
    outcome->state = roots_state(request, *outcome);
}

} // namespace

void java_store(const Request& request, const Places& places, const Outcome* system,
                std::vector<Outcome>* out) {
    Outcome outcome;
    outcome.store = Store::java;
    // Falls back to the keytool path when no cacerts path is known.
    outcome.location = places.java_cacerts.empty() ? places.keytool : places.java_cacerts;
    // Checks run in order (Java found, keystore file present, then the requested action), and
    // report receives the outcome in every case.
    if (!places.java_found) {
        outcome.code = kTrustNoJava;
        outcome.state = "failed";
    } else if (!is_file(places.java_cacerts)) {
        outcome.code = kTrustNoKeystore;
        outcome.state = "failed";
    } else if (request.action == Action::install) {
        install(request, places, system, &outcome);
    } else if (request.action == Action::uninstall) {
        uninstall(request, places, system, &outcome);
    } else {
        status(request, places, &outcome);
    }
    report(request, std::move(outcome), out);
}

} // namespace trust
