// `ocsp-signer init`: the CA's delegated OCSP responder, a short-lived
// certificate for OCSP signing and its key in the CA folder, which `serve`
// then answers with (and issues again before it runs out).

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "ca/ocsp_signer.h"
#include "ca/show.h"
#include "cli/ca_job.h"
#include "cli/command_registry.h"
#include "cli/diagnostics.h"

namespace {

// days starts at kOcspSignerDefaultDays. The --days check keeps any typed value within 1 to
// kOcspSignerMaxDays, so run_init only sees values in that range.
struct OcspSignerOptions {
    std::string folder;
    std::string db;
    std::int32_t days = kOcspSignerDefaultDays;
    std::string ca_passphrase_file;
};

// The CA key's passphrase is obtained before ca_ocsp_signer_init runs, and a failure there returns
// its status at once. On success, the paths, the end of validity and the serial are printed first;
// report_ca_outcome gives the exit status either way.
int run_init(const OcspSignerOptions& o) {
    ocsp_signer_params params;
    params.folder = o.folder;
    params.days = o.days;
    params.db_url = o.db;
    std::optional<keys::Passphrase> passphrase;
    if (const int status =
            ca_key_passphrase(o.folder, o.ca_passphrase_file, &passphrase, &params.ca_passphrase);
        status != kExitDone)
        return status;
    const ca_outcome done = ca_ocsp_signer_init(params);
    if (done.ok()) {
        const std::string text =
            "OCSP responder certificate: " + done.certificate_path +
            "\nKey:         " + done.key_path + "\nValid until: " + utc_text(done.not_after) +
            " (serve issues the next one before then)\nSerial:      " + done.serial +
            " (recorded; `ca list` shows it)\n";
        std::fputs(text.c_str(), stdout);
    }
    return report_ca_outcome(done);
}

CommandRun setup(CLI::App& command) {
    command.require_subcommand(1);
    auto o = std::make_shared<OcspSignerOptions>();
    // init is the only subcommand, and require_subcommand(1) makes it mandatory.
    CLI::App* init = command.add_subcommand(
        "init", "Issue the CA's delegated OCSP responder certificate and key into the CA folder "
                "(OCSP signing only, no-check, short-lived); serve signs its answers with it and "
                "renews it");
    add_ca_dir_option(*init, o->folder);
    add_db_option(*init, o->db);
    init->add_option("--days", o->days, "Validity in days (default 7, at most 30)")
        ->check(CLI::Range(1, kOcspSignerMaxDays))
        ->type_name("N");
    add_ca_passphrase_option(*init, o->ca_passphrase_file);
    // The closure holds the shared_ptr, which keeps the options alive after setup returns.
    return [o] { return run_init(*o); };
}

const CommandRegistration registration{
    {"ocsp-signer",
     "The CA's delegated OCSP responder: `ocsp-signer init` issues its certificate and key, "
     "which serve then answers with",
     &setup}};

} // namespace
