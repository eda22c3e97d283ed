#pragma once
// What the local-CA commands share (`ca init`, `ca show`, `issue`, `sign`):
// the --ca-dir option, the run of the core's job under the interrupt guard,
// and how an outcome is told: the files on standard output, warnings and
// the one-line error on standard error, the exit status.

#include <cstdint>
#include <optional>
#include <string>

#include "ca/issuance.h"
#include "ca/show.h"
#include "cli/diagnostics.h"
#include "keys/passphrase.h"
#include "keys/private_key.h"

namespace CLI {
class App;
class Option;
} // namespace CLI

// --ca-dir DIR, with the default folder in its help.
void add_ca_dir_option(CLI::App& command, std::string& folder);

// --db URL: the CA's database when not ca.db in its folder.
void add_db_option(CLI::App& command, std::string& url);

// The exit status of a store that failed: 3 for a folder it cannot write
// or a write that failed, else 2 (damaged, foreign, unreachable, refused).
int store_exit_status(std::int32_t code);

// --ca-passphrase-file FILE, for a CA whose key is under a passphrase.
void add_ca_passphrase_option(CLI::App& command, std::string& file);

// --days DAYS and --client, the profile of a certificate the CA issues
// (`issue`, `sign`); returns --days, to tell whether it was given.
CLI::Option* add_issued_profile_options(CLI::App& command, std::string& days, bool& client);

// ca.key's passphrase when it is protected (asked once on the terminal
// unless `file` names it), into *held and *use pointed at it; nothing and a
// null *use when it is not. 0, or the exit status after the error line.
int ca_key_passphrase(const std::string& folder, const std::string& file,
                      std::optional<keys::Passphrase>* held, const keys::Passphrase** use);

// The exit status of an outcome: 0 done, 2 refused input (a missing or
// existing CA, a name not permitted, an unusable request), 3 a key, a
// signature or a file that could not be made, 130 interrupted.
int ca_exit_status(const ca_outcome& outcome);

// What was typed for the numbers, to quote it back in a refusal.
struct CaTyped {
    std::string key_bits;
    std::string days;
};

// --bits and --days (when given) as numbers for the job; the error line of
// a text that is no number at all. The job's rules judge the numbers.
std::optional<InputError> ca_numbers(const CaTyped& typed, bool days_given, std::int32_t* bits,
                                     std::optional<std::int32_t>* days);

// The key kind of --ecdsa / --curve: nothing for RSA, else the curve, and
// then the key length only when --bits was typed (which the job refuses).
// The error line of a curve name that is none.
struct KeyKindTyped {
    bool ecdsa = false;
    std::string curve;
    bool curve_given = false;
    bool bits_given = false;
};
std::optional<InputError> ca_key_kind(const KeyKindTyped& typed,
                                      std::optional<keys::EcCurve>* curve, std::int32_t* bits);

// ca_numbers then ca_key_kind, into the parameters of a job that makes a
// key (`ca init`, `issue`): the error line of the first that refuses.
template <typename Params>
std::optional<InputError> ca_key_inputs(const CaTyped& typed, bool days_given,
                                        const KeyKindTyped& kind, Params* params) {
    if (std::optional<InputError> bad =
            ca_numbers(typed, days_given, &params->key_bits, &params->validity_days))
        return bad;
    return ca_key_kind(kind, &params->curve, &params->key_bits);
}

// The option (or argument) by which the command line names a CA job's input.
std::string ca_option(ca_field field);

// Reports a failed outcome on standard error in the words the generator
// commands use for the same inputs, or the warnings of a done one, and
// returns ca_exit_status.
int report_ca_outcome(const ca_outcome& outcome, const CaTyped& typed = {});

// Runs a job with interrupts turned into its cancel flag.
template <typename Params> ca_outcome run_ca_job(ca_outcome (*job)(const Params&), Params params);
