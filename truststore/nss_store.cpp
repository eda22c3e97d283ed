// NSS databases (Chromium's and each Firefox profile's): certutil adds the CA
// with SSL trust, checks that the trust holds, removes it and lists them.

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

#include "truststore/files.h"
#include "truststore/program.h"
#include "truststore/result_codes.h"
#include "truststore/stores.h"

namespace trust {
namespace {

// Each certutil call gets this long before run_program kills it and reports a timeout.
constexpr std::chrono::seconds kCertutilTime{60};

// Never more nicknames removed for one CA than this, whatever certutil says.
constexpr int kMaxRemovals = 16;

// One entry of a certutil listing: the nickname as printed, with any spaces inside it kept, and
// its three comma-separated trust fields in the header's order SSL, S/MIME, JAR/XPI.
struct Nickname {
    std::string name;
    std::string trust; // "C,,", "CT,C,C", "u,u,u", ...
};

// Runs certutil with args followed by "-d sql:<folder>", so every call works on the SQL-format
// database in folder, with input fed to its standard input. Returns run_program's code: 0 only
// when certutil ran and exited 0, a nonzero result code otherwise, with result holding both
// outputs either way.
std::int32_t certutil(const Places& places, const std::string& folder,
                      std::vector<std::string> args, const std::string& input,
                      ProgramResult* result) {
    ProgramRun run;
    run.argv = {places.certutil};
    run.argv.insert(run.argv.end(), args.begin(), args.end());
    run.argv.push_back("-d");
    run.argv.push_back("sql:" + folder);
    run.input = input;
    run.timeout = kCertutilTime;
    return run_program(run, result);
}

// Marks the outcome failed with code and a detail naming the step, then ": " and the last
// non-empty line certutil printed (stderr before stdout) when there is one, as in "certutil -A:
// <message>".
void failed(Outcome* outcome, std::int32_t code, const std::string& step,
            const ProgramResult& result) {
    outcome->code = code;
    outcome->state = "failed";
    outcome->detail = step;
    const std::string line = last_line(result);
    if (!line.empty())
        outcome->detail += ": " + line;
}

// `certutil -L`: a header, then one "<nickname><spaces><trust>" per line.
std::vector<Nickname> parse_listing(const std::string& text) {
    std::vector<Nickname> names;
    std::size_t at = 0;
    bool header = true;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.pop_back();
        // Every line up to and including the first that holds the column header is dropped, so
        // output without that header yields no entries at all.
        if (header) {
            header = line.find("SSL,S/MIME,JAR/XPI") == std::string::npos;
            continue;
        }
        // Trailing spaces are already cut, so the last space comes just before the trust field:
        // "My CA    CT,C,C" gives name "My CA" once the padding below is removed, and trust
        // "CT,C,C".
        const std::size_t gap = line.find_last_of(' ');
        if (line.empty() || gap == std::string::npos)
            continue;
        std::string trust = line.substr(gap + 1);
        std::string name = line.substr(0, gap);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        // Only a trust field with exactly two commas, that is three fields, is kept; lines without
        // a space, with an empty name, or with other text in the last column are dropped.
        if (!name.empty() && std::count(trust.begin(), trust.end(), ',') == 2)
            names.push_back({name, trust});
    }
    return names;
}

// A root is an entry trusted to issue in any of the three uses.
bool trusted_as_issuer(const std::string& trust) {
    // True when any field holds C, T or c, so ",,C" counts while ",," does not; ssl_trusted looks
    // at the first field alone.
    return trust.find_first_of("CTc") != std::string::npos;
}

// Looks only at the text before the first comma: "CT,C,C" gives "CT" and is true, ",C," gives ""
// and is false, and "c,," is false since lowercase c is neither C nor T.
bool ssl_trusted(const std::string& trust) {
    const std::string ssl = trust.substr(0, trust.find(','));
    return ssl.find('C') != std::string::npos || ssl.find('T') != std::string::npos;
}

// The certificates stored under one nickname.
std::vector<CertificateFacts> certificates_of(const Places& places, const std::string& folder,
                                              const std::string& nickname) {
    ProgramResult result;
    // "-a" prints the certificates as PEM for pem_certificates to split; a failed call yields an
    // empty list, so the caller sees no match instead of an error.
    if (certutil(places, folder, {"-L", "-n", nickname, "-a"}, {}, &result) != 0)
        return {};
    return pem_certificates(result.out);
}

// The nicknames under which the CA is stored, with their trust.
bool nicknames_of_ca(const Places& places, const std::string& folder, const CertificateFacts& ca,
                     std::vector<Nickname>* found, Outcome* outcome) {
    ProgramResult result;
    // One full listing per call; a failure fills the outcome and returns false, so callers stop
    // instead of acting on a partial list.
    const std::int32_t code = certutil(places, folder, {"-L"}, {}, &result);
    if (code != 0) {
        failed(outcome, code, "certutil -L", result);
        return false;
    }
    // Only trusted entries can make the database hold the CA; a Firefox
    // profile also caches many intermediates that need no look.
    for (const Nickname& n : parse_listing(result.out)) {
        // An untrusted entry is still checked when it has the CA's own nickname, so a copy added
        // under that name but left without issuer trust is found as well.
        if (!trusted_as_issuer(n.trust) && n.name != ca.unique_name())
            continue;
        // Matching is by DER bytes, not by name; the break adds a nickname once even when it
        // stores the CA more than once.
        for (const CertificateFacts& facts : certificates_of(places, folder, n.name))
            if (facts.der == ca.der) {
                found->push_back(n);
                break;
            }
    }
    return true;
}

bool create_database(const Places& places, const std::string& folder, Outcome* outcome) {
    std::error_code ec;
    // Missing parent folders are made too, then the folder is limited to its owner. When
    // create_directories fails, chmod is not reached, so the detail carries the filesystem error;
    // otherwise it carries errno from chmod.
    std::filesystem::create_directories(folder, ec);
    if (ec || chmod(folder.c_str(), 0700) != 0) {
        outcome->code = kTrustCannotWrite;
        outcome->state = "failed";
        outcome->detail = folder + ": " + (ec ? ec.message() : errno_text());
        return false;
    }
    ProgramResult result;
    // Makes an empty database with no password, so later certutil calls need no password on their
    // input.
    const std::int32_t code = certutil(places, folder, {"-N", "--empty-password"}, {}, &result);
    if (code != 0) {
        failed(outcome, code, "certutil -N", result);
        return false;
    }
    return true;
}

void install(const Request& request, const Places& places, const NssDatabase& db,
             Outcome* outcome) {
    const CertificateFacts& ca = *request.ca;
    const std::string name = ca.unique_name();
    bool created = false;
    // An absent database is made first; created only changes the final detail.
    if (!db.present) {
        if (!create_database(places, db.folder, outcome))
            return;
        created = true;
    }
    ProgramResult result;
    std::int32_t code =
        certutil(places, db.folder, {"-A", "-t", "C,,", "-n", name}, ca.pem(), &result);
    if (code != 0) {
        failed(outcome, code, "certutil -A", result);
        return;
    }
    // The proof: the nickname holds exactly this certificate, and NSS
    // accepts it as an issuer of server certificates.
    bool stored = false;
    // Every certificate under the nickname is compared, and stored becomes true when any one of
    // them has the CA's DER bytes.
    for (const CertificateFacts& facts : certificates_of(places, db.folder, name))
        stored = stored || facts.der == ca.der;
    // This call refills result, so a failure reports the -V output even when it was the DER check
    // that failed.
    code = certutil(places, db.folder, {"-V", "-u", "L", "-n", name}, {}, &result);
    if (!stored || code != 0) {
        failed(outcome, kTrustNssNotTrusted, "certutil -V -u L", result);
        return;
    }
    outcome->holds = true;
    outcome->state = "installed";
    outcome->detail = created ? "database created; trust verified" : "trust verified";
}

void uninstall(const Request& request, const Places& places, const NssDatabase& db,
               Outcome* outcome) {
    const CertificateFacts& ca = *request.ca;
    // Without a database nothing can hold the CA; this is no error and the code stays unset.
    if (!db.present) {
        outcome->state = "not installed";
        outcome->detail = "no database";
        return;
    }
    std::vector<Nickname> names;
    if (!nicknames_of_ca(places, db.folder, ca, &names, outcome))
        return;
    // Not found under any nickname: nothing to remove, and the detail stays empty.
    if (names.empty()) {
        outcome->state = "not installed";
        return;
    }
    for (const Nickname& n : names) {
        // Each -D removes one certificate of the nickname.
        for (int i = 0; i < kMaxRemovals; ++i) {
            ProgramResult result;
            // The loop ends at the first failed -D, which is how it ends once the nickname is
            // empty, and after at most kMaxRemovals calls per nickname.
            if (certutil(places, db.folder, {"-D", "-n", n.name}, {}, &result) != 0)
                break;
        }
    }
    std::vector<Nickname> left;
    // The listing is redone instead of relying on the -D exit codes; a failure here returns with
    // the outcome already marked failed.
    if (!nicknames_of_ca(places, db.folder, ca, &left, outcome))
        return;
    if (!left.empty()) {
        outcome->code = kTrustNssStillThere;
        outcome->state = "failed";
        outcome->detail = "still under \"" + left.front().name + "\"";
        // holds stays true because the remaining entry can still make the database trust the CA.
        outcome->holds = true;
        return;
    }
    outcome->state = "removed";
}

void status(const Request& request, const Places& places, const NssDatabase& db, Outcome* outcome) {
    if (!db.present) {
        outcome->state = "no database";
        outcome->skipped = true;
        return;
    }
    ProgramResult result;
    const std::int32_t code = certutil(places, db.folder, {"-L"}, {}, &result);
    if (code != 0) {
        failed(outcome, code, "certutil -L", result);
        return;
    }
    // Every certificate under each issuer-trusted nickname becomes a reported root; holds is set
    // only when one is ours and its nickname trusts it for SSL, so ours under ",,C" is listed but
    // does not hold.
    for (const Nickname& n : parse_listing(result.out)) {
        if (!trusted_as_issuer(n.trust))
            continue;
        for (const CertificateFacts& facts : certificates_of(places, db.folder, n.name)) {
            outcome->roots.push_back(root_of(facts, n.name, request));
            if (outcome->roots.back().ours && ssl_trusted(n.trust))
                outcome->holds = true;
        }
    }
    outcome->state = roots_state(request, *outcome);
}

} // namespace

void nss_store(const Request& request, const Places& places, std::vector<Outcome>* out) {
    // Databases are found before the certutil check so the missing-program report can name a
    // location: the first database folder, or the home folder when there is none. Only that one
    // outcome is reported then.
    const std::vector<NssDatabase> databases = find_nss_databases(places.home, places.chromium);
    if (places.certutil.empty()) {
        Outcome outcome;
        outcome.store = Store::nss;
        outcome.location = databases.empty() ? places.home : databases.front().folder;
        outcome.code = kTrustProgramMissing;
        outcome.state = "failed";
        outcome.detail = "certutil is missing: install the package libnss3-tools";
        report(request, std::move(outcome), out);
        return;
    }
    for (const NssDatabase& db : databases) {
        Outcome outcome;
        outcome.store = Store::nss;
        outcome.location = db.folder;
        // Only install skips an unread database; uninstall and status still run on it, so a CA
        // left there is found.
        if (db.unread && request.action == Action::install) {
            // Chromium would not see it there; the place it reads has it.
            outcome.skipped = true;
            outcome.state = "skipped";
        } else if (!db.present && !db.create && request.action != Action::status) {
            outcome.code = kTrustNssNoDatabase;
            outcome.skipped = true;
            outcome.state = "skipped";
            outcome.detail = trust_result_text(kTrustNssNoDatabase);
        } else if (request.action == Action::install) {
            install(request, places, db, &outcome);
        } else if (request.action == Action::uninstall) {
            uninstall(request, places, db, &outcome);
        } else {
            status(request, places, db, &outcome);
        }
        // Prefixes the detail with the database kind and note: kind K, note N and detail D give
        // "K, N; D", and with both note and detail empty just "K".
        const std::string kind = db.note.empty() ? db.kind : db.kind + ", " + db.note;
        outcome.detail = kind + (outcome.detail.empty() ? "" : "; " + outcome.detail);
        report(request, std::move(outcome), out);
    }
}

} // namespace trust
