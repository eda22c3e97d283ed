// `selfsign`: a fresh key and a self-signed X.509 v3 certificate.

#include <memory>

#include <CLI/CLI.hpp>

#include "cli/command_registry.h"
#include "cli/generate_job.h"

namespace {

// The same subject, alternative-name, key and output options as request, plus --ca and --days. The
// lambda keeps the options alive after setup returns.
CommandRun setup(CLI::App& command) {
    auto options = std::make_shared<GenerateOptions>();
    GenerateOptions& o = *options;
    add_subject_options(command, o);
    command
        .add_option(option(generate_field::alt_name), o.alt_names,
                    "Alternative name: DNS name, IP address or e-mail address; "
                    "repeat the option for more names")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command.add_flag("--ca", o.is_ca, "Make a CA certificate");
    add_key_options(command, o);
    CLI::Option* days = command
                            .add_option(option(generate_field::days), o.days,
                                        "Validity in days (default: one year)")
                            ->type_name("DAYS");
    add_output_options(command, o, GenerateKind::self_signed, "Certificate file to write (PEM)");
    // days_given is set when the command runs, after parsing: count() shows whether --days
    // appeared, so the job can tell an explicit value from the one-year default in the help.
    return [options, days] {
        options->days_given = days->count() > 0;
        return run_generate_job(GenerateKind::self_signed, *options);
    };
}

const CommandRegistration registration{
    {"selfsign", "Generate a fresh key and a self-signed X.509 v3 certificate", &setup}};

} // namespace
