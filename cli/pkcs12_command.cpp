// `pkcs12 export` and `pkcs12 import`: a key with its certificate and chain
// into one protected bundle (.p12/.pfx) as browsers, Java and Windows
// import it, and such a bundle back into key and certificate files.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "base/result_text.h"
#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "cli/input_rules.h"
#include "cli/passphrase_input.h"
#include "jobs/pkcs12_jobs.h"
#include "keys/key_encoding.h"
#include "keys/result_codes.h"
#include "x509/write/result_codes.h"

namespace {

// Options of both subcommands in one object: setup binds every CLI option to a field here, the
// fields of the subcommand not run stay at their defaults, and the run lambda picks export or
// import by which subcommand CLI11 parsed.
struct Pkcs12Options {
    // export
    std::string cert;
    std::string key;
    std::string chain;
    // Empty unless --name is given; an unusable name comes back from export_pkcs12 as
    // kPkcs12NameInvalid and is reported against --name.
    std::string name;
    std::string out;
    // import
    std::string bundle;
    std::string key_out;
    std::string cert_out;
    std::string chain_out;
    // --pkcs8 and --encrypt-key exclude each other at parse time; with --encrypt-key run_import
    // writes an encrypted PKCS#8 key whatever this flag says.
    bool pkcs8 = false;
    bool encrypt_key = false;
    // both
    std::string passphrase_file;
    std::string key_passphrase_file;
    // Excludes --passphrase-file; when set, bundle_passphrase gives an empty passphrase without
    // reading a file or prompting.
    bool no_passphrase = false;
    // Set by setup so the run lambda can ask which subcommand was parsed; the lambda tests only
    // export_command.
    CLI::App* export_command = nullptr;
    CLI::App* import_command = nullptr;
};

// The output-file codes that count as a failure to write rather than a usage error; report_outcome
// consults them only for the output_file stage.
bool is_write_failure(std::int32_t rc) {
    return rc == kWriteCannotCreate || rc == kWriteFailed || rc == kWriteCannotReplace;
}

// kExitFailed only when the output_file stage failed with one of the write codes; every other
// stage or code is kExitUsage. The message is the code's result_text, printed against subject.
int report_outcome(const pkcs12_outcome& outcome, const std::string& subject) {
    const int status = outcome.stage == pkcs12_stage::output_file && is_write_failure(outcome.code)
                           ? kExitFailed
                           : kExitUsage;
    return report_error(subject, result_text(outcome.code), status);
}

// The bundle's passphrase: none when asked for, else from the file or the
// terminal.
int bundle_passphrase(const Pkcs12Options& o, PassphraseUse use, const std::string& file,
                      keys::Passphrase* out) {
    if (o.no_passphrase) {
        *out = keys::Passphrase();
        return kExitDone;
    }
    // For export the file named is the bundle to be written (o.out); for import it is the bundle
    // read.
    const std::string prompt = use == PassphraseUse::existing ? "Passphrase for " + file + ": "
                                                              : "New passphrase for " + file + ": ";
    // The file source is always --passphrase-file; `use` tells obtain_passphrase whether the
    // passphrase is new or existing.
    return obtain_passphrase({"--passphrase-file", o.passphrase_file}, use, prompt, out);
}

// Steps in order: output path, passphrase-source conflict, key, bundle passphrase, export. Each
// step returns at its first failure, so a bad --out never leads to a prompt. A failing stage is
// reported against the input that stage read.
int run_export(const Pkcs12Options& o) {
    if (std::optional<InputError> bad = check_output_paths({{"--out", o.out}}))
        return report_error(bad->subject, bad->reason);
    const PassphraseSource key_source{"--key-passphrase-file", o.key_passphrase_file};
    // The key passphrase and the bundle passphrase could both name "-"; standard input can give
    // only one, so the conflict is refused before either is read.
    if (both_read_stdin(key_source, {"--passphrase-file", o.passphrase_file}))
        return report_error("--key-passphrase-file",
                            "standard input can give only one of the passphrases");
    keys::PrivateKey key;
    // The key is read with its own passphrase source before the bundle passphrase is asked.
    // read_key_file prints its own error, so its status is returned unchanged.
    if (const int status = read_key_file(o.key, key_source, &key); status != kExitDone)
        return status;
    keys::Passphrase passphrase;
    if (const int status = bundle_passphrase(o, PassphraseUse::new_bundle, o.out, &passphrase);
        status != kExitDone)
        return status;
    // params points at key and passphrase on this frame; both stay alive until export_pkcs12
    // returns.
    pkcs12_export_params params;
    params.certificate_path = o.cert;
    params.chain_path = o.chain;
    params.output_path = o.out;
    params.friendly_name = o.name;
    params.key = &key;
    params.key_path = o.key;
    params.passphrase = &passphrase;
    const pkcs12_outcome outcome = export_pkcs12(params);
    // A chain failure names o.chain and a key failure o.key. Bundle and output-file failures, and
    // any stage not listed, fall through to the report against o.out.
    switch (outcome.stage) {
    case pkcs12_stage::done:
        return kExitDone;
    case pkcs12_stage::certificate:
        return report_outcome(outcome, o.cert);
    case pkcs12_stage::chain:
        return report_outcome(outcome, o.chain);
    case pkcs12_stage::key:
        return report_outcome(outcome, o.key);
    case pkcs12_stage::invalid_input:
        // kPkcs12NameInvalid blames --name and kPkcs12OutputIsInput the output path; any other
        // code gets the word "input".
        return report_outcome(outcome, outcome.code == kPkcs12NameInvalid     ? "--name"
                                       : outcome.code == kPkcs12OutputIsInput ? o.out
                                                                              : "input");
    case pkcs12_stage::bundle:
    case pkcs12_stage::output_file:
        break;
    }
    return report_outcome(outcome, o.out);
}

int run_import(const Pkcs12Options& o) {
    // --key-out and --cert-out are required by the parser. --chain-out is checked only when given,
    // since an empty string is no path to check.
    std::vector<std::pair<std::string, std::string>> outputs = {{"--key-out", o.key_out},
                                                                {"--cert-out", o.cert_out}};
    if (!o.chain_out.empty())
        outputs.emplace_back("--chain-out", o.chain_out);
    if (std::optional<InputError> bad = check_output_paths(outputs))
        return report_error(bad->subject, bad->reason);
    const PassphraseSource key_source{"--key-passphrase-file", o.key_passphrase_file};
    // Only --encrypt-key makes import read a key passphrase, so only then can the two sources
    // clash on standard input.
    if (o.encrypt_key && both_read_stdin(key_source, {"--passphrase-file", o.passphrase_file}))
        return report_error("--key-passphrase-file",
                            "standard input can give only one of the passphrases");
    // Without --encrypt-key the key is written unprotected and a key passphrase file would go
    // unused, so giving one is refused.
    if (!o.encrypt_key && !o.key_passphrase_file.empty())
        return report_error("--key-passphrase-file", "needs --encrypt-key");
    keys::Passphrase passphrase, key_passphrase;
    // The bundle passphrase is asked before the new key passphrase, so terminal prompts come in
    // that order.
    if (const int status = bundle_passphrase(o, PassphraseUse::existing, o.bundle, &passphrase);
        status != kExitDone)
        return status;
    pkcs12_import_params params;
    params.bundle_path = o.bundle;
    params.passphrase = &passphrase;
    params.key_path = o.key_out;
    params.certificate_path = o.cert_out;
    params.chain_path = o.chain_out;
    // Without flags: traditional. --pkcs8: PKCS#8. --encrypt-key: encrypted PKCS#8, set just
    // below.
    params.key_format = o.pkcs8 ? keys::KeyFileFormat::pkcs8 : keys::KeyFileFormat::traditional;
    if (o.encrypt_key) {
        params.key_format = keys::KeyFileFormat::pkcs8_encrypted;
        if (const int status =
                obtain_passphrase(key_source, PassphraseUse::new_key,
                                  "New passphrase for " + o.key_out + ": ", &key_passphrase);
            status != kExitDone)
            return status;
        params.key_passphrase = &key_passphrase;
    }
    pkcs12_import_facts facts;
    const pkcs12_outcome outcome = import_pkcs12(params, &facts);
    if (!outcome.ok()) {
        // An output failure names both outputs, since the outcome carries no path.
        if (outcome.stage == pkcs12_stage::output_file)
            return report_outcome(outcome, "--key-out, --cert-out");
        return report_outcome(outcome, o.bundle);
    }
    // Leftover chain certificates do not fail the import: exit stays 0, with one warning giving
    // the count, such as "2 more certificate(s)".
    if (facts.chain_certificates > 0 && o.chain_out.empty())
        std::fprintf(stderr,
                     "%s: %s: %zu more certificate(s) in the bundle not written; name a file "
                     "with --chain-out\n",
                     std::string(kProgramName).c_str(), o.bundle.c_str(), facts.chain_certificates);
    return kExitDone;
}

// The same three options for both subcommands; only the help texts differ between export and
// import.
void add_passphrase_options(CLI::App* command, Pkcs12Options& o, const std::string& file_help,
                            const std::string& key_help) {
    CLI::Option* file =
        command->add_option("--passphrase-file", o.passphrase_file, file_help)->type_name("FILE");
    command
        ->add_flag("--no-passphrase", o.no_passphrase,
                   "The bundle has an empty passphrase (some importers refuse that)")
        ->excludes(file);
    command->add_option("--key-passphrase-file", o.key_passphrase_file, key_help)
        ->type_name("FILE");
}

CommandRun setup(CLI::App& command) {
    // With 1, CLI11 demands exactly one subcommand, so a bare `pkcs12` is a parse error.
    command.require_subcommand(1);
    // Shared ownership: CLI11 writes into these fields while parsing, after setup has returned,
    // and the run lambda keeps the object alive.
    auto options = std::make_shared<Pkcs12Options>();
    Pkcs12Options& o = *options;

    CLI::App* out = command.add_subcommand(
        "export", "Bundle a key with its certificate and chain into a PKCS#12 file (.p12) "
                  "under a passphrase (PBES2 AES-256-CBC, HMAC-SHA-256), as OpenSSL 3 writes it");
    out->add_option("--cert", o.cert,
                    "The key's certificate (PEM or DER); more certificates in the file join the "
                    "chain")
        ->required();
    out->add_option("--key", o.key, "Its private key (PEM or DER; may be protected)")->required();
    out->add_option("--chain", o.chain, "Chain certificates to include, in order (PEM)");
    out->add_option("--name", o.name, "Friendly name (default: the certificate's common name)");
    out->add_option("--out", o.out, "Bundle to write (owner-only)")->required();
    add_passphrase_options(out, o,
                           "The bundle's new passphrase: the first line of the file, \"-\" for "
                           "standard input; without it the terminal asks twice",
                           "The key file's passphrase when it is protected");
    o.export_command = out;

    CLI::App* in = command.add_subcommand(
        "import", "Write the key and certificates of a PKCS#12 bundle into PEM files");
    in->add_option("BUNDLE", o.bundle, "The PKCS#12 file (.p12, .pfx)")->required();
    in->add_option("--key-out", o.key_out, "Private key file to write (owner-only)")->required();
    in->add_option("--cert-out", o.cert_out, "The key's certificate to write (PEM)")->required();
    in->add_option("--chain-out", o.chain_out, "The other certificates to write (PEM)");
    CLI::Option* pkcs8 = in->add_flag("--pkcs8", o.pkcs8, "Write the key as PKCS#8");
    in->add_flag("--encrypt-key", o.encrypt_key,
                 "Protect the key file with a new passphrase (PKCS#8, PBES2 AES-256-CBC)")
        ->excludes(pkcs8);
    add_passphrase_options(in, o,
                           "The bundle's passphrase: the first line of the file, \"-\" for "
                           "standard input; without it the terminal asks",
                           "With --encrypt-key: the key file's new passphrase");
    o.import_command = in;

    return [options] {
        // One subcommand is required, so if export was not parsed the run is an import.
        return options->export_command->parsed() ? run_export(*options) : run_import(*options);
    };
}

const CommandRegistration registration{
    {"pkcs12", "PKCS#12 bundles: export a key with its certificates, import one into files",
     &setup}};

} // namespace
