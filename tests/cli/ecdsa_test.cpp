// ECDSA keys from the command line: self-signed certificates and requests
// on both curves, local CAs of either key kind issuing leaves of the other,
// judged by openssl and GnuTLS's certtool, and a TLS handshake with an EC
// leaf. Each test makes its own few EC keys (they cost next to nothing).

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_support.h"

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string openssl_text(const std::vector<std::string>& args) {
    const ProcessResult r = run_openssl(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out + r.err;
}

ProcessResult certtool_verify(const std::string& ca_file, const std::string& leaf) {
    return run_process(
        {"/usr/bin/certtool", "--verify", "--load-ca-certificate", ca_file, "--infile", leaf});
}

void expect_chain(const std::string& ca_file, const std::string& leaf) {
    const ProcessResult strict = run_openssl({"verify", "-x509_strict", "-CAfile", ca_file, leaf});
    EXPECT_EQ(strict.status, 0) << leaf << "\n" << strict.out << strict.err;
    const ProcessResult gnutls = certtool_verify(ca_file, leaf);
    EXPECT_EQ(gnutls.status, 0) << leaf << "\n" << gnutls.out << gnutls.err;
}

void run_ok(const std::vector<std::string>& args, const std::string& folder = {}) {
    const ProcessResult r = run_cli(args, folder);
    ASSERT_EQ(r.status, 0) << r.err;
}

} // namespace

TEST(CliEcdsa, SelfSignedCertificatesAndRequestsOnBothCurves) {
    TempFolder t;
    const struct {
        const char* label;
        std::vector<std::string> key_options;
        const char* oid;
        const char* signature;
    } cases[] = {
        {"--ecdsa", {"--ecdsa"}, "prime256v1", "ecdsa-with-SHA256"},
        {"--ecdsa --curve p256", {"--ecdsa", "--curve", "p256"}, "prime256v1", "ecdsa-with-SHA256"},
        {"--curve p384", {"--curve", "p384"}, "secp384r1", "ecdsa-with-SHA384"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string key = t / "k.pem", cert = t / "c.pem", req_key = t / "rk.pem",
                          req = t / "r.csr";
        // A CA certificate, which both verifiers take as its own anchor.
        std::vector<std::string> selfsign = {"selfsign",  "--cn",  "ec.test",    "--san",
                                             "ec.test",   "--san", "127.0.0.1",  "--ca",
                                             "--key-out", key,     "--cert-out", cert};
        selfsign.insert(selfsign.end(), c.key_options.begin(), c.key_options.end());
        run_ok(selfsign);
        std::vector<std::string> request = {"request",   "--cn",  "req.test", "--san", "req.test",
                                            "--key-out", req_key, "--out",    req};
        request.insert(request.end(), c.key_options.begin(), c.key_options.end());
        run_ok(request);

        for (const std::string& file : {key, req_key}) {
            EXPECT_EQ(read_file(file).rfind("-----BEGIN EC PRIVATE KEY-----\n", 0), 0u);
            struct stat status {};
            ASSERT_EQ(::stat(file.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, 0600u);
            EXPECT_TRUE(
                contains(openssl_text({"ec", "-check", "-noout", "-in", file}), "EC Key valid."));
        }
        const std::string text = openssl_text({"x509", "-in", cert, "-noout", "-text"});
        EXPECT_TRUE(contains(text, std::string("ASN1 OID: ") + c.oid)) << text;
        EXPECT_TRUE(contains(text, std::string("Signature Algorithm: ") + c.signature)) << text;
        expect_chain(cert, cert);
        // The certificate's key is the key file's.
        EXPECT_EQ(openssl_text({"x509", "-in", cert, "-noout", "-pubkey"}),
                  openssl_text({"pkey", "-in", key, "-pubout"}));

        const ProcessResult verified = run_openssl({"req", "-in", req, "-noout", "-verify"});
        EXPECT_EQ(verified.status, 0) << verified.err;
        const std::string request_text = openssl_text({"req", "-in", req, "-noout", "-text"});
        EXPECT_TRUE(contains(request_text, std::string("ASN1 OID: ") + c.oid)) << request_text;
        EXPECT_TRUE(contains(request_text, std::string("Signature Algorithm: ") + c.signature));
        EXPECT_TRUE(contains(request_text, "DNS:req.test"));
    }
}

// An EC CA issues RSA and EC leaves and signs an RSA request; an RSA CA
// issues EC leaves and signs an EC request. EC leaves carry keyUsage
// digitalSignature only, RSA leaves keyEncipherment beside it.
TEST(CliEcdsa, CasOfEitherKindIssueLeavesOfTheOther) {
    TempFolder t;
    const std::string ec_ca = t / "ec-ca", rsa_ca = t / "rsa-ca";
    run_ok({"ca", "init", "--curve", "p384", "--ca-dir", ec_ca});
    run_ok({"ca", "init", "--bits", "2048", "--ca-dir", rsa_ca});
    const ProcessResult shown = run_cli({"ca", "show", "--ca-dir", ec_ca});
    EXPECT_TRUE(contains(shown.out, "Key type:    EC P-384, ECDSA with SHA384")) << shown.out;
    EXPECT_TRUE(contains(openssl_text({"x509", "-in", ec_ca + "/ca.crt", "-noout", "-text"}),
                         "Signature Algorithm: ecdsa-with-SHA384"));

    run_ok({"request", "--cn", "rsa-req.test", "--key-out", t / "rsa-req.key", "--out",
            t / "rsa-req.csr"});
    run_ok({"request", "--cn", "ec-req.test", "--ecdsa", "--key-out", t / "ec-req.key", "--out",
            t / "ec-req.csr"});
    const struct {
        const char* label;
        std::vector<std::string> args;
        std::string ca;
        std::string leaf;
        bool ec_leaf;
        const char* signature;
    } cases[] = {
        {"EC CA, RSA leaf",
         {"issue", "rsa.test", "--ca-dir", ec_ca, "--key-out", t / "a.key", "--cert-out",
          t / "a.crt"},
         ec_ca,
         t / "a.crt",
         false,
         "ecdsa-with-SHA384"},
        {"EC CA, EC leaf",
         {"issue", "ec.test", "--ecdsa", "--ca-dir", ec_ca, "--key-out", t / "b.key", "--cert-out",
          t / "b.crt"},
         ec_ca,
         t / "b.crt",
         true,
         "ecdsa-with-SHA384"},
        {"RSA CA, EC P-384 leaf",
         {"issue", "ec384.test", "--curve", "p384", "--ca-dir", rsa_ca, "--key-out", t / "c.key",
          "--cert-out", t / "c.crt"},
         rsa_ca,
         t / "c.crt",
         true,
         "sha256WithRSAEncryption"},
        {"RSA CA, EC leaf under PSS",
         {"issue", "ecpss.test", "--ecdsa", "--pss", "--ca-dir", rsa_ca, "--key-out", t / "d.key",
          "--cert-out", t / "d.crt"},
         rsa_ca,
         t / "d.crt",
         true,
         "rsassaPss"},
        {"EC CA signs an RSA request",
         {"sign", t / "rsa-req.csr", "--ca-dir", ec_ca, "--cert-out", t / "e.crt"},
         ec_ca,
         t / "e.crt",
         false,
         "ecdsa-with-SHA384"},
        {"RSA CA signs an EC request",
         {"sign", t / "ec-req.csr", "--ca-dir", rsa_ca, "--cert-out", t / "f.crt"},
         rsa_ca,
         t / "f.crt",
         true,
         "sha256WithRSAEncryption"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        run_ok(c.args);
        expect_chain(c.ca + "/ca.crt", c.leaf);
        const std::string text = openssl_text({"x509", "-in", c.leaf, "-noout", "-text"});
        EXPECT_TRUE(contains(text, std::string("Signature Algorithm: ") + c.signature)) << text;
        EXPECT_EQ(contains(text, "Public Key Algorithm: id-ecPublicKey"), c.ec_leaf) << text;
        const std::string usage =
            openssl_text({"x509", "-in", c.leaf, "-noout", "-ext", "keyUsage"});
        EXPECT_TRUE(contains(usage, "Digital Signature")) << usage;
        EXPECT_EQ(contains(usage, "Key Encipherment"), !c.ec_leaf) << usage;
    }

    // RSASSA-PSS is not a signature an EC CA can make.
    const ProcessResult pss = run_cli({"issue", "x.test", "--pss", "--ca-dir", ec_ca, "--key-out",
                                       t / "x.key", "--cert-out", t / "x.crt"});
    EXPECT_EQ(pss.status, 2);
    EXPECT_EQ(pss.err, "certivane-cli: --pss: RSASSA-PSS is for RSA keys only; an elliptic-curve "
                       "key signs with ECDSA\n");
    EXPECT_FALSE(std::filesystem::exists(t / "x.key"));
}

// openssl s_server serves an EC leaf of an EC CA; s_client trusts the CA
// alone and checks the name.
TEST(CliEcdsa, TlsHandshakeWithAnEcLeaf) {
    TempFolder t;
    const std::string ca = t / "ca";
    run_ok({"ca", "init", "--ecdsa", "--ca-dir", ca});
    run_ok({"issue", "tls.test", "127.0.0.1", "--ecdsa", "--ca-dir", ca, "--key-out",
            t / "leaf.key", "--cert-out", t / "leaf.crt"});
    int port = 0;
    const std::unique_ptr<Process> server =
        start_tls_server({"-cert", t / "leaf.crt", "-key", t / "leaf.key", "-naccept", "1"}, &port);
    ASSERT_TRUE(server);
    const ProcessResult client = run_process(
        {CERTIVANE_OPENSSL, "s_client", "-connect", "127.0.0.1:" + std::to_string(port),
         "-verify_return_error", "-CAfile", ca + "/ca.crt", "-verify_hostname", "tls.test"},
        {}, std::chrono::seconds(30));
    EXPECT_EQ(client.status, 0) << client.out << client.err;
    EXPECT_TRUE(contains(client.out, "Verify return code: 0 (ok)")) << client.out;
    EXPECT_TRUE(contains(client.out + client.err, "ECDSA")) << client.out;
}
