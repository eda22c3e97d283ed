// `verify`: is the certificate trusted? The path from it to a trust anchor,
// built from the intermediates given, checked by a profile (the web PKI's
// or RFC 5280's) for a purpose, a host and a time; the path and a one-line
// verdict, or one JSON object. Exit 0 trusted, 1 not trusted.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "base/result_text.h"
#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "jobs/revocation_check.h"
#include "pathval/describe.h"
#include "pathval/inputs.h"
#include "pathval/result_codes.h"
#include "pathval/revocation.h"
#include "pathval/validate.h"
#include "x509/read/cert_files.h"
#include "x509/read/result_codes.h"

namespace {

// Registers a "verify" command whose setup binds CLI11 options into one shared VerifyOptions and
// returns a closure that calls run with it. run turns those options into pathval::Options (time,
// host, purpose, profile, depth), loads the target, intermediates and anchors, and reports any
// file that cannot be used. It then validates either with revocation (when CRL files or a
// revocation flag are given) or without. The verdict is printed as text or as one JSON object, and
// the exit code is kExitDone when trusted, kExitVerdict otherwise. host_option and at_option are
// filled in by setup and read by run and print_json, so run needs setup to have run first.
struct VerifyOptions {
    pathval::InputPaths paths;
    std::string host;
    std::string at;
    std::string purpose;
    std::string profile;
    // Checked by CLI11 to lie in 0 to 64 when given on the command line.
    std::uint32_t max_depth = pathval::kDefaultMaxDepth;
    bool json = false;
    std::vector<std::string> crl_files;
    bool check_revocation = false;
    bool require_revocation = false;
    // Non-owning pointers into the CLI11 command, null until setup stores them; run and print_json
    // dereference them to learn whether --host or --at was given at all, independent of whether
    // the string is empty.
    const CLI::Option* host_option = nullptr;
    const CLI::Option* at_option = nullptr;
};

// One label per source, shared by the text and JSON output; a value outside the switch gives an
// empty string.
std::string_view source_text(pathval::Source source) {
    switch (source) {
    case pathval::Source::target:
        return "target";
    case pathval::Source::untrusted:
        return "intermediate";
    case pathval::Source::anchor:
        return "trust anchor";
    }
    return "";
}

// The reason a file or folder cannot be used, in the system's words when it
// cannot be opened, as the other commands say it.
std::string fault_text(const std::string& path, std::int32_t code, bool folder_allowed) {
    // Only the cannot-open code is refined: a missing path gives the ENOENT text, a folder where
    // none is allowed gives EISDIR, and otherwise the file is reopened to capture errno; if it
    // opens this time, it is closed and the generic text of code is used.
    if (code == kCertFileCannotOpen) {
        std::error_code ec;
        const auto status = std::filesystem::status(path, ec);
        if (!std::filesystem::exists(status))
            return std::string(errno_text(ENOENT));
        if (std::filesystem::is_directory(status) && !folder_allowed)
            return std::string(errno_text(EISDIR));
        if (std::FILE* file = std::fopen(path.c_str(), "rb"); file == nullptr)
            return std::string(errno_text(errno));
        else
            std::fclose(file);
    }
    return std::string(result_text(code));
}

std::string verdict_line(const pathval::Verdict& v) {
    // One line, or a JSON string: "Trusted", or "Not trusted: " followed by the verdict's reason.
    return v.trusted() ? "Trusted" : "Not trusted: " + v.reason;
}

void print_text(const pathval::Verdict& v) {
    // The whole report is built in one string and written with a single fputs; the path header
    // appears only when the path is not empty.
    std::string out;
    if (!v.path.empty())
        out += "Path (target first):\n";
    for (const pathval::PathEntry& e : v.path) {
        const x509::Certificate& c = *e.cert;
        out += "  " + pathval::name_text(c, c.subject) + "\n";
        out += "    " + std::string(source_text(e.source)) + ", SHA-256 " +
               pathval::fingerprint_text(c) + "\n";
        out += "    valid " + pathval::time_text(c.not_before) + " to " +
               pathval::time_text(c.not_after) + "\n";
        out += "    " + e.verdict + "\n";
    }
    out += verdict_line(v) + "\n";
    std::fputs(out.c_str(), stdout);
}

void print_json(const pathval::Verdict& v, const VerifyOptions& o, std::int64_t at,
                pathval::Purpose purpose) {
    // ordered_json keeps keys in insertion order, so the output always lists trusted, verdict,
    // reason and so on in this sequence.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["trusted"] = v.trusted();
    object["verdict"] = verdict_line(v);
    object["reason"] = v.reason;
    object["at"] = pathval::time_text(at);
    object["purpose"] = std::string(pathval::purpose_text(purpose));
    object["profile"] = std::string(pathval::profile_text(v.profile));
    // host is JSON null when --host was not given, and the given string otherwise.
    object["host"] = o.host_option->count() > 0 ? nlohmann::ordered_json(o.host) : nullptr;
    nlohmann::ordered_json path = nlohmann::ordered_json::array();
    for (const pathval::PathEntry& e : v.path) {
        const x509::Certificate& c = *e.cert;
        path.push_back({{"subject", pathval::name_text(c, c.subject)},
                        {"issuer", pathval::name_text(c, c.issuer)},
                        {"source", source_text(e.source)},
                        {"sha256", pathval::fingerprint_text(c)},
                        {"not_before", pathval::time_text(c.not_before)},
                        {"not_after", pathval::time_text(c.not_after)},
                        {"verdict", e.verdict}});
    }
    object["path"] = std::move(path);
    // Names are bytes from the files: invalid UTF-8 is replaced, never thrown on.
    const std::string text = object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fputs((text + "\n").c_str(), stdout);
}

int run(const VerifyOptions& o) {
    pathval::Options options;
    // --at is parsed as a time; without it the current system time is taken in whole seconds since
    // the epoch.
    if (o.at_option->count() > 0) {
        if (!pathval::parse_time(o.at, &options.at))
            return report_error("--at", result_text(kPathBadTime));
    } else {
        options.at = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    }
    if (o.host_option->count() > 0) {
        if (pathval::parse_host(o.host, &options.host) != 0)
            return report_error("--host",
                                "'" + o.host + "': " + std::string(result_text(kPathBadHost)));
        // check_host is set only after the host parsed, so it decides both the default purpose and
        // the default profile below.
        options.check_host = true;
    }
    // An explicit --purpose wins; otherwise default_purpose chooses from whether a host is
    // checked.
    options.purpose = o.purpose == "client"   ? pathval::Purpose::client
                      : o.purpose == "any"    ? pathval::Purpose::any
                      : o.purpose == "server" ? pathval::Purpose::server
                                              : pathval::default_purpose(options.check_host);
    options.profile = pathval::default_profile(options.purpose, options.check_host);
    // The profile default comes from purpose and host; --profile replaces it, its value limited by
    // setup to webpki or rfc5280.
    if (!o.profile.empty())
        pathval::profile_from_text(o.profile, &options.profile);
    options.max_depth = o.max_depth;

    pathval::LoadedInputs inputs;
    std::string fault_path;
    if (const std::int32_t rc = pathval::load_inputs(o.paths, &inputs, &fault_path); rc != 0) {
        // A failing path that is neither the target nor an --untrusted file is an anchor source,
        // the only kind that may be a folder. So for --roots /some/dir that cannot be opened, a
        // directory is not reported as EISDIR.
        const bool root = fault_path != o.paths.target &&
                          std::find(o.paths.untrusted.begin(), o.paths.untrusted.end(),
                                    fault_path) == o.paths.untrusted.end();
        return report_error(fault_path, fault_text(fault_path, rc, root));
    }
    // Certificates of the chain files that cannot be read are left out, and said.
    for (const pathval::Refusal& r : inputs.refused)
        if (!r.anchor)
            std::fprintf(stderr, "%s: %s: certificate %zu left out: %s\n", kProgramName.data(),
                         r.path.c_str(), r.position, std::string(result_text(r.code)).c_str());

    // Revocation: the CRLs given, and what the certificates' own
    // distribution points and responders say when asked to fetch it.
    std::vector<x509::Crl> crls;
    // CRL files are read in order; the first unreadable one ends the command before any
    // validation.
    for (const std::string& path : o.crl_files) {
        std::vector<x509::Crl> read;
        if (const std::int32_t rc = x509::read_crl_file(path, &read); rc != 0)
            return report_error(path, fault_text(path, rc, false));
        crls.insert(crls.end(), read.begin(), read.end());
    }
    pathval::Verdict verdict;
    // The revocation path runs when any CRL file or either revocation flag was given; its notes go
    // to report_error as warnings, whose return value is not used, so they never change the exit
    // code.
    if (!o.crl_files.empty() || o.check_revocation || o.require_revocation) {
        revocation_check check;
        check.crls = std::move(crls);
        verdict = validate_with_revocation(inputs, options, o.check_revocation,
                                           o.require_revocation, &check);
        for (const std::string& note : check.notes)
            report_error("warning", note, kExitDone);
    } else {
        verdict = pathval::validate_loaded(inputs, options);
    }
    if (o.json)
        print_json(verdict, o, options.at, options.purpose);
    else
        print_text(verdict);
    // Exit 0 for a trusted verdict, 1 otherwise, matching the command's contract.
    return verdict.trusted() ? kExitDone : kExitVerdict;
}

CommandRun setup(CLI::App& command) {
    // Shared so the option storage outlives setup and lives as long as the returned closure; CLI11
    // writes into these fields while parsing, before the closure runs.
    auto o = std::make_shared<VerifyOptions>();
    command
        .add_option("CERT", o->paths.target,
                    "The certificate, PEM or DER; more PEM certificates after the first are "
                    "intermediates")
        ->required();
    // expected(1) with TakeAll makes each --roots take one value while repeats accumulate into the
    // vector; --untrusted and --crl work the same way.
    command
        .add_option("--roots", o->paths.roots,
                    "Trust anchors: a PEM bundle or DER file, or a folder of them; repeat for more "
                    "(default: the RootCA folder when present, and the system store)")
        ->type_name("FILE|DIR")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command.add_flag("--system", o->paths.system,
                     "Trust the system store, " + std::string(pathval::kSystemBundle));
    command
        .add_option("--untrusted", o->paths.untrusted,
                    "More intermediates (PEM or DER), not trusted themselves; repeatable")
        ->type_name("FILE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    o->host_option = command.add_option(
        "--host", o->host,
        "The host name or IP address the certificate must be for (its subjectAltName)");
    o->at_option = command.add_option("--at", o->at,
                                      "Validate at this time, RFC 3339 (2027-01-01T00:00:00Z); "
                                      "default: now");
    command
        .add_option("--purpose", o->purpose,
                    "server, client or any (default: server with --host, else any)")
        ->check(CLI::IsMember({"server", "client", "any"}));
    command
        .add_option("--profile", o->profile,
                    "webpki (what browsers and the Baseline Requirements enforce) or rfc5280 "
                    "(RFC 5280 as written); default: webpki with --purpose server or --host, "
                    "else rfc5280")
        ->check(CLI::IsMember({"webpki", "rfc5280"}));
    command
        .add_option("--max-depth", o->max_depth,
                    "Most intermediates between the certificate and an anchor (default 10)")
        ->check(CLI::Range(0, 64))
        ->type_name("N");
    command
        .add_option("--crl", o->crl_files,
                    "A certificate revocation list (PEM or DER) to check the path against; "
                    "repeatable")
        ->type_name("FILE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command.add_flag("--check-revocation", o->check_revocation,
                     "Fetch each certificate's CRL from its distribution point and ask its OCSP "
                     "responder (http, 5 seconds and 16 MiB at most each)");
    command.add_flag("--require-revocation", o->require_revocation,
                     "A certificate without current revocation information is not trusted");
    command.add_flag("--json", o->json, "Print the verdict and the path as one JSON object");
    // The closure captures the shared options, so run sees the values parsed after setup returned.
    return [o] { return run(*o); };
}

// A namespace-scope object, so the command is registered during static initialisation before main
// runs.
const CommandRegistration registration{
    {"verify",
     "Is the certificate trusted? Build and check its path to a trust anchor, for a purpose, a "
     "host and a time",
     &setup}};

} // namespace
