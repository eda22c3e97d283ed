// `issue NAME...`: a fresh key and a certificate for the names, signed by
// the local CA.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/ca_job.h"
#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "cli/input_rules.h"
#include "cli/issued_report.h"
#include "cli/passphrase_input.h"

namespace {

// CLI11 fills this while it parses; it is held in a shared_ptr so that the closure returned by
// setup can still read it after setup returns. key_bits and days stay text here, and ca_key_inputs
// turns them into params.
struct IssueOptions {
    std::vector<std::string> names;
    std::string folder;
    std::string common_name;
    std::string days;
    bool client = false;
    std::string key_bits = "2048";
    bool pss = false;
    // bits_given is set by the --bits callback; ecdsa, curve and curve_given are bound by
    // add_curve_options.
    KeyKindTyped kind;
    std::string key_out;
    std::string cert_out;
    bool encrypt_key = false;
    std::string passphrase_file;
    std::string ca_passphrase_file;
    std::string db_url;
};

// days_given tells an explicit --days from the default. Checks run in order: the typed inputs,
// then the standard-input conflict, then the CA passphrase, then the new key's. A command that
// fails on its inputs therefore never prompts, and the first failing step returns its own exit
// status.
int run_issue(const IssueOptions& o, bool days_given) {
    ca_issue_params params;
    params.folder = o.folder;
    params.names = o.names;
    params.common_name = o.common_name;
    params.client = o.client;
    params.pss = o.pss;
    params.key_path = o.key_out;
    params.cert_path = o.cert_out;
    params.db_url = o.db_url;
    const CaTyped typed{o.key_bits, o.days};
    if (const std::optional<InputError> bad = ca_key_inputs(typed, days_given, o.kind, &params))
        return report_error(bad->subject, bad->reason);
    // Two sources both reading "-" would need two first lines from one standard input, so the
    // command is refused before anything is read.
    if (both_read_stdin({"--passphrase-file", o.passphrase_file},
                        {"--ca-passphrase-file", o.ca_passphrase_file}))
        return report_error("--ca-passphrase-file",
                            "standard input can give only one of the passphrases");
    // Kept in this scope alongside params until run_ca_job has returned.
    std::optional<keys::Passphrase> ca_passphrase;
    if (const int status = ca_key_passphrase(o.folder, o.ca_passphrase_file, &ca_passphrase,
                                             &params.ca_passphrase);
        status != kExitDone)
        return status;
    // With --encrypt-key, params.key_passphrase is pointed at this local, so it must outlive the
    // job. Without it, the local stays empty and the pointer is left as it was.
    keys::Passphrase key_passphrase;
    if (const int status = new_key_passphrase(o.encrypt_key, o.passphrase_file,
                                              "Passphrase for the new key: ", &key_passphrase,
                                              &params.key_passphrase);
        status != kExitDone)
        return status;
    // report_issued prints the summary only when the job succeeded, then returns
    // report_ca_outcome's exit status; typed is handed on to it.
    return report_issued(run_ca_job(&ca_issue, params), typed);
}

// Binds every option into one shared IssueOptions. The returned closure runs after parsing, so it
// reads the --days count only once the command line is known.
CommandRun setup(CLI::App& command) {
    auto options = std::make_shared<IssueOptions>();
    IssueOptions& o = *options;
    command.add_option("NAME", o.names,
                       "A DNS name (a wildcard as *.example.test), an IPv4 or IPv6 address, or "
                       "an e-mail address; as many as needed, written in this order");
    add_ca_dir_option(command, o.folder);
    command.add_option("--cn", o.common_name, "Common name (default: the first name)");
    CLI::Option* days = add_issued_profile_options(command, o.days, o.client);
    command.add_option("--bits", o.key_bits, "RSA key length: 2048, 3072 or 4096 (default 2048)")
        ->type_name("BITS")
        ->each([&o](const std::string&) { o.kind.bits_given = true; });
    command.add_flag("--pss", o.pss,
                     "Sign with RSASSA-PSS (an RSA CA; default: the scheme of the CA's own "
                     "certificate)");
    // The new key's kind; the CA signs with its own key's scheme either way.
    add_curve_options(command, o.kind.ecdsa, o.kind.curve, o.kind.curve_given, nullptr);
    command.add_option("--key-out", o.key_out, "Private key file (default ./<first name>.key)");
    command.add_option("--cert-out", o.cert_out,
                       "Certificate file (default ./<first name>.crt; a wildcard's * is "
                       "written _wildcard)");
    CLI::Option* encrypt = command.add_flag(
        "--encrypt-key", o.encrypt_key,
        "Protect the new key file with a passphrase (PKCS#8, PBES2: PBKDF2-HMAC-SHA-256, "
        "AES-256-CBC)");
    command
        .add_option("--passphrase-file", o.passphrase_file,
                    "With --encrypt-key: the new key's passphrase, the first line of the file "
                    "(\"-\" for standard input); without it the terminal asks twice")
        ->type_name("FILE")
        ->needs(encrypt);
    add_ca_passphrase_option(command, o.ca_passphrase_file);
    add_db_option(command, o.db_url);
    // Captures the shared_ptr and the parser-owned Option pointer by value, so both are still
    // valid when the parser calls the closure later.
    return [options, days] { return run_issue(*options, days->count() > 0); };
}

const CommandRegistration registration{
    {"issue", "Generate a fresh key and a certificate for the names, signed by the local CA",
     &setup}};

} // namespace
