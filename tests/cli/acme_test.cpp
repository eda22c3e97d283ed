// `serve --acme` with the clients people run: certbot and lego obtain,
// renew and revoke certificates over HTTPS with real http-01 validation on
// loopback; each certificate verifies with openssl for its name and is in
// the store as made by its ACME account. A hand-made client sends what real
// ones never do and gets ACME's error types; a restarted server finishes
// an order the one before it began.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_support.h"

namespace {

const std::string kCertbot = "/usr/bin/certbot";
const std::string kLego = "/usr/bin/lego";
const std::string kClient = std::string(CERTIVANE_SOURCE_DIR) + "/tests/cli/acme_client.py";
constexpr std::chrono::seconds kClientTimeout{300};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// An ECDSA CA with `serve --acme` on free loopback ports; challenges are
// fetched from http01_port, where the client under test listens.
class AcmeServer {
  public:
    AcmeServer() {
        const ProcessResult r = run_cli({"ca", "init", "--ca-dir", dir, "--ecdsa"});
        EXPECT_EQ(r.status, 0) << r.err;
        start();
    }
    // The same ACME port each time: the URLs of earlier orders name it.
    void start() {
        directory = "https://127.0.0.1:" + std::to_string(acme_port) + "/acme/directory";
        server_ = std::make_unique<Process>(std::vector<std::string>{
            CERTIVANE_CLI, "serve", "--ca-dir", dir, "--listen",
            "127.0.0.1:" + std::to_string(http_port), "--acme", "--acme-listen",
            "127.0.0.1:" + std::to_string(acme_port), "--http01-port", std::to_string(http01_port),
            "--resolve", "resolved.test=127.0.0.1"});
        EXPECT_TRUE(server_->wait_for_output("Serving", std::chrono::seconds(60)))
            << server_->output();
        EXPECT_TRUE(contains(server_->output(), "ACME directory at " + directory))
            << server_->output();
    }
    void stop() { server_->stop(); }

    // The store's rows, newest first.
    nlohmann::json rows() const {
        const ProcessResult r = run_cli({"ca", "list", "--json", "--ca-dir", dir});
        EXPECT_EQ(r.status, 0) << r.err;
        return nlohmann::json::parse(r.out, nullptr, false);
    }
    // The newest row naming `name`.
    nlohmann::json row_for(const std::string& name) const {
        for (const nlohmann::json& row : rows())
            if (row["names"] == nlohmann::json::array({name}))
                return row;
        return nullptr;
    }
    // The certificate verifies for the name under the CA, and its row says
    // an ACME account made it.
    void expect_issued(const std::string& cert, const std::string& name) const {
        const ProcessResult v =
            run_openssl({"verify", "-CAfile", ca_cert, "-verify_hostname", name, cert});
        EXPECT_EQ(v.status, 0) << v.out << v.err;
        const nlohmann::json row = row_for(name);
        ASSERT_TRUE(row.is_object()) << name;
        EXPECT_EQ(row["made_by"].get<std::string>().rfind("acme:", 0), 0u) << row;
        EXPECT_EQ(row["status"], "valid") << row;
    }

    TempFolder t;
    std::string dir = t / "ca";
    std::string ca_cert = dir + "/ca.crt";
    int http01_port = free_port();
    int acme_port = free_port();
    int http_port = free_port(); // the CRL and OCSP
    std::string directory;

  private:
    std::unique_ptr<Process> server_;
};

std::string serial_of(const std::string& cert) {
    const ProcessResult r = run_openssl({"x509", "-in", cert, "-noout", "-serial"});
    std::string serial = r.out.substr(r.out.find('=') + 1);
    serial = serial.substr(0, serial.find('\n'));
    for (char& c : serial)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return serial.substr(serial.find_first_not_of('0'));
}

TEST(CliAcme, CertbotObtainsRenewsAndRevokes) {
    if (!std::filesystem::exists(kCertbot))
        GTEST_SKIP() << "certbot is not installed";
    AcmeServer s;
    const std::string name = "certbot.localhost";
    const auto certbot = [&](std::vector<std::string> args) {
        std::vector<std::string> argv = {"/usr/bin/env", "REQUESTS_CA_BUNDLE=" + s.ca_cert,
                                         kCertbot};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), {"--config-dir", s.t / "config", "--work-dir", s.t / "work",
                                 "--logs-dir", s.t / "logs"});
        argv.push_back("--non-interactive");
        return run_process(argv, {}, kClientTimeout);
    };
    ProcessResult r = certbot({"certonly", "--standalone", "--server", s.directory,
                               "--http-01-port", std::to_string(s.http01_port), "-d", name,
                               "--register-unsafely-without-email", "--agree-tos"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string live = s.t / ("config/live/" + name + "/cert.pem");
    s.expect_issued(live, name);
    const std::string first = serial_of(live);

    r = certbot({"renew", "--force-renewal", "--no-random-sleep-on-renew"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string second = serial_of(live);
    EXPECT_NE(second, first);
    s.expect_issued(live, name);

    r = certbot({"revoke", "--cert-name", name, "--no-delete-after-revoke"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const nlohmann::json row = s.row_for(name);
    EXPECT_EQ(row["serial"], second);
    EXPECT_EQ(row["status"], "revoked") << row;
    // The same server's CRL lists it at once.
    const std::string crl = s.t / "served.crl";
    ASSERT_EQ(run_process({"/usr/bin/curl", "-sf", "-o", crl,
                           "http://127.0.0.1:" + std::to_string(s.http_port) + "/crl"})
                  .status,
              0);
    const ProcessResult listed =
        run_openssl({"crl", "-inform", "DER", "-in", crl, "-noout", "-text", "-CAfile", s.ca_cert});
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::string upper = second;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(contains(listed.out, upper)) << listed.out;
}

// lego with an RSA and an EC key, one name reached through --resolve; then
// renewal and revocation by the certificate's account.
TEST(CliAcme, LegoObtainsWithRsaAndEcKeysRenewsAndRevokes) {
    if (!std::filesystem::exists(kLego))
        GTEST_SKIP() << "lego is not installed";
    AcmeServer s;
    // Built up rather than added to a literal: GCC 12 warns falsely about the sum.
    std::string http_port = std::to_string(s.http01_port);
    http_port.insert(0, 1, ':');
    const auto lego = [&](const std::string& key_type, const std::string& name,
                          std::vector<std::string> args) {
        std::vector<std::string> argv = {"/usr/bin/env",
                                         "LEGO_CA_CERTIFICATES=" + s.ca_cert,
                                         kLego,
                                         "--path",
                                         s.t / "lego",
                                         "--server",
                                         s.directory,
                                         "--http",
                                         "--http.port",
                                         http_port,
                                         "--accept-tos",
                                         "--email",
                                         "dev@example.com",
                                         "--key-type",
                                         key_type,
                                         "--domains",
                                         name};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_process(argv, {}, kClientTimeout);
    };
    const std::map<std::string, std::pair<std::string, std::string>> cases = {
        {"rsa2048", {"rsa.localhost", "rsaEncryption"}},
        {"ec256", {"resolved.test", "id-ecPublicKey"}}};
    for (const auto& [key_type, expected] : cases) {
        SCOPED_TRACE(key_type);
        const auto& [name, algorithm] = expected;
        ProcessResult r = lego(key_type, name, {"run"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string cert = s.t / ("lego/certificates/" + name + ".crt");
        s.expect_issued(cert, name);
        const ProcessResult text = run_openssl({"x509", "-in", cert, "-noout", "-text"});
        EXPECT_TRUE(contains(text.out, algorithm)) << text.out;
        const std::string first = serial_of(cert);

        r = lego(key_type, name, {"renew", "--days", "365", "--no-random-sleep"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(serial_of(cert), first);
        s.expect_issued(cert, name);
        const std::string renewed = serial_of(cert);

        r = lego(key_type, name, {"revoke"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const nlohmann::json row = s.row_for(name);
        EXPECT_EQ(row["serial"], renewed);
        EXPECT_EQ(row["status"], "revoked") << row;
    }
}

// What no real client sends: each gets its RFC 8555 error type, nothing is
// issued for it, and the server keeps answering.
TEST(CliAcme, HostileRequestsGetAcmeErrors) {
    AcmeServer s;
    const ProcessResult r = run_process({"/usr/bin/python3", kClient, "hostile", s.directory,
                                         s.ca_cert, std::to_string(s.http01_port)},
                                        {}, kClientTimeout);
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json got = nlohmann::json::parse(r.out, nullptr, false);
    const std::map<std::string, std::pair<int, std::string>> expected = {
        {"not_json", {400, "malformed"}},
        {"alg_none", {400, "badSignatureAlgorithm"}},
        {"alg_hs256", {400, "badSignatureAlgorithm"}},
        {"unknown_nonce", {400, "badNonce"}},
        {"reused_nonce", {400, "badNonce"}},
        {"wrong_url", {401, "unauthorized"}},
        {"duplicate_key", {400, "malformed"}},
        {"oversized", {400, "malformed"}},
        {"wrong_type", {415, "malformed"}},
        {"bad_signature", {400, "malformed"}},
        {"wildcard", {400, "rejectedIdentifier"}},
        {"jwk_and_kid", {400, "malformed"}},
        {"other_account", {401, "unauthorized"}},
        {"other_order", {403, "unauthorized"}},
        {"not_ready", {403, "orderNotReady"}},
        {"csr_other_names", {400, "badCSR"}},
        {"csr_more_names", {400, "badCSR"}},
        {"csr_garbage", {400, "malformed"}},
        // The refused CSRs left the validated order as it was.
        {"order_after", {200, "ready"}},
        {"directory_after", {200, ""}},
        // Of two finalize requests sent at once, one issued.
        {"double_finalize", {1, "orderNotReady"}},
    };
    ASSERT_TRUE(got.is_object()) << r.out;
    for (const auto& [name, want] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(got.contains(name)) << r.out;
        EXPECT_EQ(got[name][0], want.first);
        EXPECT_EQ(got[name][1], want.second);
    }
    // The server's own certificate and the one finalized order's: nothing
    // refused was issued, and the order was issued once.
    const nlohmann::json rows = s.rows();
    ASSERT_TRUE(rows.is_array());
    EXPECT_EQ(rows.size(), 2u) << rows;
}

// The state is the store's: an order made before a restart is validated,
// finalized and downloaded after it.
TEST(CliAcme, RestartedServerFinishesPendingOrder) {
    AcmeServer s;
    const std::string state = s.t / "client-state.json";
    ProcessResult r = run_process(
        {"/usr/bin/python3", kClient, "begin", s.directory, s.ca_cert, state}, {}, kClientTimeout);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out, nullptr, false)["order"],
              nlohmann::json::array({201, "pending"}));
    s.stop();
    s.start();
    r = run_process({"/usr/bin/python3", kClient, "finish", s.directory, s.ca_cert,
                     std::to_string(s.http01_port), state},
                    {}, kClientTimeout);
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json got = nlohmann::json::parse(r.out, nullptr, false);
    EXPECT_EQ(got["finalized"], nlohmann::json::array({200, "valid"})) << r.out;
    EXPECT_EQ(got["type"], "application/pem-certificate-chain");
    EXPECT_EQ(got["certificates"], 2) << "the leaf and the CA";
    EXPECT_TRUE(s.row_for("restart.localhost").is_object());
}

TEST(CliAcme, RefusesUnusableOptions) {
    TempFolder t;
    ASSERT_EQ(run_cli({"ca", "init", "--ca-dir", t / "ca", "--ecdsa"}).status, 0);
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--resolve", "nameonly"}, "--resolve"},
        {{"--resolve", "a.test=not-an-address"}, "--resolve"},
        {{"--acme-listen", "nowhere"}, "--acme-listen"},
        {{"--name", "bad name!"}, "--name"},
    };
    for (const auto& [extra, option] : cases) {
        std::vector<std::string> args = {"serve",    "--ca-dir",
                                         t / "ca",   "--acme",
                                         "--listen", "127.0.0.1:" + std::to_string(free_port())};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProcessResult r = run_cli(args);
        EXPECT_EQ(r.status, 2) << option << r.err;
        EXPECT_TRUE(contains(r.err, option)) << r.err;
    }
}

} // namespace
