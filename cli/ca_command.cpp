// `ca init`, `ca show`, `ca list`, `ca export` and `ca import`: the local
// certificate authority's folder, made once and never replaced, what it
// holds, and the store of every certificate it signed.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "base/result_text.h"
#include "ca/records.h"
#include "ca/result_codes.h"
#include "ca/store.h"
#include "cli/ca_job.h"
#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "cli/input_rules.h"
#include "cli/passphrase_input.h"
#include "x509/read/cert_files.h"

namespace {

// Values of the `ca init` options. key_bits and days stay as typed text until ca_key_inputs checks
// them together. kind.bits_given is set by the --bits callback, which tells an explicit 3072 apart
// from the default. kind's ecdsa, curve and curve_given come from add_curve_options.
struct InitOptions {
    std::string folder;
    std::string common_name;
    std::string organization;
    std::string key_bits = "3072";
    bool pss = false;
    KeyKindTyped kind;
    // Empty when --days is absent; run_init learns whether it was given from the option's count,
    // not from this text.
    std::string days;
    std::vector<std::string> permitted;
    bool encrypt_key = false;
    std::string passphrase_file;
    // The URLs stay empty when not given; check_urls rejects bad ones before anything is created,
    // and record_urls writes only the non-empty ones.
    std::string db_url;
    std::string crl_url;
    std::string ocsp_url;
};

// `ca set` only writes ca.conf, so it takes no database URL.
struct SetOptions {
    std::string folder;
    std::string crl_url;
    std::string ocsp_url;
};

struct ShowOptions {
    std::string folder;
    std::string db_url;
    bool json = false;
};

struct ListOptions {
    std::string folder;
    std::string db_url;
    // Kept as text and parsed in run_list only when the option was given; --revoked and --valid
    // are made to exclude each other in setup.
    std::string expiring;
    bool revoked = false;
    bool valid = false;
    std::string name;
    bool json = false;
};

struct ExportOptions {
    std::string folder;
    std::string db_url;
    std::string which;
    std::string cert_out;
};

struct ImportOptions {
    std::string folder;
    std::string db_url;
    std::vector<std::string> files;
};

// The CA's store, or the one-line error and its exit status.
struct OpenedCa {
    // Filled by open_ca_store even when opening failed; store may be used only when status is
    // kExitDone.
    opened_store opened;
    // kExitDone unless an error has already been reported, in which case this is the exit status
    // to return.
    int status = kExitDone;
};

// Checks in order: the folder must resolve, else the error names --ca-dir; ca.crt must exist in
// it; then the store is opened and a failed status becomes the store's own message and exit
// status. Each failure is reported here, so callers only return out.status.
OpenedCa open_ca(const std::string& given, const std::string& db_url) {
    OpenedCa out;
    const std::string folder = resolve_ca_folder(given);
    if (folder.empty()) {
        out.status = report_error("--ca-dir", result_text(kCaFolderUnknown));
        return out;
    }
    if (!path_exists(ca_folder_file(folder, kCaCertificateName))) {
        out.status = report_error(folder, result_text(kCaMissing));
        return out;
    }
    out.opened = open_ca_store(folder, db_url);
    if (!out.opened.status.ok())
        out.status = report_error(store_message(out.opened.status),
                                  store_exit_status(out.opened.status.code));
    return out;
}

// The CA's facts (ca show) and then its store, for the commands that need
// both: a folder whose ca.crt cannot be read stops at the first.
OpenedCa open_shown_ca(const std::string& folder, const std::string& db_url, ca_status* status) {
    *status = ca_show(folder);
    // A present CA whose certificate was read can go on even when status->code is nonzero;
    // run_show turns that code into a warning instead of stopping.
    if (!status->present || status->subject.empty()) {
        OpenedCa out;
        // The folder ca_show resolved, or the option name when no folder could be resolved.
        out.status = report_error(status->folder.empty() ? "--ca-dir" : status->folder,
                                  result_text(status->code));
        return out;
    }
    // The folder as given is resolved again by open_ca; *status keeps the facts for the caller.
    return open_ca(folder, db_url);
}

// Joins with ", ", e.g. {"a.test", "b.test"} gives "a.test, b.test"; an empty vector gives "".
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

// Texts from a certificate file shown on one line each.
std::string printable(std::string text) {
    // Each byte below 0x20 and DEL becomes '?', so "a\nb" prints as "a?b"; bytes of 0x80 and
    // above, as in UTF-8 text, pass unchanged.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return text;
}

// The whole text is built first and written with one fputs; the Permitted line appears only when
// the CA has name constraints.
void print_status(const ca_status& s) {
    std::string out = "Folder:      " + s.folder + "\n";
    out += "Subject:     " + printable(s.subject) + "\n";
    out += "Valid from:  " + utc_text(s.not_before) + "\n";
    out += "Valid until: " + utc_text(s.not_after) + "\n";
    out += "SHA-256:     " + s.fingerprint + "\n";
    out += "Key type:    " + s.key_text + "\n";
    if (!s.permitted.empty()) {
        out += "Permitted:   ";
        for (std::size_t i = 0; i < s.permitted.size(); ++i)
            out += (i > 0 ? ", " : "") + printable(s.permitted[i]);
        out += "\n";
    }
    std::fputs(out.c_str(), stdout);
}

// E.g. "Issued:      12 (9 valid, 2 revoked, 1 expiring within 30 days)".
void print_counts(const store_counts& c) {
    std::fputs(("Issued:      " + std::to_string(c.issued) + " (" + std::to_string(c.valid) +
                " valid, " + std::to_string(c.revoked) + " revoked, " + std::to_string(c.expiring) +
                " expiring within 30 days)\n")
                   .c_str(),
               stdout);
}

// ordered_json keeps the keys in insertion order. Texts go in unfiltered because JSON escapes
// control characters, and the replace handler makes dump substitute invalid UTF-8 instead of
// throwing. "permitted" is always present, an empty array when there are no constraints.
void print_status_json(const ca_status& s, const store_counts& c) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["folder"] = s.folder;
    object["subject"] = s.subject;
    object["not_before"] = utc_text(s.not_before);
    object["not_after"] = utc_text(s.not_after);
    object["sha256"] = s.fingerprint;
    object["key"] = s.key_text;
    object["permitted"] = s.permitted;
    object["issued"] = c.issued;
    object["valid"] = c.valid;
    object["revoked"] = c.revoked;
    object["expiring"] = c.expiring;
    const std::string text = object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fputs((text + "\n").c_str(), stdout);
}

// A URL clients fetch from: http:// or https://, printable ASCII without
// spaces (it is written into every certificate issued).
bool usable_url(const std::string& url) {
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
        return false;
    // At most 1024 bytes, each in 0x21..0x7E: spaces, controls and any byte of 0x80 or above fail,
    // whether char is signed or not.
    return url.size() <= 1024 &&
           std::all_of(url.begin(), url.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// An empty URL means the option was not given and passes. The CRL URL is checked first and only
// the first bad one is reported.
std::optional<InputError> check_urls(const std::string& crl_url, const std::string& ocsp_url) {
    for (const auto& [option, url] : {std::pair{"--crl-url", &crl_url}, {"--ocsp-url", &ocsp_url}})
        if (!url->empty() && !usable_url(*url))
            return InputError{option, "'" + *url + "': not an http:// or https:// URL"};
    return std::nullopt;
}

// Records the URLs in the folder's ca.conf; what is not given stays.
int record_urls(const std::string& folder, const std::string& crl_url,
                const std::string& ocsp_url) {
    // The CRL URL is written before the OCSP URL and the loop stops at the first failed write, so
    // the CRL value may already be recorded when an error is returned. Each value written is
    // echoed as "key = url".
    for (const auto& [key, url] : {std::pair{"crl_url", &crl_url}, {"ocsp_url", &ocsp_url}}) {
        if (url->empty())
            continue;
        if (const store_status s = write_ca_conf_value(folder, key, *url); !s.ok())
            return report_error(store_message(s), kExitFailed);
        std::printf("%s = %s\n", key, url->c_str());
    }
    return kExitDone;
}

// Bad URLs are refused before the folder is looked at. Only presence is needed here, not a
// readable certificate, and the values go to the folder ca_show resolved.
int run_set(const SetOptions& o) {
    if (std::optional<InputError> bad = check_urls(o.crl_url, o.ocsp_url))
        return report_error(bad->subject, bad->reason);
    const ca_status status = ca_show(o.folder);
    if (!status.present)
        return report_error(status.folder.empty() ? "--ca-dir" : status.folder,
                            result_text(status.code));
    return record_urls(status.folder, o.crl_url, o.ocsp_url);
}

// The order keeps a rejected input from leaving anything behind: URLs, then key inputs, then the
// passphrase, and only then the job that creates the CA.
int run_init(const InitOptions& o, bool days_given) {
    if (std::optional<InputError> bad = check_urls(o.crl_url, o.ocsp_url))
        return report_error(bad->subject, bad->reason);
    ca_init_params params;
    params.folder = o.folder;
    params.common_name = o.common_name;
    params.organization = o.organization;
    params.pss = o.pss;
    params.permitted = o.permitted;
    params.db_url = o.db_url;
    // The bits and days texts are checked together; on success ca_key_inputs fills the key fields
    // of params.
    const CaTyped typed{o.key_bits, o.days};
    if (const std::optional<InputError> bad = ca_key_inputs(typed, days_given, o.kind, &params))
        return report_error(bad->subject, bad->reason);
    // Declared in this scope so it stays alive through run_ca_job.
    keys::Passphrase passphrase;
    if (const int status = new_key_passphrase(o.encrypt_key, o.passphrase_file,
                                              "Passphrase for the new CA key: ", &passphrase,
                                              &params.key_passphrase);
        status != kExitDone)
        return status;
    const ca_outcome outcome = run_ca_job(&ca_init, params);
    // Only a created CA is shown and gets its URLs recorded; a failed recording returns its own
    // status even though the CA now exists.
    if (outcome.ok()) {
        const ca_status status = ca_show(o.folder);
        std::string out = "Created a CA in " + status.folder + "\n";
        out += "Certificate: " + outcome.certificate_path + "\n";
        out += "Key:         " + outcome.key_path + " (owner-only; keep it secret)\n";
        std::fputs(out.c_str(), stdout);
        print_status(status);
        if (const int recorded = record_urls(status.folder, o.crl_url, o.ocsp_url);
            recorded != kExitDone)
            return recorded;
    }
    // Gives the exit status for success as well as failure; typed is passed so messages can refer
    // to what the user typed.
    return report_ca_outcome(outcome, typed);
}

int run_show(const ShowOptions& o) {
    ca_status status;
    const OpenedCa ca = open_shown_ca(o.folder, o.db_url, &status);
    if (ca.status != kExitDone)
        return ca.status;
    store_counts counts;
    // Counts are taken against the current time; a failed count ends the command with the store's
    // status.
    if (const store_status counted = ca.opened.store->counts(now_seconds(), counts); !counted.ok())
        return report_error(store_message(counted), store_exit_status(counted.code));
    if (o.json) {
        print_status_json(status, counts);
    } else {
        print_status(status);
        print_counts(counts);
    }
    // A CA near its end leaves time to make and trust the next one.
    if (const std::int64_t days = days_left(status.not_after, now_seconds());
        status.code == 0 && days < 365)
        report_error("warning",
                     "the CA's certificate ends on " + utc_text(status.not_after) + " (in " +
                         std::to_string(days) + " days); make a new CA and trust it before then",
                     kExitDone);
    // What makes the CA unusable is said after what it is.
    if (status.code != 0)
        report_error("warning", result_text(status.code), kExitDone);
    // Warnings do not change the result: after the counts succeed, `ca show` returns kExitDone.
    if (status.key_exposed)
        report_error("warning",
                     std::string(kCaKeyName) +
                         " can be read by other users of this machine; make it "
                         "owner-only (chmod 600)",
                     kExitDone);
    // A further warning, decided by ca_ends_within_a_year from the status and the current time.
    if (ca_ends_within_a_year(status, now_seconds()))
        report_error("warning",
                     "the CA ends on " + utc_text(status.not_after) +
                         ", within a year: what it issues ends then too; plan its successor",
                     kExitDone);
    return kExitDone;
}

int run_list(const ListOptions& o, bool expiring_given) {
    store_filter filter;
    if (expiring_given) {
        // A value that is not a number or is negative is refused before the store is opened; 0 is
        // accepted.
        const std::optional<std::int32_t> days = decimal(o.expiring);
        if (!days || *days < 0)
            return report_error("--expiring", not_a_number_of_days(o.expiring));
        filter.expiring_within_days = *days;
    }
    filter.only_revoked = o.revoked;
    filter.only_valid = o.valid;
    filter.name_pattern = o.name;
    const OpenedCa ca = open_ca(o.folder, o.db_url);
    if (ca.status != kExitDone)
        return ca.status;
    std::vector<stored_certificate> rows;
    if (const store_status listed = ca.opened.store->list(filter, rows); !listed.ok())
        return report_error(store_message(listed), store_exit_status(listed.code));
    // One instant for all rows, so days_left and the status agree across the listing.
    const std::int64_t now = now_seconds();
    // JSON output carries the raw subject and names, not the printable form, and is written as one
    // array even when empty.
    if (o.json) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const stored_certificate& row : rows) {
            nlohmann::ordered_json object = nlohmann::ordered_json::object();
            object["serial"] = row.serial;
            object["subject"] = row.subject_text;
            object["names"] = row.names;
            object["not_before"] = utc_text(row.not_before);
            object["not_after"] = utc_text(row.not_after);
            object["days_left"] = days_left(row.not_after, now);
            object["status"] = state_text(state_of(row, now));
            object["profile"] = row.profile;
            object["sha256"] = row.fingerprint;
            object["made_by"] = row.made_by;
            array.push_back(std::move(object));
        }
        const std::string text =
            array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
        std::fputs((text + "\n").c_str(), stdout);
        return kExitDone;
    }
    std::string out;
    for (const stored_certificate& row : rows) {
        // snprintf truncates to 159 characters. The serial is padded to 40 columns, and the date
        // column takes the first ten characters of utc_text.
        char line[160];
        std::snprintf(line, sizeof line, "%-40s  %s  %6lld  %-13s  ", row.serial.c_str(),
                      utc_text(row.not_after).substr(0, 10).c_str(),
                      static_cast<long long>(days_left(row.not_after, now)),
                      state_text(state_of(row, now)));
        // The names joined, or the subject when the row has no names, with control characters
        // replaced.
        out += line + printable(row.names.empty() ? row.subject_text : joined(row.names)) + "\n";
    }
    // The header appears only above rows: an empty result prints nothing.
    if (!out.empty())
        out = "Serial                                    Not after   Days  Status         Names\n" +
              out;
    std::fputs(out.c_str(), stdout);
    return kExitDone;
}

int run_export(const ExportOptions& o) {
    const OpenedCa ca = open_ca(o.folder, o.db_url);
    if (ca.status != kExitDone)
        return ca.status;
    stored_certificate row;
    // A serial or name that matches no row gets a message pointing to `ca list`; other store
    // errors keep their own message and exit status.
    if (const store_status found = find_recorded(*ca.opened.store, o.which, row); !found.ok()) {
        if (found.code == kStoreNotFound)
            return report_error(o.which, "no certificate with this serial number or name is "
                                         "recorded (`certivane-cli ca list` shows them)");
        return report_error(store_message(found), store_exit_status(found.code));
    }
    // A failed write is a failure of the command, not of its input, hence kExitFailed.
    if (const std::int32_t rc = export_recorded(row, o.cert_out); rc != 0)
        return report_error(o.cert_out, result_text(rc), kExitFailed);
    std::fputs(("Wrote " + o.cert_out + " (serial " + row.serial + ")\n").c_str(), stdout);
    return kExitDone;
}

// Needs a readable ca.crt, so it goes through open_shown_ca and then reads the certificate again,
// because each imported certificate's signature is checked against it.
int run_import(const ImportOptions& o) {
    ca_status status;
    const OpenedCa ca = open_shown_ca(o.folder, o.db_url, &status);
    if (ca.status != kExitDone)
        return ca.status;
    std::vector<x509::Certificate> own;
    if (const std::int32_t rc =
            x509::read_certificate_file(ca_folder_file(status.folder, kCaCertificateName), &own);
        rc != 0)
        return report_error(status.folder, result_text(rc));
    int result = kExitDone;
    // The first certificate of ca.crt is the issuer passed on. Every file is tried, and one
    // failing does not stop the rest.
    for (const import_result& r : import_certificates(*ca.opened.store, own.front(), o.files)) {
        if (r.code == 0) {
            std::fputs(("Recorded " + r.serial + " from " + r.file + "\n").c_str(), stdout);
        } else if (r.code == kStoreAlreadyRecorded) {
            std::fputs(("Already recorded " + r.serial + " from " + r.file + "\n").c_str(), stdout);
        } else {
            // Store failures and a read-only folder count as kExitFailed, any other refusal as
            // kExitUsage. result keeps the numerically largest status seen.
            const int failed =
                r.code == kStoreFailed || r.code == kStoreReadOnlyFolder ? kExitFailed : kExitUsage;
            // The serial is added to the subject when the file got far enough to yield one.
            report_error(r.serial.empty() ? r.file : r.file + " (serial " + r.serial + ")",
                         result_text(r.code), failed);
            result = std::max(result, failed);
        }
    }
    return result;
}

// The option structs live in shared_ptrs captured by value in the returned lambda, so the fields
// CLI11 writes into outlive setup. require_subcommand(1) demands exactly one subcommand.
CommandRun setup(CLI::App& command) {
    command.require_subcommand(1);
    auto init_options = std::make_shared<InitOptions>();
    auto show_options = std::make_shared<ShowOptions>();
    InitOptions& i = *init_options;
    CLI::App* init = command.add_subcommand(
        "init", "Create the local CA: a fresh key and a self-signed root certificate that "
                "issues server and client certificates. An existing CA is never replaced.");
    add_ca_dir_option(*init, i.folder);
    init->add_option("--cn", i.common_name,
                     "Common name (default: \"Certivane local CA <user>@<host>\")");
    init->add_option("--org", i.organization, "Organization");
    init->add_option("--bits", i.key_bits, "RSA key length: 2048, 3072 or 4096 (default 3072)")
        ->type_name("BITS")
        ->each([&i](const std::string&) { i.kind.bits_given = true; });
    CLI::Option* pss = init->add_flag("--pss", i.pss,
                                      "Sign with RSASSA-PSS instead of PKCS#1 v1.5 (both SHA-256)");
    add_curve_options(*init, i.kind.ecdsa, i.kind.curve, i.kind.curve_given, pss);
    // Kept so the run lambda can tell whether --days was given at all.
    CLI::Option* days = init->add_option("--days", i.days, "Validity in days (default: ten years)")
                            ->type_name("DAYS");
    init->add_option("--permit", i.permitted,
                     "Only issue for these names: a DNS domain (myapp.test: the domain and "
                     "every name under it) or an IP range (192.168.0.0/16); repeat for more. "
                     "Written as critical name constraints, which clients enforce")
        ->type_name("NAME")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    CLI::Option* encrypt = init->add_flag(
        "--encrypt-key", i.encrypt_key,
        "Protect ca.key with a passphrase (PKCS#8, PBES2: PBKDF2-HMAC-SHA-256, AES-256-CBC); "
        "issue and sign then ask for it once");
    init->add_option("--passphrase-file", i.passphrase_file,
                     "With --encrypt-key: the passphrase, the first line of the file (\"-\" for "
                     "standard input); without it the terminal asks twice")
        ->type_name("FILE")
        ->needs(encrypt);
    const std::string crl_help = "The CRL's URL that issued certificates name as their "
                                 "distribution point (serve's /crl: http://HOST:PORT/crl)";
    const std::string ocsp_help = "The OCSP responder's URL that issued certificates name in "
                                  "their authority information access (serve's /ocsp); the "
                                  "CA certificate's URL /ca.crt beside it is named too";
    init->add_option("--crl-url", i.crl_url, crl_help)->type_name("URL");
    init->add_option("--ocsp-url", i.ocsp_url, ocsp_help)->type_name("URL");
    auto set_options = std::make_shared<SetOptions>();
    CLI::App* set = command.add_subcommand(
        "set", "Change an existing CA's settings: where its certificates send clients for "
               "revocation (certificates issued from then on)");
    add_ca_dir_option(*set, set_options->folder);
    set->add_option("--crl-url", set_options->crl_url, crl_help)->type_name("URL");
    set->add_option("--ocsp-url", set_options->ocsp_url, ocsp_help)->type_name("URL");
    // --db is added to init here, after set is built; set never gets it.
    add_db_option(*init, i.db_url);
    CLI::App* show = command.add_subcommand(
        "show", "Show the CA's folder, subject, validity and SHA-256 fingerprint, and how many "
                "certificates it issued");
    add_ca_dir_option(*show, show_options->folder);
    add_db_option(*show, show_options->db_url);
    show->add_flag("--json", show_options->json, "Print the facts as one JSON object");

    auto list_options = std::make_shared<ListOptions>();
    ListOptions& l = *list_options;
    CLI::App* list = command.add_subcommand(
        "list", "List the certificates the CA issued, newest first: serial, end of validity, "
                "days left, status and names");
    add_ca_dir_option(*list, l.folder);
    add_db_option(*list, l.db_url);
    CLI::Option* expiring =
        list->add_option("--expiring", l.expiring, "Only valid ones ending within DAYS days")
            ->type_name("DAYS");
    CLI::Option* revoked = list->add_flag("--revoked", l.revoked, "Only revoked ones");
    list->add_flag("--valid", l.valid, "Only ones valid now and not revoked")->excludes(revoked);
    list->add_option("--name", l.name,
                     "Only ones with a name (or subject) matching PATTERN; * matches any run "
                     "of characters, case does not matter")
        ->type_name("PATTERN");
    list->add_flag("--json", l.json, "Print a JSON array");

    auto export_options = std::make_shared<ExportOptions>();
    ExportOptions& e = *export_options;
    CLI::App* exporting = command.add_subcommand(
        "export", "Write a recorded certificate again (PEM), found by serial number or name");
    exporting->add_option("CERTIFICATE", e.which, "Serial number (hex) or a name it was issued for")
        ->required();
    add_ca_dir_option(*exporting, e.folder);
    add_db_option(*exporting, e.db_url);
    exporting->add_option("--cert-out", e.cert_out, "Certificate file to write")->required();

    auto import_options = std::make_shared<ImportOptions>();
    ImportOptions& m = *import_options;
    CLI::App* importing = command.add_subcommand(
        "import", "Record certificates this CA issued earlier (each one's signature is checked "
                  "against the CA; ones already recorded are reported, not recorded twice)");
    importing->add_option("FILE", m.files, "Certificate files (PEM or DER)")->required();
    add_ca_dir_option(*importing, m.folder);
    add_db_option(*importing, m.db_url);

    // Tested in order, with show as the fallback. Because exactly one subcommand is required,
    // reaching the end means `ca show` was parsed.
    return [=] {
        if (init->parsed())
            return run_init(*init_options, days->count() > 0);
        if (set->parsed())
            return run_set(*set_options);
        if (list->parsed())
            return run_list(*list_options, expiring->count() > 0);
        if (exporting->parsed())
            return run_export(*export_options);
        if (importing->parsed())
            return run_import(*import_options);
        return run_show(*show_options);
    };
}

// A namespace-scope object, so `ca` is registered when it is constructed, before main runs.
const CommandRegistration registration{
    {"ca",
     "The local certificate authority: `ca init` creates it, `ca show` shows it, `ca set` "
     "changes its settings, `ca list` lists what it issued, `ca export` writes one again, "
     "`ca import` records earlier ones",
     &setup}};

} // namespace
