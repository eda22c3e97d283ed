// `sign REQUEST`: a certificate for a PKCS#10 request, signed by the local CA.

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/ca_job.h"
#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "cli/issued_report.h"

namespace {

// days stays as text so that ca_numbers can check and convert it and report its own error.
struct SignOptions {
    std::string request;
    std::string folder;
    std::string days;
    bool client = false;
    std::string cert_out;
    std::string ca_passphrase_file;
    std::string db_url;
};

// days_given tells ca_numbers whether --days was typed; setup derives it from the option's count.
int run_sign(const SignOptions& o, bool days_given) {
    ca_sign_params params;
    params.folder = o.folder;
    params.request_path = o.request;
    params.client = o.client;
    params.cert_path = o.cert_out;
    params.db_url = o.db_url;
    const CaTyped typed{{}, o.days};
    if (const std::optional<InputError> bad =
            ca_numbers(typed, days_given, nullptr, &params.validity_days))
        return report_error(bad->subject, bad->reason);
    // What the system says of a request that cannot be read is the clearest.
    if (std::FILE* file = std::fopen(o.request.c_str(), "rb"); file != nullptr) {
        // Only a probe: the file is closed at once, and an unreadable request is reported with the
        // system's errno text before the CA passphrase is read.
        std::fclose(file);
    } else {
        return report_error(o.request, errno_text(errno));
    }
    std::optional<keys::Passphrase> ca_passphrase;
    if (const int status = ca_key_passphrase(o.folder, o.ca_passphrase_file, &ca_passphrase,
                                             &params.ca_passphrase);
        status != kExitDone)
        return status;
    return report_issued(run_ca_job(&ca_sign, params), typed);
}

CommandRun setup(CLI::App& command) {
    auto options = std::make_shared<SignOptions>();
    SignOptions& o = *options;
    command.add_option("REQUEST", o.request, "The PKCS#10 request (PEM or DER)")->required();
    add_ca_dir_option(command, o.folder);
    CLI::Option* days = add_issued_profile_options(command, o.days, o.client);
    command.add_option("--cert-out", o.cert_out,
                       "Certificate file (default ./<first name of the request>.crt)");
    add_ca_passphrase_option(command, o.ca_passphrase_file);
    add_db_option(command, o.db_url);
    // days->count() is read when the command runs, after parsing, so it reflects whether --days
    // appeared; the closure keeps the shared options alive.
    return [options, days] { return run_sign(*options, days->count() > 0); };
}

const CommandRegistration registration{
    {"sign",
     "Issue a certificate for a PKCS#10 request: its subject and requested names, the "
     "local CA's server profile; the request's signature must verify",
     &setup}};

} // namespace
