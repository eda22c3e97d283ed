// `crl`: the CA's certificate revocation list, signed now with the store's
// revocations and its next CRL number, kept in the CA folder as crl.pem and
// written to --out.

#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "ca/revocation.h"
#include "ca/show.h"
#include "cli/ca_job.h"
#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "cli/revocation_source.h"

namespace {

// CLI11 fills these while parsing; days starts at kCrlDefaultDays, and the option's check keeps it
// within 1..kCrlMaxDays.
struct CrlOptions {
    std::string folder;
    std::string db;
    std::string out;
    std::int32_t days = kCrlDefaultDays;
    bool der = false;
    std::string ca_passphrase_file;
};

// Opens the CA and its store, then reads the revocations and the next CRL number before signing.
// Any store failure stops the command before anything is signed.
int run(const CrlOptions& o) {
    RevokingCa revoking;
    if (const int status = open_revoking_ca(o.folder, o.ca_passphrase_file, o.db, true, &revoking);
        status != kExitDone)
        return status;
    certificate_store& store = *revoking.store.store;
    std::vector<crl_entry> entries;
    std::vector<std::uint8_t> number;
    if (const store_status s = crl_entries(store, &entries); !s.ok())
        return report_store(s);
    if (const store_status s = next_crl_number(store, &number); !s.ok())
        return report_store(s);
    ca_crl_params params;
    params.days = o.days;
    params.out_path = o.out;
    params.der = o.der;
    // A failed signing or write is reported with the wording shared by the CA commands; on success
    // the outcome carries the number, the entry count, nextUpdate and crl_path.
    const ca_crl_outcome made = ca_crl(params, revoking.ca, entries, number);
    if (!made.outcome.ok())
        return report_ca_outcome(made.outcome);
    std::string text = "CRL number " + crl_number_text(made.number) + ", " +
                       std::to_string(made.entries) + " revoked, valid until " +
                       utc_text(made.next_update) + "\n";
    text += "Written: " + made.crl_path + "\n";
    // The --out line appears only when --out was given, and is marked (DER) when --der was used.
    if (!o.out.empty())
        text += "Written: " + o.out + (o.der ? " (DER)" : "") + "\n";
    std::fputs(text.c_str(), stdout);
    return kExitDone;
}

CommandRun setup(CLI::App& command) {
    // The options are shared so they outlive setup: CLI11 writes into them while parsing, and the
    // returned routine reads them afterwards.
    auto o = std::make_shared<CrlOptions>();
    add_ca_dir_option(command, o->folder);
    add_db_option(command, o->db);
    command.add_option("--out", o->out, "Also write the CRL to this file (PEM, or DER with --der)")
        ->type_name("FILE");
    command
        .add_option("--days", o->days,
                    "Days until the CRL's nextUpdate, when clients fetch it again (default 7)")
        ->check(CLI::Range(1, kCrlMaxDays))
        ->type_name("N");
    command.add_flag("--der", o->der, "Write --out as DER instead of PEM");
    add_ca_passphrase_option(command, o->ca_passphrase_file);
    return [o] { return run(*o); };
}

const CommandRegistration registration{
    {"crl",
     "Sign the CA's certificate revocation list now; the CA folder keeps the latest as crl.pem",
     &setup}};

} // namespace
