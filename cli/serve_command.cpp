// `serve`: the CA's revocation services over HTTP/1.1 — the CA certificate,
// the current CRL and an OCSP responder — until SIGINT or SIGTERM.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "base/result_text.h"
#include "ca/ocsp_signer.h"
#include "ca/show.h"
#include "cli/ca_job.h"
#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "cli/revocation_source.h"
#include "pathval/describe.h"
#include "server/http_server.h"
#include "server/responder.h"

namespace {

constexpr char kDefaultListen[] = "127.0.0.1:8080";

struct ServeOptions {
    std::string listen = kDefaultListen;
    std::string folder;
    std::string db;
    std::string ca_passphrase_file;
    std::int32_t crl_days = 7;
};

bool loopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1";
}

// A new delegated responder issued and recorded in turn with the
// responder's reads of the store; the new one or nothing (the old one then
// answers on, and the failure is told).
std::optional<ocsp_signer> renew_delegate(const ca_signing_key& ca,
                                          server::StoreRevocations& source, std::int32_t days) {
    ocsp_signer fresh;
    ca_outcome done;
    source.exclusive([&](certificate_store& store) {
        done = issue_ocsp_signer(ca, store, days, "serve", &fresh);
    });
    if (!done.ok()) {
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
    if (const std::int32_t rc = load_ocsp_signer(ca, &delegate, &delegated, &unusable); rc != 0)
        return report_error(unusable, result_text(rc));
    const std::int32_t delegate_days =
        delegated ? ocsp_signer_lifetime_days(delegate.certificate) : 0;
    if (delegated && ocsp_signer_due(delegate.certificate, now_seconds()))
        if (std::optional<ocsp_signer> fresh = renew_delegate(ca, *revoking.source, delegate_days))
            delegate = std::move(*fresh);

    server::Signer signer;
    signer.ca = ca.certificate;
    signer.ca_key = ca.key.copy();
    signer.algorithm = ca.algorithm;
    if (delegated) {
        signer.responder = std::move(delegate.certificate);
        signer.responder_key = std::move(delegate.key);
        signer.responder_algorithm = delegate.algorithm;
    }
    server::ResponderTimes times;
    times.crl_seconds = static_cast<std::int64_t>(o.crl_days) * 86400;
    server::Responder responder(std::move(signer), *revoking.source, times);
    server::HttpServer http(
        [&responder](const server::HttpRequest& r) { return responder.handle(r); },
        server::ServerLimits{});
    if (const std::string error = http.listen(address, port); !error.empty())
        return report_error("--listen", o.listen + ": " + error, kExitFailed);
    // Sign the first CRL before the first client asks, and keep it current.
    responder.refresh();
    http.every(std::chrono::seconds(60), [&] {
        responder.refresh();
        if (const std::optional<x509::Certificate> current = responder.responder();
            current && ocsp_signer_due(*current, now_seconds()))
            if (std::optional<ocsp_signer> fresh =
                    renew_delegate(ca, *revoking.source, delegate_days))
                responder.set_responder(std::move(fresh->certificate), std::move(fresh->key),
                                        fresh->algorithm);
    });
    const std::string shown =
        (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":" +
        std::to_string(http.port());
    if (!loopback(address))
        report_error("warning", "serving on " + shown + ", reachable from other machines",
                     kExitDone);
    std::printf("Serving %s on http://%s (/ca.crt, /crl, /ocsp%s); stop with Ctrl-C\n",
                pathval::name_text(ca.certificate, ca.certificate.subject).c_str(), shown.c_str(),
                delegated ? ", answers signed by ocsp-signer.crt" : "");
    std::fflush(stdout);
    http.run();
    std::printf("Stopped.\n");
    if (const store_status failed = revoking.source->last_failure(); !failed.ok())
        return report_store(failed);
    return kExitDone;
}

CommandRun setup(CLI::App& command) {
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
    return [o] { return run(*o); };
}

const CommandRegistration registration{
    {"serve",
     "Serve the CA over HTTP: GET /ca.crt, GET /crl and an OCSP responder at /ocsp, until "
     "interrupted",
     &setup}};

} // namespace
