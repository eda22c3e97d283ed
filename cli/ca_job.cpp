/*
 * Gathers what the local-CA commands share: options bound into strings the caller owns, the typed
 * --bits and --days turned into a job's numbers, the key kind, the CA key's passphrase, and the
 * mapping of a job's ca_outcome to an error line and an exit status. ca_key_inputs in the header
 * chains ca_numbers and then ca_key_kind. report_ca_outcome takes its status from ca_exit_status
 * and its words from describe, which quotes the text held in CaTyped. run_ca_job gives a job its
 * cancel flag for as long as it runs.
 */
#include "cli/ca_job.h"

#include <cstdio>

#include <CLI/CLI.hpp>

#include "base/result_text.h"
#include "ca/result_codes.h"
#include "cli/diagnostics.h"
#include "cli/input_rules.h"
#include "cli/interrupts.h"
#include "cli/passphrase_input.h"
#include "x509/write/result_codes.h"

// CLI11 writes the parsed value into folder while parsing, so the string must outlive the parse;
// the default named in the help text is not applied here.
void add_ca_dir_option(CLI::App& command, std::string& folder) {
    command
        .add_option("--ca-dir", folder,
                    "The CA's folder (default: $CERTIVANE_CA_DIR, else "
                    "${XDG_DATA_HOME:-~/.local/share}/certivane/ca)")
        ->type_name("DIR");
}

void add_db_option(CLI::App& command, std::string& url) {
    command
        .add_option("--db", url,
                    "The CA's database: postgresql://user@host:port/dbname for a CA shared by "
                    "several machines (default: $CERTIVANE_DB, else the folder's ca.conf, else "
                    "ca.db in the CA folder)")
        ->type_name("URL");
}

// Only these three store codes count as a failed write (status 3); every other store code,
// including any not listed here, gives status 2 as refused input.
int store_exit_status(std::int32_t code) {
    return code == kStoreReadOnlyFolder || code == kStoreFailed || code == kStoreConfigUnwritable
               ? kExitFailed
               : kExitUsage;
}

void add_ca_passphrase_option(CLI::App& command, std::string& file) {
    command
        .add_option("--ca-passphrase-file", file,
                    "The CA key's passphrase when it has one: the first line of the file, \"-\" "
                    "for standard input; without it the terminal asks")
        ->type_name("FILE");
}

// The --days option is returned so the caller can ask whether it was typed; --client is a plain
// flag.
CLI::Option* add_issued_profile_options(CLI::App& command, std::string& days, bool& client) {
    CLI::Option* option =
        command
            .add_option("--days", days,
                        "Validity in days (default 397); never past the CA's own expiry")
            ->type_name("DAYS");
    command.add_flag("--client", client,
                     "Usable as a TLS client certificate too (clientAuth beside serverAuth)");
    return option;
}

// Both outputs are cleared first, so on an unprotected key or an error *held is empty and *use is
// null. On success *use points inside *held, so the caller must keep *held alive and unmoved while
// the job uses *use.
int ca_key_passphrase(const std::string& folder, const std::string& file,
                      std::optional<keys::Passphrase>* held, const keys::Passphrase** use) {
    held->reset();
    *use = nullptr;
    if (!ca_key_protected(folder))
        return kExitDone;
    keys::Passphrase passphrase;
    // ca_show is called only for the folder's name as the prompt shows it.
    const ca_status status = ca_show(folder);
    // PassphraseUse::existing asks for an existing passphrase rather than a new one; a nonzero rc
    // is the status obtain_passphrase chose after its own error line, passed on unchanged.
    if (const int rc =
            obtain_passphrase({"--ca-passphrase-file", file}, PassphraseUse::existing,
                              "Passphrase for the CA key in " + status.folder + ": ", &passphrase);
        rc != kExitDone)
        return rc;
    *held = std::move(passphrase);
    *use = &**held;
    return kExitDone;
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
    case ca_stage::store:
        return store_exit_status(outcome.code);
    // cancelled, and any stage value not listed above, leaves the switch and gives 130.
    case ca_stage::cancelled:
        break;
    }
    return kExitInterrupted;
}

// bits may be null for a job that makes no key, and then the --bits text is not read. Text that
// decimal cannot read, such as "abc", gives the error line here. A number is passed on as it is,
// for the job's own rules to judge.
std::optional<InputError> ca_numbers(const CaTyped& typed, bool days_given, std::int32_t* bits,
                                     std::optional<std::int32_t>* days) {
    if (bits != nullptr) {
        const std::optional<std::int32_t> value = decimal(typed.key_bits);
        if (!value)
            return InputError{"--bits", not_a_key_size(typed.key_bits)};
        *bits = *value;
    }
    if (days_given) {
        const std::optional<std::int32_t> value = decimal(typed.days);
        if (!value)
            return InputError{"--days", not_a_number_of_days(typed.days)};
        *days = *value;
    }
    return std::nullopt;
}

// With neither --ecdsa nor --curve the key is RSA, and *curve and *bits are left untouched.
// Otherwise the curve starts as P-256 and a typed --curve replaces it through curve_rule. When
// --bits was not typed, the length ca_numbers wrote is replaced by 0, so --ecdsa alone gives curve
// p256 and bits 0. A typed --bits is kept so that the job refuses it.
std::optional<InputError> ca_key_kind(const KeyKindTyped& typed,
                                      std::optional<keys::EcCurve>* curve, std::int32_t* bits) {
    if (!typed.ecdsa && !typed.curve_given)
        return std::nullopt;
    keys::EcCurve chosen = keys::EcCurve::p256;
    if (typed.curve_given && curve_rule(typed.curve, &chosen) != 0)
        return InputError{"--curve", not_a_curve(typed.curve)};
    *curve = chosen;
    if (!typed.bits_given)
        *bits = 0;
    return std::nullopt;
}

namespace {

// These are the codes of the output path checks, which describe hands to path_refusal.
bool is_path_code(std::int32_t code) {
    return code == kPathIsFolder || code == kPathNotRegularFile || code == kPathFolderMissing ||
           code == kPathFolderNotFolder || code == kPathFolderNotWritable;
}

} // namespace

// Empty for ca_field::none or any value not listed; names is a positional argument, so it is shown
// as NAME.
std::string ca_option(ca_field field) {
    switch (field) {
    case ca_field::folder:
        return "--ca-dir";
    case ca_field::names:
        return "NAME";
    case ca_field::common_name:
        return "--cn";
    case ca_field::organization:
        return "--org";
    case ca_field::key_bits:
        return "--bits";
    case ca_field::scheme:
        return "--pss";
    case ca_field::days:
        return "--days";
    case ca_field::none:
        break;
    }
    return {};
}

namespace {

InputError describe(const ca_outcome& outcome, const CaTyped& typed) {
    using F = ca_field;
    // When there is no field, the outcome's own subject, such as a file name, is used instead of
    // an option.
    const std::string subject =
        outcome.field == F::none ? outcome.subject : ca_option(outcome.field);
    if (outcome.stage == ca_stage::invalid_input) {
        if (outcome.field == F::key_bits && outcome.code == kKeyBitsWithCurve)
            return {subject, "a key length is for RSA keys; an ECDSA key's size is its curve's "
                             "(--curve p256 or p384)"};
        if (outcome.field == F::key_bits)
            return {subject, not_a_key_size(typed.key_bits)};
        // A --days text that reads as 1 or more and was still refused is reported as running past
        // the year 9999, for example 3000000. A text like 0 or -5 gets the generic days message.
        if (outcome.field == F::days) {
            const std::optional<std::int32_t> days = decimal(typed.days);
            if (days && *days >= 1)
                return {subject, typed.days + " days end after the year 9999"};
            return {subject, not_a_number_of_days(typed.days)};
        }
        if (outcome.field == F::common_name || outcome.field == F::organization)
            return {subject, text_reason(outcome.code, outcome.field == F::common_name
                                                           ? generate_field::common_name
                                                           : generate_field::organization)};
        // Path codes are always worded against --cert-out, whatever the subject is.
        if (is_path_code(outcome.code))
            return path_refusal(outcome.code, "--cert-out", subject);
    }
    // When there is no subject at all, a key_generation outcome is labelled "key generation" and
    // any other stage "signature".
    if (subject.empty())
        return {outcome.stage == ca_stage::key_generation ? "key generation" : "signature",
                std::string(result_text(outcome.code))};
    return {subject, std::string(result_text(outcome.code))};
}

} // namespace

int report_ca_outcome(const ca_outcome& outcome, const CaTyped& typed) {
    // The status is fixed first, so every branch below returns what ca_exit_status gives.
    const int status = ca_exit_status(outcome);
    if (outcome.stage == ca_stage::cancelled) {
        report_error("interrupted", status);
        return status;
    }
    if (outcome.ok()) {
        // A done outcome may still warn that the CA key file is readable by others; status 0 is
        // kept.
        if (outcome.ca_key_exposed)
            report_error("warning", std::string(kCaKeyName) +
                                        " can be read by other users of this machine; "
                                        "make it owner-only (chmod 600) in the CA folder");
        return status;
    }
    const InputError error = describe(outcome, typed);
    report_error(error.subject, error.reason, status);
    // A non-empty serial on a failed outcome means the certificate was already recorded. The note
    // therefore points to exporting it rather than issuing it again.
    if (!outcome.serial.empty())
        report_error("note",
                     "the certificate is recorded with serial " + outcome.serial +
                         "; `certivane-cli ca export " + outcome.serial +
                         " --cert-out FILE` writes it again",
                     status);
    return status;
}

// params is taken by value so that its cancel pointer can be set on this copy. The guard lives
// only until the job returns.
template <typename Params> ca_outcome run_ca_job(ca_outcome (*job)(const Params&), Params params) {
    InterruptGuard guard;
    params.cancel = &interrupted();
    ca_outcome outcome = job(params);
    return outcome;
}

// Explicit instantiations for the three job kinds. The template is defined only in this file, so
// any other parameter type would fail to link.
template ca_outcome run_ca_job(ca_outcome (*)(const ca_init_params&), ca_init_params);
template ca_outcome run_ca_job(ca_outcome (*)(const ca_issue_params&), ca_issue_params);
template ca_outcome run_ca_job(ca_outcome (*)(const ca_sign_params&), ca_sign_params);
