// TLS on the loopback with a certificate of the local CA: the client trusts
// ca.crt and nothing else. curl reaches an issued name and refuses one that
// was not issued; a server that asks for a client certificate accepts a
// --client leaf of the CA and nothing less.

#include <map>
#include <stdexcept>

#include <gtest/gtest.h>

#include "cli_support.h"

namespace {

// A leaf of the shared PKCS#1 v1.5 CA, issued once for this binary.
struct Leaf {
    std::string cert, key;
};

const Leaf& issued(const std::string& name, bool client) {
    static TempFolder folder;
    static std::map<std::string, Leaf> leaves;
    auto found = leaves.find(name);
    if (found != leaves.end())
        return found->second;
    Leaf leaf{folder / (name + ".crt"), folder / (name + ".key")};
    std::vector<std::string> args = {
        "issue",     name,     "127.0.0.1",  "--ca-dir", ca_folder("pkcs1"),
        "--key-out", leaf.key, "--cert-out", leaf.cert};
    if (client)
        args.push_back("--client");
    const ProcessResult r = run_cli(args);
    if (r.status != 0)
        throw std::runtime_error("issue failed: " + r.err);
    return leaves.emplace(name, leaf).first->second;
}

std::string ca_file() {
    return ca_folder("pkcs1") + "/ca.crt";
}

// curl to https://<host>:<port>/ with host mapped to the loopback.
ProcessResult curl(const std::string& host, int port, const std::vector<std::string>& extra = {}) {
    const std::string where = host + ":" + std::to_string(port);
    std::vector<std::string> argv = {"/usr/bin/curl",
                                     "--silent",
                                     "--show-error",
                                     "--max-time",
                                     "30",
                                     "--cacert",
                                     ca_file(),
                                     "--resolve",
                                     where + ":127.0.0.1",
                                     "https://" + where + "/"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return run_process(argv, {}, std::chrono::seconds(60));
}

} // namespace

TEST(CliCaHandshake, CurlTrustingOnlyTheCaReachesAnIssuedName) {
    const Leaf& leaf = issued("app.test", false);
    int port = 0;
    const auto server =
        start_tls_server({"-www", "-cert", leaf.cert, "-key", leaf.key, "-naccept", "2"}, &port);
    ASSERT_TRUE(server);
    const ProcessResult good = curl("app.test", port);
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_NE(good.out.find("s_server"), std::string::npos) << good.out;
    // The same server under a name the certificate does not carry.
    const ProcessResult other = curl("other.test", port);
    EXPECT_EQ(other.status, 60) << other.err; // peer certificate cannot be authenticated
    EXPECT_NE(other.err.find("other.test"), std::string::npos) << other.err;
}

TEST(CliCaHandshake, AServerAskingForAClientCertificateAcceptsAClientLeaf) {
    const Leaf& server_leaf = issued("app.test", false);
    const Leaf& client_leaf = issued("laptop.test", true);
    int port = 0;
    const auto server =
        start_tls_server({"-www", "-cert", server_leaf.cert, "-key", server_leaf.key, "-Verify",
                          "1", "-verify_return_error", "-CAfile", ca_file(), "-naccept", "3"},
                         &port);
    ASSERT_TRUE(server);
    const ProcessResult with_cert =
        curl("app.test", port, {"--cert", client_leaf.cert, "--key", client_leaf.key});
    EXPECT_EQ(with_cert.status, 0) << with_cert.err;
    EXPECT_NE(with_cert.out.find("Client certificate"), std::string::npos) << with_cert.out;
    // No certificate, or a server-only leaf of the same CA: refused.
    EXPECT_NE(curl("app.test", port).status, 0);
    EXPECT_NE(curl("app.test", port, {"--cert", server_leaf.cert, "--key", server_leaf.key}).status,
              0);
}
