// `revoke` and `unrevoke`: revocations recorded in the CA's store, by serial
// or certificate file; the next CRL and the OCSP responder tell clients.
// One line per certificate; exit 0 when each was done (or already so),
// 2 when one could not be.

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "base/result_text.h"
#include "ca/result_codes.h"
#include "ca/revocation.h"
#include "cli/ca_job.h"
#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "cli/revocation_source.h"
#include "pathval/describe.h"

namespace {

// The only values --reason accepts, checked by CLI11 IsMember before run.
constexpr const char* kReasons[] = {
    "unspecified",          "keyCompromise",   "affiliationChanged", "superseded",
    "cessationOfOperation", "certificateHold", "privilegeWithdrawn"};

struct RevokeOptions {
    std::vector<std::string> targets;
    std::string reason;
    std::string folder;
    std::string db;
};

// The serial when the store resolved one, else the text as given, and the subject after it when
// known.
std::string named(const revocation_target& t) {
    std::string text = t.serial.empty() ? t.given : t.serial;
    if (!t.subject.empty())
        text += " (" + t.subject + ")";
    return text;
}

// One line per target. An already revoked one counts as done. Any other error makes the status
// kExitUsage, but the loop goes on so that every target still gets its line.
int report(const std::vector<revocation_target>& targets, const std::string& done_text) {
    int status = kExitDone;
    for (const revocation_target& t : targets) {
        if (t.code == 0) {
            std::printf("%s: %s\n", named(t).c_str(), done_text.c_str());
        } else if (t.code == kStoreAlreadyRevoked) {
            std::printf("%s: already revoked; nothing changed\n", named(t).c_str());
        } else {
            report_error(named(t), result_text(t.code));
            status = kExitUsage;
        }
    }
    return status;
}

int run(const RevokeOptions& o, bool take_back) {
    RevokingCa revoking;
    // Revoking only records in the store, so the CA certificate is enough: no key and no
    // passphrase file.
    if (const int status = open_revoking_ca(o.folder, {}, o.db, false, &revoking);
        status != kExitDone)
        return status;
    std::vector<revocation_target> targets;
    // Each entry starts with only the given text. ca_revoke or ca_unrevoke fill in its serial,
    // subject and code.
    for (const std::string& given : o.targets) {
        revocation_target& t = targets.emplace_back();
        t.given = given;
    }
    if (take_back) {
        // A failure of the store as a whole ends the run with no per-target lines.
        if (const store_status s =
                ca_unrevoke(*revoking.store.store, revoking.ca.certificate, &targets);
            !s.ok())
            return report_store(s);
        return report(targets, "hold taken back; valid again");
    }
    // No --reason means no reason is recorded (nullopt), though the printed line says
    // "unspecified".
    const std::optional<der::RevocationReason> reason =
        o.reason.empty() ? std::nullopt : der::revocation_reason_from_text(o.reason);
    // One timestamp for every target of this run, both recorded and printed.
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    if (const store_status s =
            ca_revoke(*revoking.store.store, revoking.ca.certificate, reason, now, &targets);
        !s.ok())
        return report_store(s);
    return report(targets, "revoked on " + pathval::time_text(now) + " (" +
                               (o.reason.empty() ? "unspecified" : o.reason) + ")");
}

CommandRun setup_revoke(CLI::App& command) {
    auto o = std::make_shared<RevokeOptions>();
    command
        .add_option("CERT", o->targets,
                    "Serial numbers in hex (colons allowed) or certificate files the CA issued")
        ->required();
    command
        .add_option("--reason", o->reason,
                    "Why: unspecified, keyCompromise, affiliationChanged, superseded, "
                    "cessationOfOperation, certificateHold (can be taken back with unrevoke), "
                    "privilegeWithdrawn")
        ->check(CLI::IsMember(std::vector<std::string>(std::begin(kReasons), std::end(kReasons))));
    add_ca_dir_option(command, o->folder);
    add_db_option(command, o->db);
    return [o] { return run(*o, false); };
}

// unrevoke takes no --reason; only certificateHold revocations can be taken back.
CommandRun setup_unrevoke(CLI::App& command) {
    auto o = std::make_shared<RevokeOptions>();
    command
        .add_option("CERT", o->targets,
                    "Serial numbers in hex or certificate files revoked with certificateHold")
        ->required();
    add_ca_dir_option(command, o->folder);
    add_db_option(command, o->db);
    return [o] { return run(*o, true); };
}

const CommandRegistration revoke_registration{
    {"revoke", "Revoke certificates the CA issued: the store records the time and reason",
     &setup_revoke}};
const CommandRegistration unrevoke_registration{
    {"unrevoke", "Take back a revocation for certificateHold (removeFromCRL)", &setup_unrevoke}};

} // namespace
