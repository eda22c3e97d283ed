// `renew CERTFILE|SERIAL...`, `renew --due`: certificates of the local CA
// made again before they expire, and the daily timer that runs `--due`.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "ca/folder.h"
#include "ca/renew.h"
#include "ca/result_codes.h"
#include "ca/show.h"
#include "ca/store.h"
#include "cli/ca_job.h"
#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "cli/interrupts.h"
#include "cli/issued_report.h"
#include "truststore/renew_programs.h"

namespace {

// A renewal done whose deploy hook failed: the new files stay.
constexpr int kExitHookFailed = 4;

// Bound by setup. days and within stay text so run_renew can check them with days_number and name
// the option that was wrong.
struct RenewOptions {
    std::vector<std::string> targets;
    std::string folder;
    std::string db;
    std::string key;
    bool new_key = false;
    bool reuse_key = false;
    std::string days;
    bool due = false;
    std::string within;
    bool dry_run = false;
    std::string deploy_hook;
    bool install_timer = false;
    bool remove_timer = false;
    std::string ca_passphrase_file;
};

// Joins names with ", " and turns each control character or DEL into '?', so each printed line
// stays one line: {"a.test", "b\nc"} gives "a.test, b?c".
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty())
            out += ", ";
        for (const char c : name)
            out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    }
    return out;
}

// Accepts 1 to 6 ASCII digits only: no sign, space or hex. The largest, 999999, fits in int32 and
// long, so stol cannot throw. "0" passes; "-5" and "1000000" give nullopt.
std::optional<std::int32_t> days_number(const std::string& text) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return static_cast<std::int32_t>(std::stol(text));
}

// Enables or disables the daily user systemd timer and prints what was done. Both cases end with
// kExitFailed when it cannot be done.
int timer(bool install) {
    std::string message;
    switch (trust::set_renew_timer(install, &message)) {
    case trust::timer_state::done:
        std::printf("%s %s\n", install ? "Enabled" : "Disabled", trust::kRenewTimer);
        return kExitDone;
    case trust::timer_state::no_user_systemd:
        return report_error("this machine has no user systemd (systemctl --user cannot reach a "
                            "service manager); run \"certivane-cli renew --due\" daily some other "
                            "way, e.g. from cron",
                            kExitFailed);
    case trust::timer_state::failed:
        break;
    }
    // With --install-timer or --remove-timer this is reached on failure; systemctl's own message
    // is shown when there is one.
    return report_error("systemctl", message.empty() ? "failed" : message, kExitFailed);
}

// The hook after one renewal, told what was renewed through its environment.
bool run_hook(const std::string& command, const ca_renew_outcome& done) {
    // The names go into CERTIVANE_NAMES separated by single spaces, unlike the ", " of joined, and
    // without its character filtering.
    std::string names;
    for (const std::string& name : done.outcome.names)
        names += (names.empty() ? "" : " ") + name;
    trust::ProgramResult result;
    const std::int32_t rc =
        trust::run_deploy_hook(command,
                               {"CERTIVANE_CERT=" + done.outcome.certificate_path,
                                "CERTIVANE_KEY=" + done.outcome.key_path,
                                "CERTIVANE_NAMES=" + names, "CERTIVANE_SERIAL=" + done.new_serial},
                               &result);
    // The hook's captured output is passed on only after it ends, its standard output to ours and
    // its errors to stderr.
    std::fputs(result.out.c_str(), stdout);
    std::fputs(result.err.c_str(), stderr);
    if (rc == 0)
        return true;
    // A timeout is told first. Then a non-negative exit status is quoted; a negative one means the
    // hook could not be started or was killed.
    const std::string why = result.timed_out ? "did not finish in time and was stopped"
                            : result.exit_status >= 0
                                ? "failed with exit status " + std::to_string(result.exit_status)
                                : "could not be run or was killed";
    // The status report_error returns is not used here; told turns the false into kExitHookFailed.
    report_error("deploy hook", why + "; the new files stay in place", kExitHookFailed);
    return false;
}

// Tells one renewal; its exit status.
int told(const ca_renew_outcome& done, const std::string& hook) {
    // The "Renewed" line is printed only for a successful outcome. report_issued gets every
    // outcome, and a status other than done returns before the hook, so the hook runs only after a
    // clean report.
    if (done.outcome.ok())
        std::printf("Renewed %s (serial %s -> %s)\n", joined(done.outcome.names).c_str(),
                    done.old_serial.c_str(), done.new_serial.c_str());
    if (const int status = report_issued(done.outcome, {}); status != kExitDone)
        return status;
    // Flushed before the hook runs, so the lines above are out before any of the hook's output.
    std::fflush(stdout);
    if (!hook.empty() && !run_hook(hook, done))
        return kExitHookFailed;
    return kExitDone;
}

// Keeps the first status other than done: worse(0, 2) is 2 and worse(2, 4) stays 2.
int worse(int a, int b) {
    return a == kExitDone ? b : a;
}

int run_renew(const RenewOptions& o) {
    // Either timer option handles the timer and nothing else; targets, --due and every other
    // option are ignored.
    if (o.install_timer || o.remove_timer)
        return timer(o.install_timer);
    // --due and named targets exclude each other, and one of them is needed: both, or neither, is
    // an error.
    if (o.due == !o.targets.empty())
        return report_error(o.due ? "--due" : "renew",
                            o.due ? "renews every due certificate: name none"
                                  : "name a certificate file or serial, or use --due");
    // --key names the key file of a single certificate, so with two targets, or with --due, it is
    // refused.
    if (!o.key.empty() && o.targets.size() != 1)
        return report_error("--key", "goes with one certificate file");
    std::optional<std::int32_t> days, within;
    if (!o.days.empty() && !(days = days_number(o.days)))
        return report_error("--days", "\"" + o.days + "\" is not a number of days");
    // --within is accepted by the parser only with --due; it ends up as an argument to
    // due_for_renewal.
    if (!o.within.empty() && !(within = days_number(o.within)))
        return report_error("--within", "\"" + o.within + "\" is not a number of days");

    const std::string folder = resolve_ca_folder(o.folder);
    if (folder.empty())
        return report_error("--ca-dir", "no CA folder: neither CERTIVANE_CA_DIR nor HOME is set");
    // The CA certificate file must exist in the folder before the store is opened or any
    // passphrase is asked.
    if (!path_exists(ca_folder_file(folder, kCaCertificateName)))
        return report_error(folder, "no CA in this folder; create one first");
    opened_store opened = open_store(folder, store_url_for(folder, o.db));
    if (!opened.status.ok())
        return report_error(store_message(opened.status),
                            opened.status.code == kStoreReadOnlyFolder ? kExitFailed : kExitUsage);
    certificate_store& store = *opened.store;

    std::optional<keys::Passphrase> ca_passphrase;
    ca_renew_params params;
    params.folder = folder;
    params.reuse_key = o.reuse_key;
    params.validity_days = days;
    // The guard lives through both loops. params.cancel points at the interrupt flag, so ca_renew
    // can stop on an interrupt, and each renewal copies the pointer.
    InterruptGuard guard;
    params.cancel = &interrupted();

    if (!o.due) {
        // Named targets always need the CA key, so its passphrase is asked once before the loop.
        if (const int status = ca_key_passphrase(folder, o.ca_passphrase_file, &ca_passphrase,
                                                 &params.ca_passphrase);
            status != kExitDone)
            return status;
        int status = kExitDone;
        for (const std::string& target : o.targets) {
            ca_renew_params one = params;
            // An existing path is taken as a certificate file even when the text could also be a
            // serial. Otherwise store_serial must turn it into a serial. A target that is neither
            // makes the status 2, but the remaining targets still run.
            if (path_exists(target)) {
                one.cert_path = target;
                one.key_path = o.key;
            } else if (!store_serial(target).empty()) {
                one.serial = target;
            } else {
                status = worse(status, report_error(target, "no such file, nor a serial number"));
                continue;
            }
            status = worse(status, told(ca_renew(one, store), o.deploy_hook));
        }
        return status;
    }

    std::vector<renewal_candidate> due;
    if (const store_status listed = due_for_renewal(store, now_seconds(), within, due);
        !listed.ok())
        return report_error(store_message(listed), kExitFailed);
    if (due.empty()) {
        std::printf("Nothing to renew.\n");
        return kExitDone;
    }
    int status = kExitDone;
    // The CA passphrase is asked only when the first candidate is really renewed, so a dry run or
    // a list of only ACME certificates never prompts.
    bool asked = false;
    for (const renewal_candidate& candidate : due) {
        const std::string what = joined(candidate.row.names) + " (serial " + candidate.row.serial +
                                 ", ends " + utc_text(candidate.row.not_after) + ")";
        // Certificates obtained through ACME are listed but left to their ACME client, even in a
        // dry run.
        if (candidate.acme) {
            std::printf("Left alone: %s: obtained through ACME, its ACME client renews it\n",
                        what.c_str());
            continue;
        }
        if (o.dry_run) {
            std::printf("Would renew %s\n", what.c_str());
            continue;
        }
        if (!asked) {
            asked = true;
            if (const int rc = ca_key_passphrase(folder, o.ca_passphrase_file, &ca_passphrase,
                                                 &params.ca_passphrase);
                rc != kExitDone)
                return rc;
        }
        ca_renew_params one = params;
        one.serial = candidate.row.serial;
        // A row with no recorded key path is always renewed with its key reused, whatever
        // --reuse-key says.
        one.reuse_key = o.reuse_key || candidate.row.key_path.empty();
        const ca_renew_outcome done = ca_renew(one, store);
        // Another run renewed it meanwhile: renewed once, as it should be.
        if (done.outcome.code == kStoreAlreadyRenewed) {
            std::printf("Already renewed: %s\n", what.c_str());
            continue;
        }
        status = worse(status, told(done, o.deploy_hook));
        // Once ca_renew reports cancellation, that outcome is told and the remaining candidates
        // are not tried.
        if (done.outcome.stage == ca_stage::cancelled)
            break;
    }
    return status;
}

CommandRun setup(CLI::App& command) {
    auto options = std::make_shared<RenewOptions>();
    RenewOptions& o = *options;
    command.add_option("TARGET", o.targets,
                       "A certificate file the local CA issued, or the serial number of one it "
                       "recorded; as many as needed");
    add_ca_dir_option(command, o.folder);
    command.add_option("--db", o.db,
                       "The CA's database: postgresql://user@host:port/dbname (default: "
                       "$CERTIVANE_DB, the CA folder's ca.conf, else ca.db in the CA folder)");
    command.add_option("--key", o.key,
                       "With one certificate file: its key file (default: beside it, .key)");
    CLI::Option* fresh = command.add_flag("--new-key", o.new_key,
                                          "A new key of the same kind and size (the default)");
    // --new-key and --reuse-key exclude each other; a fresh key follows whenever reuse_key stays
    // false.
    command.add_flag("--reuse-key", o.reuse_key, "Keep the key file and certify its key again")
        ->excludes(fresh);
    command.add_option("--days", o.days,
                       "Validity of the new certificate in days (default: as long as the old "
                       "one's, never past the CA's end)");
    CLI::Option* due = command.add_flag(
        "--due", o.due,
        "Renew every certificate issued here with less than a third of its lifetime left, once");
    // --within and --dry-run need --due, so CLI11 refuses them with named targets.
    command.add_option("--within", o.within, "With --due: every one ending within DAYS days")
        ->type_name("DAYS")
        ->needs(due);
    command.add_flag("--dry-run", o.dry_run, "With --due: list what would be renewed")->needs(due);
    command
        .add_option("--deploy-hook", o.deploy_hook,
                    "Run CMD through sh -c after each renewal, with CERTIVANE_CERT, "
                    "CERTIVANE_KEY, CERTIVANE_NAMES and CERTIVANE_SERIAL set; a failing "
                    "hook makes the exit status 4, the new files stay")
        ->type_name("CMD");
    CLI::Option* install =
        command.add_flag("--install-timer", o.install_timer,
                         "Enable the daily timer that runs renew --due (systemctl --user)");
    // Installing and removing the timer exclude each other; either one decides the whole run in
    // run_renew.
    command
        .add_flag("--remove-timer", o.remove_timer, "Disable the daily timer (systemctl --user)")
        ->excludes(install);
    add_ca_passphrase_option(command, o.ca_passphrase_file);
    return [options] { return run_renew(*options); };
}

const CommandRegistration registration{
    {"renew", "Renew certificates of the local CA: named ones, or every one that is due", &setup}};

} // namespace
