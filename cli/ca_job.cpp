#include "cli/ca_job.h"

#include <cstdio>

#include <CLI/CLI.hpp>

#include "cli/diagnostics.h"
#include "cli/interrupts.h"
#include "x509/jobs/result_text.h"

void add_ca_dir_option(CLI::App& command, std::string& folder) {
    const std::string current = default_ca_folder();
    command
        .add_option("--ca-dir", folder,
                    "The CA's folder (default: $CERTIVANE_CA_DIR, else "
                    "${XDG_DATA_HOME:-~/.local/share}/certivane/ca" +
                        (current.empty() ? std::string() : "; here " + current) + ")")
        ->type_name("DIR");
}

int ca_exit_status(const ca_outcome& outcome) {
    switch (outcome.stage) {
    case ca_stage::done:
        return kExitDone;
    case ca_stage::invalid_input:
    case ca_stage::no_ca:
    case ca_stage::ca_exists:
    case ca_stage::ca_unusable:
    case ca_stage::not_permitted:
    case ca_stage::request_refused:
        return kExitUsage;
    case ca_stage::key_generation:
    case ca_stage::signature:
    case ca_stage::output_file:
        return kExitFailed;
    case ca_stage::cancelled:
        break;
    }
    return kExitInterrupted;
}

int report_ca_outcome(const ca_outcome& outcome) {
    const int status = ca_exit_status(outcome);
    if (outcome.stage == ca_stage::cancelled) {
        report_error("interrupted", status);
        return status;
    }
    if (outcome.ok()) {
        if (outcome.ca_key_exposed)
            report_error("warning", std::string(kCaKeyName) +
                                        " can be read by other users of this machine; "
                                        "make it owner-only (chmod 600) in the CA folder");
        return status;
    }
    std::string subject = outcome.subject;
    if (subject.empty())
        subject = outcome.stage == ca_stage::key_generation ? "key generation" : "signature";
    report_error(subject, result_text(outcome.code), status);
    return status;
}

template <typename Params> ca_outcome run_ca_job(ca_outcome (*job)(const Params&), Params params) {
    InterruptGuard guard;
    params.cancel = &interrupted();
    ca_outcome outcome = job(params);
    return outcome;
}

template ca_outcome run_ca_job(ca_outcome (*)(const ca_init_params&), ca_init_params);
template ca_outcome run_ca_job(ca_outcome (*)(const ca_issue_params&), ca_issue_params);
template ca_outcome run_ca_job(ca_outcome (*)(const ca_sign_params&), ca_sign_params);
