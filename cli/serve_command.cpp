// `serve`: the CA's revocation services over HTTP/1.1 — the CA certificate,
// the current CRL and an OCSP responder — until SIGINT or SIGTERM; with
// --acme also an ACME server over HTTPS beside them.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "base/result_text.h"
#include "base/wipe.h"
#include "ca/folder.h"
#include "ca/ocsp_signer.h"
#include "ca/show.h"
#include "ca/store.h"
#include "cli/ca_job.h"
#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "cli/revocation_source.h"
#include "pathval/describe.h"
#include "server/acme_service.h"
#include "server/http_server.h"
#include "server/responder.h"
#include "x509/read/cert_files.h"
#include "x509/read/ip_text.h"
#include "x509/write/pem_writer.h"
#include "x509/write/typed_names.h"

namespace {

// Both defaults listen on loopback only; run() and start_acme warn when a chosen address neither
// starts with "127." nor equals "::1".
constexpr char kDefaultListen[] = "127.0.0.1:8080";
constexpr char kDefaultAcmeListen[] = "127.0.0.1:8443";
// The ACME listener's own key and certificate, issued by the CA into its folder.
constexpr char kTlsKeyName[] = "acme-server.key";
constexpr char kTlsCertName[] = "acme-server.crt";
// Lifetime in days given to the ACME listener's certificate when it is issued; at 90 days,
// tls_identity_current keeps it while more than 30 days remain.
constexpr std::int32_t kTlsDays = 90;

// Filled by CLI11 through setup and read by run() and start_acme; acme_listen, names, resolve,
// http01_port and days are read only when --acme is given.
struct ServeOptions {
    std::string listen = kDefaultListen;
    std::string folder;
    std::string db;
    std::string ca_passphrase_file;
    // CRL lifetime in days, held to 1–366 by setup; run() turns the default 7 into 604800 seconds.
    std::int32_t crl_days = 7;
    bool acme = false;
    std::string acme_listen = kDefaultAcmeListen;
    std::vector<std::string> names;
    std::vector<std::string> resolve;
    std::uint16_t http01_port = 80;
    std::int32_t days = 90;
};

bool loopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1";
}

// A new delegated responder issued and recorded in turn with the
// responder's reads of the store; the new one or nothing (the old one then
// answers on, and the failure is told).
std::optional<ocsp_signer> renew_delegate(const ca_signing_key& ca,
                                          server::StoreRevocations& source, std::int32_t days) {
    // Filled by issue_ocsp_signer, and returned only when done.ok().
    ocsp_signer fresh;
    ca_outcome done;
    // Issuing and recording happen inside the source's exclusive section, so they take turns with
    // the responder's reads of the same store.
    source.exclusive([&](certificate_store& store) {
        done = issue_ocsp_signer(ca, store, days, "serve", &fresh);
    });
    if (!done.ok()) {
        // A warning with kExitDone whose status is discarded: the caller keeps serving with the
        // responder it already has.
        report_error("warning",
                     "the OCSP responder certificate could not be renewed: " +
                         (done.subject.empty() ? "" : done.subject + ": ") +
                         std::string(result_text(done.code)),
                     kExitDone);
        return std::nullopt;
    }
    std::fprintf(stderr, "OCSP responder certificate renewed: serial %s, valid until %s\n",
                 done.serial.c_str(), utc_text(done.not_after).c_str());
    return fresh;
}

std::string shown_address(const std::string& address, std::uint16_t port) {
    return (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":" +
           std::to_string(port);
}

// Reads the whole file as bytes; a file that cannot be opened yields an empty string rather than
// an error.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A name in the one spelling certificates and --name are compared in.
std::string name_key(x509::GeneralNameKind kind, std::span<const std::uint8_t> value) {
    // IP values go through ip_address_text, so a SAN from a certificate and a parsed --name meet
    // in the same text form.
    if (kind == x509::GeneralNameKind::ip)
        return ip_address_text(value);
    std::string text(value.begin(), value.end());
    // Only ASCII letters are lowered, so "LocalHost" matches "localhost"; all other bytes are kept
    // as they are.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The ACME listener's certificate is kept while it names exactly the names
// asked for and has more than a third of its life left; otherwise the CA
// issues a fresh one (recorded in the store like any other).
bool tls_identity_current(const std::string& cert_path, const std::set<std::string>& wanted) {
    // A missing or unreadable file counts as not current, which makes tls_identity issue a new
    // certificate.
    std::vector<x509::Certificate> certs;
    if (!path_exists(cert_path) || x509::read_certificate_file(cert_path, &certs) != 0)
        return false;
    const x509::Certificate& cert = certs.front();
    std::set<std::string> named;
    // The SAN set must equal the wanted set exactly, so a certificate with an extra name or a
    // missing one is replaced.
    for (const x509::GeneralName& g : cert.extensions.subject_alt_name)
        named.insert(name_key(g.kind, cert.bytes(g.value)));
    // The remaining life must exceed a third of the whole: a 90-day certificate with 31 days left
    // is kept, and one with exactly 30 days left is reissued.
    return named == wanted &&
           cert.not_after - now_seconds() > (cert.not_after - cert.not_before) / 3;
}

int tls_identity(const ServeOptions& o, const RevokingCa& ca, std::string* chain,
                 std::string* key) {
    std::vector<std::string> names = o.names;
    if (names.empty())
        names = {"localhost", "127.0.0.1", "::1"};
    std::set<std::string> wanted;
    // Each name must parse as a DNS name or an IP address; an email name or unparsable text stops
    // serve before anything is issued.
    for (const std::string& text : names) {
        TypedName name;
        if (parse_typed_name(text, &name) != 0 || name.kind == TypedNameKind::email)
            return report_error("--name", "'" + text + "': not a DNS name or IP address");
        wanted.insert(name_key(name.kind == TypedNameKind::ip ? x509::GeneralNameKind::ip
                                                              : x509::GeneralNameKind::dns,
                               name.value()));
    }
    const std::string cert_path = ca_folder_file(ca.ca.folder, kTlsCertName);
    const std::string key_path = ca_folder_file(ca.ca.folder, kTlsKeyName);
    // A missing key file also forces issuing, because a kept certificate cannot be served without
    // its key; issuing is given both paths.
    if (!tls_identity_current(cert_path, wanted) || !path_exists(key_path)) {
        ca_issue_params issue;
        issue.folder = ca.ca.folder;
        issue.names = names;
        issue.validity_days = kTlsDays;
        issue.curve = keys::EcCurve::p256;
        issue.key_bits = 0;
        issue.key_path = key_path;
        issue.cert_path = cert_path;
        issue.ca_passphrase = ca.passphrase_in_use;
        issue.db_url = o.db;
        issue.made_by = "serve";
        // If issuing fails, its outcome is reported and becomes serve's status before any listener
        // is opened.
        if (const ca_outcome issued = ca_issue(issue); !issued.ok())
            return report_ca_outcome(issued);
    }
    *chain = file_text(cert_path) + pem_text(ca.ca.certificate.der, kPemCertificate);
    *key = file_text(key_path);
    // chain is the listener's certificate file followed by the CA certificate in PEM; start_acme
    // wipes key once it has been used.
    return kExitDone;
}

// The ACME server: its own store connection (the responder's takes turns
// under another lock), its HTTPS listener, served on a thread of its own.
struct AcmeRun {
    opened_store store;
    // Created last in start_acme, after listening succeeds; http's handler reaches it through the
    // AcmeRun pointer.
    std::unique_ptr<server::acme::Service> service;
    std::unique_ptr<server::HttpServer> http;
    // Started by run() to call http->run(), and joined there before acme goes out of scope.
    std::thread thread;
};

int start_acme(const ServeOptions& o, const RevokingCa& ca, AcmeRun* run) {
    std::string address;
    std::uint16_t port = 0;
    // The address is checked before any TLS identity is issued, so a malformed --acme-listen
    // issues nothing.
    if (!server::split_listen_address(o.acme_listen, &address, &port))
        return report_error("--acme-listen",
                            "'" + o.acme_listen + "': not ADDRESS:PORT with an IP address");
    server::acme::Config config;
    for (const std::string& pair : o.resolve) {
        const std::size_t equals = pair.find('=');
        std::string ip;
        std::uint16_t ignored = 0;
        if (equals == std::string::npos || equals == 0 ||
            !server::split_listen_address((pair.find(':', equals) != std::string::npos
                                               ? "[" + pair.substr(equals + 1) + "]"
                                               : pair.substr(equals + 1)) +
                                              ":1",
                                          &ip, &ignored))
            return report_error("--resolve", "'" + pair + "': not NAME=ADDRESS");
        std::string name = pair.substr(0, equals);
        // Stored under the ASCII-lowered name, so "Example.COM=::1" maps "example.com" to "::1"; a
        // repeated name keeps the last address given.
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        config.resolve[name] = ip;
    }
    std::string chain, key;
    if (const int status = tls_identity(o, ca, &chain, &key); status != kExitDone)
        return status;
    run->store = open_store(ca.ca.folder, store_url_for(ca.ca.folder, o.db));
    // On failure the key text is wiped before returning, just as it is after use_tls on the other
    // path.
    if (!run->store.status.ok()) {
        wipe(key.data(), key.size());
        return report_store(run->store.status);
    }
    // Room for a JWS a little over the JSON bound, so that an oversized
    // request is told in ACME's words rather than by the HTTP layer.
    server::ServerLimits limits;
    limits.max_body = 4 * server::acme::kMaxJson;
    // The handler dereferences run->service, which is set only further down; acme.http->run() is
    // started by run() only after this function has returned.
    run->http = std::make_unique<server::HttpServer>(
        [run](const server::HttpRequest& r) { return run->service->handle(r); }, limits);
    const std::string tls_error = run->http->use_tls(chain, key);
    wipe(key.data(), key.size());
    if (!tls_error.empty())
        return report_error("--acme", "the TLS certificate cannot be used: " + tls_error,
                            kExitFailed);
    if (const std::string error = run->http->listen(address, port); !error.empty())
        return report_error("--acme-listen", o.acme_listen + ": " + error, kExitFailed);
    // Clients follow the URLs the directory gives: they name the address
    // listened on, or the first name for a listener on every address.
    const bool any = address == "0.0.0.0" || address == "::";
    config.base_url =
        "https://" +
        shown_address(any && !o.names.empty() ? o.names.front() : address, run->http->port());
    config.days = o.days;
    config.ca_folder = ca.ca.folder;
    config.ca_passphrase = ca.passphrase_in_use;
    config.db_url = o.db;
    config.http01_port = o.http01_port;
    run->service = std::make_unique<server::acme::Service>(std::move(config), ca.ca.certificate,
                                                           *run->store.store);
    // The warning's status is discarded, so it does not change the exit status.
    if (!loopback(address))
        report_error("warning",
                     "ACME on " + shown_address(address, run->http->port()) +
                         ", reachable from other machines",
                     kExitDone);
    std::printf("ACME directory at %s\n", run->service->directory_url().c_str());
    return kExitDone;
}

// The CA and its delegate are loaded, ACME is started, the HTTP listener is bound and the first
// CRL is signed; only then do both servers run.
int run(const ServeOptions& o) {
    std::string address;
    std::uint16_t port = 0;
    if (!server::split_listen_address(o.listen, &address, &port))
        return report_error("--listen", "'" + o.listen + "': not ADDRESS:PORT with an IP address");
    RevokingCa revoking;
    if (const int status = open_revoking_ca(o.folder, o.ca_passphrase_file, o.db, true, &revoking);
        status != kExitDone)
        return status;
    ca_signing_key& ca = revoking.ca;
    // The delegated responder, when `ocsp-signer init` made one: it signs
    // the OCSP answers, and is issued again (with the CA's key, which is
    // kept for that) once a third of its life is left.
    ocsp_signer delegate;
    bool delegated = false;
    std::string unusable;
    // A delegate that exists but cannot be used stops serve, reported against the name left in
    // unusable.
    if (const std::int32_t rc = load_ocsp_signer(ca, &delegate, &delegated, &unusable); rc != 0)
        return report_error(unusable, result_text(rc));
    // Renewals reuse the lifetime of the certificate found at start, so a delegate issued for N
    // days is always reissued for N days.
    const std::int32_t delegate_days =
        delegated ? ocsp_signer_lifetime_days(delegate.certificate) : 0;
    // A delegate already due at start is renewed before the first answer is signed; if that fails,
    // the old one is kept.
    if (delegated && ocsp_signer_due(delegate.certificate, now_seconds()))
        if (std::optional<ocsp_signer> fresh = renew_delegate(ca, *revoking.source, delegate_days))
            delegate = std::move(*fresh);

    server::Signer signer;
    signer.ca = ca.certificate;
    // A copy, because ca keeps its own key for renewing the delegate in the periodic task below.
    signer.ca_key = ca.key.copy();
    signer.algorithm = ca.algorithm;
    if (delegated) {
        signer.responder = std::move(delegate.certificate);
        signer.responder_key = std::move(delegate.key);
        signer.responder_algorithm = delegate.algorithm;
    }
    server::ResponderTimes times;
    // 86400 seconds a day: the default 7 days becomes 604800.
    times.crl_seconds = static_cast<std::int64_t>(o.crl_days) * 86400;
    server::Responder responder(std::move(signer), *revoking.source, times);
    AcmeRun acme;
    // ACME is set up before the --listen socket is bound, so an ACME error ends serve without that
    // address being listened on.
    if (o.acme)
        if (const int status = start_acme(o, revoking, &acme); status != kExitDone)
            return status;
    server::HttpServer http(
        [&responder](const server::HttpRequest& r) { return responder.handle(r); },
        server::ServerLimits{});
    if (const std::string error = http.listen(address, port); !error.empty())
        return report_error("--listen", o.listen + ": " + error, kExitFailed);
    // Sign the first CRL before the first client asks, and keep it current.
    responder.refresh();
    // Runs every 60 seconds: it refreshes the CRL and, when the responder certificate is due,
    // swaps in a renewed one. It captures ca, revoking and delegate_days by reference, and all
    // three outlive http.run().
    http.every(std::chrono::seconds(60), [&] {
        responder.refresh();
        // An empty result skips renewal; a failed renewal leaves the current responder in place.
        if (const std::optional<x509::Certificate> current = responder.responder();
            current && ocsp_signer_due(*current, now_seconds()))
            if (std::optional<ocsp_signer> fresh =
                    renew_delegate(ca, *revoking.source, delegate_days))
                responder.set_responder(std::move(fresh->certificate), std::move(fresh->key),
                                        fresh->algorithm);
    });
    const std::string shown = shown_address(address, http.port());
    if (!loopback(address))
        report_error("warning", "serving on " + shown + ", reachable from other machines",
                     kExitDone);
    std::printf("Serving %s on http://%s (/ca.crt, /crl, /ocsp%s); stop with Ctrl-C\n",
                pathval::name_text(ca.certificate, ca.certificate.subject).c_str(), shown.c_str(),
                delegated ? ", answers signed by ocsp-signer.crt" : "");
    std::fflush(stdout);
    // Each server stops on SIGINT and SIGTERM by itself; if either ends
    // first, the other is told.
    if (acme.http)
        acme.thread = std::thread([&acme, &http] {
            acme.http->run();
            http.stop();
        });
    // Blocks until a signal or the ACME thread stops it; the ACME server is then stopped and its
    // thread joined before the locals it uses are destroyed.
    http.run();
    if (acme.http) {
        acme.http->stop();
        acme.thread.join();
    }
    std::printf("Stopped.\n");
    // A store failure recorded while serving turns an otherwise clean stop into an error status.
    if (const store_status failed = revoking.source->last_failure(); !failed.ok())
        return report_store(failed);
    return kExitDone;
}

CommandRun setup(CLI::App& command) {
    // Shared so that the options CLI11 fills after setup returns stay alive inside the returned
    // closure.
    auto o = std::make_shared<ServeOptions>();
    command
        .add_option("--listen", o->listen,
                    "Address and port to serve on (default 127.0.0.1:8080; a non-loopback "
                    "address serves other machines)")
        ->type_name("ADDR:PORT");
    add_ca_dir_option(command, o->folder);
    add_db_option(command, o->db);
    command.add_option("--crl-days", o->crl_days, "Lifetime of each CRL signed (default 7 days)")
        ->check(CLI::Range(1, 366))
        ->type_name("N");
    add_ca_passphrase_option(command, o->ca_passphrase_file);
    command.add_flag("--acme", o->acme,
                     "Also serve ACME (RFC 8555, http-01) over HTTPS for certbot, lego and other "
                     "clients");
    command
        .add_option("--acme-listen", o->acme_listen,
                    "Address and port of the ACME server (default 127.0.0.1:8443)")
        ->type_name("ADDR:PORT");
    command
        .add_option("--name", o->names,
                    "A name of the ACME server's own certificate (repeatable; default "
                    "localhost, 127.0.0.1 and ::1)")
        ->type_name("HOST");
    command
        .add_option("--resolve", o->resolve,
                    "Reach NAME at ADDRESS when validating http-01 challenges (repeatable)")
        ->type_name("NAME=ADDR");
    command
        .add_option("--http01-port", o->http01_port,
                    "Port that http-01 challenges are fetched from (default 80)")
        ->check(CLI::Range(1, 65535))
        ->type_name("PORT");
    // CLI::Range rejects lifetimes outside 1–397 days at parse time, as it does --crl-days outside
    // 1–366 and ports outside 1–65535.
    command.add_option("--days", o->days, "Lifetime of certificates issued over ACME (default 90)")
        ->check(CLI::Range(1, 397))
        ->type_name("N");
    return [o] { return run(*o); };
}

const CommandRegistration registration{
    {"serve",
     "Serve the CA over HTTP: GET /ca.crt, GET /crl and an OCSP responder at /ocsp, until "
     "interrupted",
     &setup}};

} // namespace
