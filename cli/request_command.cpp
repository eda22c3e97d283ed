// `request`: a fresh key and a PKCS#10 certificate request.

#include <memory>

#include <CLI/CLI.hpp>

#include "cli/command_registry.h"
#include "cli/generate_job.h"

namespace {

// Builds the request command from the shared generate options: subject, alternative names, key and
// output, with no --days or --ca as selfsign has. The lambda keeps the options alive after setup
// returns.
CommandRun setup(CLI::App& command) {
    auto options = std::make_shared<GenerateOptions>();
    add_subject_options(command, *options);
    command
        .add_option(option(generate_field::alt_name), options->alt_names,
                    "Alternative name to ask for: a DNS name (a wildcard as *.example.test), an "
                    "IP address or an e-mail address; repeat the option for more names, written "
                    "in this order as the request's subjectAltName")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    add_key_options(command, *options);
    add_output_options(command, *options, GenerateKind::request, "Request file to write (PEM)");
    return [options] { return run_generate_job(GenerateKind::request, *options); };
}

const CommandRegistration registration{
    {"request", "Generate a fresh key and a PKCS#10 certificate request", &setup}};

} // namespace
