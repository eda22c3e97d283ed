// `serve`: the CA's revocation services over HTTP/1.1 — the CA certificate,
// the current CRL and an OCSP responder — until SIGINT or SIGTERM.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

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

    server::Signer signer;
    signer.ca = ca.certificate;
    signer.ca_key = std::move(ca.key);
    signer.algorithm = ca.algorithm;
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
    http.every(std::chrono::seconds(60), [&responder] { responder.refresh(); });
    const std::string shown =
        (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":" +
        std::to_string(http.port());
    if (!loopback(address))
        report_error("warning", "serving on " + shown + ", reachable from other machines",
                     kExitDone);
    std::printf("Serving %s on http://%s (/ca.crt, /crl, /ocsp); stop with Ctrl-C\n",
                pathval::name_text(ca.certificate, ca.certificate.subject).c_str(), shown.c_str());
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
