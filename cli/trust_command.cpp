// `trust install|uninstall|status`: the local CA (or any CA certificate) in
// the system store, the NSS databases and Java's cacerts, through the same
// core job as the window.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "ca/result_codes.h"
#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "truststore/ca_source.h"
#include "truststore/result_codes.h"
#include "truststore/trust.h"
#include "x509/write/result_codes.h"

namespace {

// CLI::IsMember limits action to three words, and ca_dir and cert exclude each other.
struct TrustOptions {
    std::string action; // install, uninstall or status
    std::string ca_dir;
    std::string cert;
    std::vector<std::string> stores;
    bool json = false;
};

constexpr const char* kTrustFooter =
    "Stores: system (the system store: /usr/local/share/ca-certificates and "
    "update-ca-certificates, or Fedora's and Arch's layouts; through sudo when not root), nss "
    "(Chromium's database: ~/.pki/nssdb when it exists, else ~/.local/share/pki/nssdb, created "
    "where the installed Chromium reads it when neither exists; every Firefox profile in "
    "~/.mozilla/firefox and its "
    "snap and Flatpak folders, snap Chromium) and java (the cacerts of JAVA_HOME, else of the "
    "keytool on the PATH). Default: every store found.\n"
    "Exit status: 0 every selected store holds the CA (uninstall: none does; status: every "
    "store was read and, with a CA, holds it); 1 a store failed, the others still done; 2 "
    "wrong usage or a CA that cannot be used.\n"
    "For tests only, these variables replace the system's stores: CERTIVANE_SYSTEM_ANCHORS "
    "(the anchors folder), CERTIVANE_SYSTEM_UPDATE (the program run instead of "
    "update-ca-certificates, without arguments), CERTIVANE_SYSTEM_BUNDLE (the extracted "
    "bundle), CERTIVANE_JAVA_CACERTS (the Java keystore); HOME holds the NSS databases.";

// Path of the running executable, handed to trust as the helper that runs under sudo; readlink
// adds no terminator, so the string is built from the length n, and the plain program name is used
// when it fails.
std::string own_program() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string(kProgramName);
}

// result is "skipped" for a skipped store, "done" for code 0 and "failed" otherwise; error stays
// empty on success.
nlohmann::ordered_json outcome_json(const trust::Outcome& o) {
    nlohmann::ordered_json roots = nlohmann::ordered_json::array();
    for (const trust::Root& r : o.roots)
        roots.push_back({{"label", r.label},
                         {"subject", r.subject},
                         {"fingerprint", r.fingerprint},
                         {"expires", trust::date_text(r.not_after)},
                         {"ours", r.ours},
                         {"certivane", r.certivane}});
    nlohmann::ordered_json object = {
        {"store", trust::store_name(o.store)},
        {"location", o.location},
        {"result", o.skipped     ? "skipped"
                   : o.code == 0 ? "done"
                                 : "failed"},
        {"state", o.state},
        {"error", o.code == 0 ? std::string() : trust::trust_result_text(o.code)},
        {"detail", o.detail},
        {"holds", o.holds},
    };
    object["roots"] = roots;
    return object;
}

// Control characters and DEL in a root's label or subject become '?', which keeps each root on one
// line.
void print_roots(const trust::Outcome& o) {
    for (const trust::Root& r : o.roots) {
        std::string line = "  " + r.label + ": " + r.subject + ", SHA-256 " + r.fingerprint +
                           ", expires " + trust::date_text(r.not_after);
        if (r.ours)
            line += " (this CA)";
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                c = '?';
        std::fputs((line + "\n").c_str(), stdout);
    }
}

void add_trust_options(CLI::App* command, TrustOptions& o) {
    command->add_option("ACTION", o.action, "install, uninstall or status")
        ->required()
        ->check(CLI::IsMember({"install", "uninstall", "status"}));
    CLI::Option* ca_dir = command->add_option(
        "--ca-dir", o.ca_dir,
        "The local CA's folder, whose ca.crt is installed (default: $CERTIVANE_CA_DIR, else "
        "${XDG_DATA_HOME:-~/.local/share}/certivane/ca)");
    CLI::Option* cert =
        command->add_option("--cert", o.cert, "Any CA certificate file (PEM or DER) instead");
    // CLI11 raises a usage error when both --ca-dir and --cert are given.
    ca_dir->excludes(cert);
    command->add_option("--store", o.stores, "Stores, comma-separated: system, nss, java")
        ->delimiter(',')
        ->type_name("LIST");
    command->add_flag("--json", o.json, "Print the results as one JSON object");
    command->footer(kTrustFooter);
}

int run_trust(const TrustOptions& o) {
    trust::Request request;
    request.action = o.action == "install"     ? trust::Action::install
                     : o.action == "uninstall" ? trust::Action::uninstall
                                               : trust::Action::status;
    // Duplicates are dropped in first-seen order: "nss,system,nss" becomes nss then system. An
    // unknown name stops before any store is touched.
    for (const std::string& name : o.stores) {
        trust::Store store;
        if (!trust::store_from_name(name, &store))
            return report_error("--store",
                                "unknown store \"" + name + "\"; use system, nss or java");
        if (std::find(request.stores.begin(), request.stores.end(), store) == request.stores.end())
            request.stores.push_back(store);
    }

    // A CA is needed to change the stores; for the inventory it only marks
    // which roots are ours, and the default folder may well not exist yet.
    trust::CertificateFacts ca;
    std::string path;
    // Loaded for every action; whether a failure is fatal is decided below.
    const std::int32_t code = trust::load_ca(o.ca_dir, o.cert, &ca, &path);
    const bool named = !o.ca_dir.empty() || !o.cert.empty();
    // request.ca points at the local ca, which stays alive until run_trust returns.
    if (code == 0) {
        request.ca = &ca;
        // sudo may not keep the working folder.
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        // Falls back to the path as given when absolute() fails.
        request.ca_path = ec ? path : absolute.string();
    } else if (named || request.action != trust::Action::status ||
               (code != kTrustNoCaFolder && code != kTrustNoCaCertificate &&
                code != kCaFolderUnknown)) {
        // Reached unless the action is status with no CA named and the CA is missing or its folder
        // is unknown; in that one case the inventory runs without a CA.
        std::string reason = trust::trust_result_text(code);
        if (!named && code == kTrustNoCaFolder)
            reason += "; make a CA with \"certivane-cli ca init\", or name one with --ca-dir "
                      "or --cert";
        return report_error(path, reason);
    }

    // Changes go through sudo with this program as the helper; announce reports each command
    // before it runs.
    request.elevation = trust::Elevation::sudo;
    request.helper = own_program();
    request.announce = [](const std::string& command) { report_error("running: " + command); };
    // Progress lines are printed only in text mode, so JSON output stays a single object printed
    // at the end.
    if (!o.json)
        request.progress = [](const trust::Outcome& outcome) {
            std::fputs((trust::outcome_line(outcome) + "\n").c_str(), stdout);
            print_roots(outcome);
            std::fflush(stdout);
        };
    const std::vector<trust::Outcome> outcomes = trust::run_trust(request, trust::find_places());

    // For install and status each store must hold the CA, and for uninstall none may; skipped
    // stores are not counted.
    bool holds_everywhere = true;
    for (const trust::Outcome& outcome : outcomes)
        if (!outcome.skipped && outcome.holds != (request.action != trust::Action::uninstall))
            holds_everywhere = false;
    if (o.json) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        object["action"] = o.action;
        if (request.ca != nullptr)
            object["ca"] = {{"name", ca.unique_name()},
                            {"file", path},
                            {"fingerprint", ca.fingerprint()},
                            {"expires", trust::date_text(ca.not_after)}};
        else
            object["ca"] = nullptr;
        object["stores"] = nlohmann::ordered_json::array();
        for (const trust::Outcome& outcome : outcomes)
            object["stores"].push_back(outcome_json(outcome));
        // Indented by 2; invalid UTF-8 from store data is replaced, so dump does not throw.
        const std::string text =
            object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
        std::fputs((text + "\n").c_str(), stdout);
    }
    // A failed store takes precedence over whether the others hold the CA.
    if (!trust::all_done(outcomes))
        return kExitVerdict;
    // Status without a CA has nothing to check as held, so reading every store is enough.
    if (request.action == trust::Action::status && request.ca == nullptr)
        return kExitDone;
    return holds_everywhere ? kExitDone : kExitVerdict;
}

CommandRun setup(CLI::App& command) {
    auto options = std::make_shared<TrustOptions>();
    add_trust_options(&command, *options);
    return [options] { return run_trust(*options); };
}

const CommandRegistration registration{{"trust",
                                        "Install a CA certificate into this computer's trust "
                                        "stores, remove it, or list the roots added locally to "
                                        "each store",
                                        &setup}};

} // namespace
