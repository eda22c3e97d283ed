#include "cli/generate_job.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "cli/diagnostics.h"
#include "cli/input_checks.h"
#include "x509/jobs/generate.h"
#include "x509/jobs/result_text.h"

namespace fs = std::filesystem;

namespace {

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_interrupt(int) {
    g_interrupted.store(true);
}

// An interrupt asks the job to stop between its steps, so that no file is
// left half-written; a second one ends the process at once (SA_RESETHAND).
class InterruptGuard {
  public:
    InterruptGuard() {
        struct sigaction action {};
        action.sa_handler = on_interrupt;
        action.sa_flags = static_cast<int>(SA_RESETHAND);
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &action, &previous_[i]);
    }
    ~InterruptGuard() {
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &previous_[i], nullptr);
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

  private:
    static constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};
    std::array<struct sigaction, 3> previous_{};
};

// The job writes into files beside the targets that only replace the
// targets once both are complete: a failed or interrupted run leaves the
// earlier key and certificate as they were.
std::string staging_path(const std::string& target) {
    const fs::path path(target);
    std::string name = ".";
    name += path.filename().string();
    name += ".certivane-";
    name += std::to_string(::getpid());
    return (path.parent_path() / name).string();
}

void discard(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// Every check, in the order of the options, into the job's parameters.
InputCheck job_params(GenerateKind kind, const GenerateOptions& o, generate_params* params) {
    const bool certificate = kind == GenerateKind::self_signed;
    InputCheck checks[] = {
        check_text("--cn", o.subject.common_name, kMaxCommonName, true),
        o.subject.country.empty() ? std::nullopt : check_country(o.subject.country),
        check_text("--state", o.subject.state, kMaxState, false),
        check_text("--locality", o.subject.locality, kMaxLocality, false),
        check_text("--org", o.subject.organization, kMaxOrganization, false),
        check_text("--unit", o.subject.unit, kMaxUnit, false),
        certificate ? check_alt_names(o.alt_names) : std::nullopt,
        check_key_bits(o.key_bits, &params->key_bits),
        certificate && o.days_given
            ? check_days(o.days, std::chrono::system_clock::now(), &params->validity_days)
            : std::nullopt,
        check_output_paths(
            {{"--key-out", o.key_out}, {certificate ? "--cert-out" : "--out", o.output}}),
    };
    for (InputCheck& check : checks) {
        if (check)
            return check;
    }
    params->sign_scheme = o.pss ? x509::SignScheme::pss : x509::SignScheme::pkcs1;
    params->subject = o.subject;
    if (certificate) {
        params->is_ca = o.is_ca;
        params->alt_names = o.alt_names;
    }
    params->key_path = staging_path(o.key_out);
    params->output_path = staging_path(o.output);
    params->cancel = &g_interrupted;
    return std::nullopt;
}

int report_outcome(const generate_outcome& outcome, const GenerateOptions& o) {
    const std::string_view text = result_text(outcome.code);
    switch (outcome.stage) {
    case generate_stage::invalid_input:
        return report_error("input", text);
    case generate_stage::key_generation:
        return report_error("key generation", text, kExitFailed);
    case generate_stage::key_file:
        return report_error(o.key_out, text, kExitFailed);
    case generate_stage::signature:
        return report_error("signature", text, kExitFailed);
    case generate_stage::output_file:
        return report_error(o.output, text, kExitFailed);
    case generate_stage::cancelled:
    case generate_stage::done:
        break;
    }
    report_error("interrupted");
    return kExitInterrupted;
}

// Moves the finished files into place, the key first.
int publish(const generate_params& params, const GenerateOptions& o) {
    const std::pair<const std::string*, const std::string*> moves[] = {
        {&params.key_path, &o.key_out}, {&params.output_path, &o.output}};
    for (const auto& [from, to] : moves) {
        if (std::rename(from->c_str(), to->c_str()) != 0) {
            const int error = errno;
            discard(params.key_path);
            discard(params.output_path);
            return report_error(*to, errno_text(error), kExitFailed);
        }
    }
    return kExitDone;
}

} // namespace

void add_subject_options(CLI::App& command, GenerateOptions& o) {
    x509::Subject& s = o.subject;
    command.add_option("--cn", s.common_name, "Common name (required)")->required();
    command.add_option("--country", s.country, "Country, two letters");
    command.add_option("--state", s.state, "State or province");
    command.add_option("--locality", s.locality, "Locality");
    command.add_option("--org", s.organization, "Organization");
    command.add_option("--unit", s.unit, "Organizational unit");
}

void add_key_options(CLI::App& command, GenerateOptions& o) {
    command.add_flag("--pss", o.pss, "Sign with RSASSA-PSS instead of PKCS#1 v1.5 (both SHA-256)");
    command.add_option("--bits", o.key_bits, "Key length: 2048, 3072 or 4096 (default 2048)")
        ->type_name("BITS");
}

void add_output_options(CLI::App& command, GenerateOptions& o, const std::string& output_option,
                        const std::string& output_help) {
    command.add_option("--key-out", o.key_out, "Private key file to write (PEM)")->required();
    command.add_option(output_option, o.output, output_help)->required();
}

int run_generate_job(GenerateKind kind, const GenerateOptions& o) {
    generate_params params;
    if (InputCheck bad = job_params(kind, o, &params))
        return report_error(bad->subject, bad->reason);

    generate_outcome outcome;
    {
        InterruptGuard guard;
        outcome = kind == GenerateKind::self_signed ? generate_self_signed(params)
                                                    : generate_request(params);
        if (outcome.stage == generate_stage::done && g_interrupted.load())
            outcome = generate_outcome{generate_stage::cancelled, 0};
        if (outcome.stage != generate_stage::done) {
            discard(params.key_path);
            discard(params.output_path);
            return report_outcome(outcome, o);
        }
        return publish(params, o);
    }
}
