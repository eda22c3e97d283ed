// `ca init` and `ca show`: the local certificate authority's folder, made
// once and never replaced, and what it holds.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "base/result_text.h"
#include "cli/ca_job.h"
#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "cli/input_rules.h"
#include "cli/passphrase_input.h"

namespace {

struct InitOptions {
    std::string folder;
    std::string common_name;
    std::string organization;
    std::string key_bits = "3072";
    bool pss = false;
    KeyKindTyped kind;
    std::string days;
    std::vector<std::string> permitted;
    bool encrypt_key = false;
    std::string passphrase_file;
};

struct ShowOptions {
    std::string folder;
    bool json = false;
};

// Texts from a certificate file shown on one line each.
std::string printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return text;
}

void print_status(const ca_status& s) {
    std::string out = "Folder:      " + s.folder + "\n";
    out += "Subject:     " + printable(s.subject) + "\n";
    out += "Valid from:  " + utc_text(s.not_before) + "\n";
    out += "Valid until: " + utc_text(s.not_after) + "\n";
    out += "SHA-256:     " + s.fingerprint + "\n";
    out += "Key type:    " + s.key_text + "\n";
    if (!s.permitted.empty()) {
        out += "Permitted:   ";
        for (std::size_t i = 0; i < s.permitted.size(); ++i)
            out += (i > 0 ? ", " : "") + printable(s.permitted[i]);
        out += "\n";
    }
    std::fputs(out.c_str(), stdout);
}

void print_status_json(const ca_status& s) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["folder"] = s.folder;
    object["subject"] = s.subject;
    object["not_before"] = utc_text(s.not_before);
    object["not_after"] = utc_text(s.not_after);
    object["sha256"] = s.fingerprint;
    object["key"] = s.key_text;
    object["permitted"] = s.permitted;
    const std::string text = object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fputs((text + "\n").c_str(), stdout);
}

int run_init(const InitOptions& o, bool days_given) {
    ca_init_params params;
    params.folder = o.folder;
    params.common_name = o.common_name;
    params.organization = o.organization;
    params.pss = o.pss;
    params.permitted = o.permitted;
    const CaTyped typed{o.key_bits, o.days};
    if (const std::optional<InputError> bad = ca_key_inputs(typed, days_given, o.kind, &params))
        return report_error(bad->subject, bad->reason);
    keys::Passphrase passphrase;
    if (const int status = new_key_passphrase(o.encrypt_key, o.passphrase_file,
                                              "Passphrase for the new CA key: ", &passphrase,
                                              &params.key_passphrase);
        status != kExitDone)
        return status;
    const ca_outcome outcome = run_ca_job(&ca_init, params);
    if (outcome.ok()) {
        const ca_status status = ca_show(o.folder);
        std::string out = "Created a CA in " + status.folder + "\n";
        out += "Certificate: " + outcome.certificate_path + "\n";
        out += "Key:         " + outcome.key_path + " (owner-only; keep it secret)\n";
        std::fputs(out.c_str(), stdout);
        print_status(status);
    }
    return report_ca_outcome(outcome, typed);
}

int run_show(const ShowOptions& o) {
    const ca_status status = ca_show(o.folder);
    if (!status.present || status.subject.empty())
        return report_error(status.folder.empty() ? "--ca-dir" : status.folder,
                            result_text(status.code));
    if (o.json)
        print_status_json(status);
    else
        print_status(status);
    // What makes the CA unusable is said after what it is.
    if (status.code != 0)
        report_error("warning", result_text(status.code), kExitDone);
    if (status.key_exposed)
        report_error("warning",
                     std::string(kCaKeyName) +
                         " can be read by other users of this machine; make it "
                         "owner-only (chmod 600)",
                     kExitDone);
    if (ca_ends_within_a_year(status, now_seconds()))
        report_error("warning",
                     "the CA ends on " + utc_text(status.not_after) +
                         ", within a year: what it issues ends then too; plan its successor",
                     kExitDone);
    return kExitDone;
}

CommandRun setup(CLI::App& command) {
    command.require_subcommand(1);
    auto init_options = std::make_shared<InitOptions>();
    auto show_options = std::make_shared<ShowOptions>();
    InitOptions& i = *init_options;
    CLI::App* init = command.add_subcommand(
        "init", "Create the local CA: a fresh key and a self-signed root certificate that "
                "issues server and client certificates. An existing CA is never replaced.");
    add_ca_dir_option(*init, i.folder);
    init->add_option("--cn", i.common_name,
                     "Common name (default: \"Certivane local CA <user>@<host>\")");
    init->add_option("--org", i.organization, "Organization");
    init->add_option("--bits", i.key_bits, "RSA key length: 2048, 3072 or 4096 (default 3072)")
        ->type_name("BITS")
        ->each([&i](const std::string&) { i.kind.bits_given = true; });
    CLI::Option* pss = init->add_flag("--pss", i.pss,
                                      "Sign with RSASSA-PSS instead of PKCS#1 v1.5 (both SHA-256)");
    add_curve_options(*init, i.kind.ecdsa, i.kind.curve, i.kind.curve_given, pss);
    CLI::Option* days = init->add_option("--days", i.days, "Validity in days (default: ten years)")
                            ->type_name("DAYS");
    init->add_option("--permit", i.permitted,
                     "Only issue for these names: a DNS domain (myapp.test: the domain and "
                     "every name under it) or an IP range (192.168.0.0/16); repeat for more. "
                     "Written as critical name constraints, which clients enforce")
        ->type_name("NAME")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    CLI::Option* encrypt = init->add_flag(
        "--encrypt-key", i.encrypt_key,
        "Protect ca.key with a passphrase (PKCS#8, PBES2: PBKDF2-HMAC-SHA-256, AES-256-CBC); "
        "issue and sign then ask for it once");
    init->add_option("--passphrase-file", i.passphrase_file,
                     "With --encrypt-key: the passphrase, the first line of the file (\"-\" for "
                     "standard input); without it the terminal asks twice")
        ->type_name("FILE")
        ->needs(encrypt);
    CLI::App* show = command.add_subcommand(
        "show", "Show the CA's folder, subject, validity and SHA-256 fingerprint");
    add_ca_dir_option(*show, show_options->folder);
    show->add_flag("--json", show_options->json, "Print the facts as one JSON object");
    return [init_options, show_options, init, days] {
        if (init->parsed())
            return run_init(*init_options, days->count() > 0);
        return run_show(*show_options);
    };
}

const CommandRegistration registration{
    {"ca", "The local certificate authority: `ca init` creates it, `ca show` shows it", &setup}};

} // namespace
