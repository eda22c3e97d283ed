#pragma once
// What the generator commands share: the subject and key options, and the
// run of the core's job with its files staged beside the targets. Each
// command (selfsign_command.cpp, request_command.cpp) adds its own options
// on top and calls the same job functions as the window.

#include <cstdint>
#include <string>
#include <vector>

#include "jobs/generate.h"
#include "x509/write/subject.h"

namespace CLI {
class App;
class Option;
} // namespace CLI

struct GenerateOptions {
    x509::Subject subject;
    std::vector<std::string> alt_names;
    bool is_ca = false;
    bool pss = false;
    std::string key_bits = "2048";
    bool bits_given = false;
    bool ecdsa = false;       // an ECDSA key (on P-256 unless curve says otherwise)
    std::string curve;        // --curve as typed
    bool curve_given = false; // --curve alone also chooses ECDSA
    bool encrypt_key = false;
    std::string passphrase_file; // with encrypt_key; empty: the terminal asks
    std::string days;
    bool days_given = false; // otherwise one year
    std::string key_out;
    std::string output; // the certificate or the request
};

enum class GenerateKind { self_signed, request };

// --cn, --country, --state, --locality, --org, --unit.
void add_subject_options(CLI::App& command, GenerateOptions& options);
// --pss, --bits, --ecdsa, --curve, --encrypt-key and --passphrase-file.
void add_key_options(CLI::App& command, GenerateOptions& options);
// --ecdsa and --curve NAME for the commands that make a key; both exclude
// `pss` (may be null). curve_given is set when --curve is typed.
void add_curve_options(CLI::App& command, bool& ecdsa, std::string& curve, bool& curve_given,
                       CLI::Option* pss);
// --key-out and the option naming the certificate or request file.
void add_output_options(CLI::App& command, GenerateOptions& options, GenerateKind kind,
                        const std::string& output_help);

// The option of an input (input_rules.h), as CLI11 takes it.
std::string option(generate_field field, GenerateKind kind = GenerateKind::self_signed);

// Checks every input, then generates and moves the files into place; returns
// the exit status.
int run_generate_job(GenerateKind kind, const GenerateOptions& options);
