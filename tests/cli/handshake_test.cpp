// A real TLS handshake on the loopback: openssl s_server serves a generated
// certificate and key, openssl s_client checks the certificate against
// itself as the trust anchor and the name or address asked for.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli_support.h"

namespace {

const Generated& find_generated(const std::string& name) {
    for (const Generated& g : generated_set())
        if (g.name == name)
            return g;
    throw std::runtime_error("no generated " + name);
}

// A port the system has just handed out on 127.0.0.1.
int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// One server for one connection, one client; the client's result.
ProcessResult handshake(const Generated& g, const std::vector<std::string>& checks) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string port = std::to_string(free_port());
        Process server({CERTIVANE_OPENSSL, "s_server", "-accept", "127.0.0.1:" + port, "-cert",
                        g.output, "-key", g.key, "-naccept", "1"});
        // Another process may have taken the port meanwhile: try a new one.
        if (!server.wait_for_output("ACCEPT", std::chrono::seconds(15)))
            continue;
        std::vector<std::string> args = {"s_client",          "-connect",
                                         "127.0.0.1:" + port, "-verify_return_error",
                                         "-CAfile",           g.output};
        args.insert(args.end(), checks.begin(), checks.end());
        std::vector<std::string> argv = {CERTIVANE_OPENSSL};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_process(argv, {}, std::chrono::seconds(30));
    }
    return ProcessResult{};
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
