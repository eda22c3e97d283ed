// A real TLS handshake on the loopback: openssl s_server serves a generated
// certificate and key, openssl s_client checks the certificate against
// itself as the trust anchor and the name or address asked for.

#include <gtest/gtest.h>

#include "cli_support.h"

namespace {

const Generated& find_generated(const std::string& name) {
    for (const Generated& g : generated_set())
        if (g.name == name)
            return g;
    throw std::runtime_error("no generated " + name);
}

// One server for one connection, one client; the client's result.
ProcessResult handshake(const Generated& g, const std::vector<std::string>& checks) {
    int port = 0;
    const std::unique_ptr<Process> server =
        start_tls_server({"-cert", g.output, "-key", g.key, "-naccept", "1"}, &port);
    if (!server)
        return ProcessResult{};
    std::vector<std::string> argv = {
        CERTIVANE_OPENSSL,      "s_client", "-connect", "127.0.0.1:" + std::to_string(port),
        "-verify_return_error", "-CAfile",  g.output};
    argv.insert(argv.end(), checks.begin(), checks.end());
    return run_process(argv, {}, std::chrono::seconds(30));
}

bool verified(const ProcessResult& client) {
    return client.status == 0 && client.out.find("Verify return code: 0 (ok)") != std::string::npos;
}

} // namespace

TEST(CliHandshake, Pkcs1CertificateVerifiesByHostName) {
    const Generated& g = find_generated("pkcs1");
    const ProcessResult client = handshake(g, {"-verify_hostname", g.host});
    EXPECT_TRUE(verified(client)) << client.out << client.err;
}

TEST(CliHandshake, PssCertificateVerifiesByHostName) {
    const Generated& g = find_generated("pss");
    const ProcessResult client = handshake(g, {"-verify_hostname", "www." + g.host});
    EXPECT_TRUE(verified(client)) << client.out << client.err;
}

TEST(CliHandshake, CertificateVerifiesByIpAddress) {
    const ProcessResult client = handshake(find_generated("pkcs1"), {"-verify_ip", "127.0.0.1"});
    EXPECT_TRUE(verified(client)) << client.out << client.err;
}

TEST(CliHandshake, NameNotInTheCertificateIsRefused) {
    const ProcessResult client =
        handshake(find_generated("pss"), {"-verify_hostname", "other.test"});
    EXPECT_FALSE(verified(client)) << client.out;
    EXPECT_NE((client.out + client.err).find("mismatch"), std::string::npos) << client.err;
}
