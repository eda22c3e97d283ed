/*
 * Turns the generator subcommands' options into a generate_params and checks them with the job's
 * own rules. It then asks for the new key's passphrase when one is wanted, and runs the
 * self-signed or request job under an interrupt guard. describe_refusal words each refusal, before
 * or after the run, in terms of the option as typed. Each failing stage maps to an exit status: 2
 * for refused input, 3 for a key, signature or file that could not be made, and 130 for an
 * interrupt. The add_*_options functions bind CLI11 options straight into a GenerateOptions, which
 * must outlive the parse.
 */
#include "cli/generate_job.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <optional>
#include <system_error>

#include <CLI/CLI.hpp>

#include "base/result_text.h"
#include "cli/diagnostics.h"
#include "cli/input_rules.h"
#include "cli/interrupts.h"
#include "cli/passphrase_input.h"
#include "jobs/generate.h"
#include "jobs/generate_inputs.h"

namespace {

// The options as the job's parameters, with the target paths themselves:
// the rules judge the files the user named.
std::optional<InputError> job_params(GenerateKind kind, const GenerateOptions& o,
                                     generate_params* params) {
    // The length text is parsed first, even for ECDSA, so an unreadable --bits is refused before
    // the key kind is looked at.
    const std::optional<std::int32_t> bits = decimal(o.key_bits);
    if (!bits)
        return InputError{option(generate_field::key_bits), not_a_key_size(o.key_bits)};
    params->key_bits = *bits;
    params->sign_scheme = o.pss ? x509::SignScheme::pss : x509::SignScheme::pkcs1;
    // ECDSA replaces the scheme chosen above with one fixed by the curve, P-256 unless --curve
    // picks another. The key length becomes 0 unless --bits was typed.
    if (o.ecdsa || o.curve_given) {
        keys::EcCurve curve = keys::EcCurve::p256;
        if (o.curve_given && curve_rule(o.curve, &curve) != 0)
            return InputError{"--curve", not_a_curve(o.curve)};
        params->sign_scheme = ecdsa_scheme(curve);
        // No length of its own: one typed is refused by the rules.
        params->key_bits = o.bits_given ? *bits : 0;
    }
    // Only a self-signed certificate has a validity, so for a request --days is not read; without
    // --days the job's default applies.
    if (kind == GenerateKind::self_signed && o.days_given) {
        const std::optional<std::int32_t> days = decimal(o.days);
        if (!days)
            return InputError{option(generate_field::days), not_a_number_of_days(o.days)};
        params->validity_days = *days;
    }
    params->subject = o.subject;
    params->alt_names = o.alt_names;
    if (kind == GenerateKind::self_signed)
        params->is_ca = o.is_ca;
    params->key_path = o.key_out;
    params->output_path = o.output;
    const generate_kind job =
        kind == GenerateKind::self_signed ? generate_kind::self_signed : generate_kind::request;
    // The full rule check runs here, before any passphrase prompt or key generation, so a refused
    // input never prompts or writes.
    if (const input_problem refused = check_generate_inputs(*params, job))
        return describe_refusal(refused, kind, o, *params);
    return std::nullopt;
}

// run_generate_job calls this only for a stage other than done; each case names the file or the
// step at fault.
int report_outcome(const generate_outcome& outcome, GenerateKind kind, const GenerateOptions& o,
                   const generate_params& params) {
    const std::string_view text = result_text(outcome.code);
    switch (outcome.stage) {
    case generate_stage::invalid_input: {
        const InputError refused = describe_refusal(
            input_problem{outcome.field, outcome.index, outcome.code}, kind, o, params);
        return report_error(refused.subject, refused.reason);
    }
    case generate_stage::key_generation:
        return report_error("key generation", text, kExitFailed);
    case generate_stage::key_file:
        return report_error(o.key_out, text, kExitFailed);
    case generate_stage::signature:
        return report_error("signature", text, kExitFailed);
    case generate_stage::output_file:
        return report_error(o.output, text, kExitFailed);
    // cancelled ends here with the "interrupted" line and status 130.
    case generate_stage::cancelled:
    case generate_stage::done:
        break;
    }
    report_error("interrupted");
    return kExitInterrupted;
}

} // namespace

void add_subject_options(CLI::App& command, GenerateOptions& o) {
    using F = generate_field;
    x509::Subject& s = o.subject;
    command.add_option(option(F::common_name), s.common_name, "Common name (required)")->required();
    command.add_option(option(F::country), s.country, "Country, two letters");
    command.add_option(option(F::state), s.state, "State or province");
    command.add_option(option(F::locality), s.locality, "Locality");
    command.add_option(option(F::organization), s.organization, "Organization");
    command.add_option(option(F::unit), s.unit, "Organizational unit");
}

void add_key_options(CLI::App& command, GenerateOptions& o) {
    CLI::Option* pss =
        command.add_flag(option(generate_field::scheme), o.pss,
                         "Sign with RSASSA-PSS instead of PKCS#1 v1.5 (both SHA-256)");
    command
        .add_option(option(generate_field::key_bits), o.key_bits,
                    "RSA key length: " + key_size_list() + " (default 2048)")
        ->type_name("BITS")
        ->each([&o](const std::string&) { o.bits_given = true; });
    add_curve_options(command, o.ecdsa, o.curve, o.curve_given, pss);
    CLI::Option* encrypt =
        command.add_flag("--encrypt-key", o.encrypt_key,
                         "Protect the key file with a passphrase (PKCS#8, PBES2: "
                         "PBKDF2-HMAC-SHA-256, AES-256-CBC)");
    // --passphrase-file is refused unless --encrypt-key is also given.
    command
        .add_option("--passphrase-file", o.passphrase_file,
                    "With --encrypt-key: the passphrase, the first line of the file (\"-\" "
                    "for standard input); without it the terminal asks twice")
        ->type_name("FILE")
        ->needs(encrypt);
}

// pss may be null for a command without a --pss flag. When it is set, --ecdsa and --curve each
// exclude it.
void add_curve_options(CLI::App& command, bool& ecdsa, std::string& curve, bool& curve_given,
                       CLI::Option* pss) {
    CLI::Option* flag = command.add_flag(
        "--ecdsa", ecdsa,
        "Make an ECDSA key instead of an RSA key (P-256 with SHA-256 unless --curve says "
        "otherwise)");
    // As with --bits, a callback records that --curve was typed, since the string alone cannot
    // tell.
    CLI::Option* named =
        command
            .add_option("--curve", curve,
                        "The ECDSA key's curve: p256 (SHA-256) or p384 (SHA-384); implies --ecdsa")
            ->type_name("CURVE")
            ->each([&curve_given](const std::string&) { curve_given = true; });
    if (pss != nullptr) {
        flag->excludes(pss);
        named->excludes(pss);
    }
}

void add_output_options(CLI::App& command, GenerateOptions& o, GenerateKind kind,
                        const std::string& output_help) {
    command
        .add_option(option(generate_field::key_path), o.key_out, "Private key file to write (PEM)")
        ->required();
    command.add_option(option(generate_field::output_path, kind), o.output, output_help)
        ->required();
}

std::string option(generate_field field, GenerateKind kind) {
    return std::string(option_for(field, kind));
}

int run_generate_job(GenerateKind kind, const GenerateOptions& o) {
    generate_params params;
    if (const std::optional<InputError> refused = job_params(kind, o, &params))
        return report_error(refused->subject, refused->reason);
    // The cancel pointer is set here, but interrupts reach it only while the guard below is in
    // place.
    params.cancel = &interrupted();
    keys::Passphrase passphrase;
    // Asked only after the inputs have passed; a nonzero status is the one the passphrase step
    // chose after its own error line.
    if (const int status = new_key_passphrase(o.encrypt_key, o.passphrase_file,
                                              "Passphrase for the new key " + o.key_out + ": ",
                                              &passphrase, &params.key_passphrase);
        status != kExitDone)
        return status;

    InterruptGuard guard;
    // The job looks at the interrupt flag up to the moment it puts both
    // files in place, and then puts both or neither: a job that finished
    // has finished, whenever the interrupt came.
    const generate_outcome outcome =
        kind == GenerateKind::self_signed ? generate_self_signed(params) : generate_request(params);
    if (outcome.stage != generate_stage::done)
        return report_outcome(outcome, kind, o, params);
    return kExitDone;
}
