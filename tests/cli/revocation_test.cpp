// Revocation from the command line: `crl` judged by openssl and GnuTLS,
// `verify --crl` applying lists that `openssl ca -gencrl` made, `serve`
// answering openssl's OCSP client and curl, and `verify --check-revocation`
// fetching from it. Each test makes its own ECDSA CA (cheap keys).

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli_support.h"

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct CaFolder {
    TempFolder t;
    std::string dir = t / "ca";
    std::string cert = dir + "/ca.crt";
    std::string key = dir + "/ca.key";
    CaFolder() {
        const ProcessResult r =
            run_cli({"ca", "init", "--ca-dir", dir, "--ecdsa", "--cn", "Revocation Test CA"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // A leaf issued by the CA; its path.
    std::string issue(const std::string& name) const {
        const std::string leaf = t / (name + ".crt");
        const ProcessResult r = run_cli({"issue", name, "--ca-dir", dir, "--ecdsa", "--key-out",
                                         t / (name + ".key"), "--cert-out", leaf});
        EXPECT_EQ(r.status, 0) << r.err;
        return leaf;
    }
    // The leaf's serial as openssl prints it (upper-case hex).
    std::string serial_of(const std::string& leaf) const {
        const ProcessResult r = run_openssl({"x509", "-in", leaf, "-noout", "-serial"});
        return r.out.substr(r.out.find('=') + 1, r.out.find('\n') - r.out.find('=') - 1);
    }
    // A CRL that openssl ca signs with this CA's key, revoking the serials.
    std::string openssl_crl(const std::vector<std::string>& serials) const {
        const std::string index = t / "index.txt";
        std::string lines;
        for (const std::string& s : serials)
            lines += "R\t301231235959Z\t260101000000Z,keyCompromise\t" + s + "\tunknown\t/CN=x\n";
        write_file(index, lines);
        write_file(t / "crlnumber", "10\n");
        write_file(t / "ca.cnf", "[ca]\ndefault_ca=d\n[d]\ndatabase=" + index +
                                     "\ncrlnumber=" + (t / "crlnumber") +
                                     "\ndefault_md=sha256\ndefault_crl_days=30\n");
        const std::string out = t / "openssl.crl";
        const ProcessResult r = run_openssl({"ca", "-batch", "-config", t / "ca.cnf", "-gencrl",
                                             "-cert", cert, "-keyfile", key, "-out", out});
        EXPECT_EQ(r.status, 0) << r.err;
        return out;
    }
};

// `crl` writes crl.pem in the folder and --out, numbered upwards, and the
// tools verify it under the CA.
TEST(CliRevocation, CrlCommandWritesVerifiedLists) {
    CaFolder ca;
    const ProcessResult first =
        run_cli({"crl", "--ca-dir", ca.dir, "--out", ca.t / "out.der", "--der", "--days", "3"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(contains(first.out, "CRL number 1, 0 revoked")) << first.out;
    const ProcessResult second = run_cli({"crl", "--ca-dir", ca.dir});
    EXPECT_TRUE(contains(second.out, "CRL number 2, 0 revoked")) << second.out;

    const ProcessResult text =
        run_openssl({"crl", "-in", ca.dir + "/crl.pem", "-CAfile", ca.cert, "-noout", "-text"});
    EXPECT_TRUE(contains(text.err + text.out, "verify OK")) << text.err << text.out;
    EXPECT_TRUE(contains(text.out, "X509v3 CRL Number")) << text.out;
    const ProcessResult der = run_openssl(
        {"crl", "-inform", "DER", "-in", ca.t / "out.der", "-CAfile", ca.cert, "-noout"});
    EXPECT_TRUE(contains(der.err + der.out, "verify OK")) << der.err;
    const ProcessResult certtool =
        run_process({"/usr/bin/certtool", "--verify-crl", "--load-ca-certificate", ca.cert,
                     "--infile", ca.dir + "/crl.pem"});
    EXPECT_EQ(certtool.status, 0) << certtool.out << certtool.err;

    // A leaf checked against it by openssl's CRL check: not revoked.
    const std::string leaf = ca.issue("good.test");
    const ProcessResult v = run_openssl(
        {"verify", "-crl_check", "-CAfile", ca.cert, "-CRLfile", ca.dir + "/crl.pem", leaf});
    EXPECT_EQ(v.status, 0) << v.out << v.err;

    const ProcessResult bad = run_cli({"crl", "--ca-dir", ca.dir, "--days", "0"});
    EXPECT_EQ(bad.status, 2);
    const ProcessResult none = run_cli({"crl", "--ca-dir", ca.t / "nothing"});
    EXPECT_EQ(none.status, 2) << none.err;
}

// verify --crl applies a list openssl made: the revoked leaf is refused with
// its date and reason, the other trusted; --require-revocation fails a
// certificate no list covers.
TEST(CliRevocation, VerifyAppliesOpensslCrls) {
    CaFolder ca;
    const std::string gone = ca.issue("gone.test");
    const std::string kept = ca.issue("kept.test");
    const std::string crl = ca.openssl_crl({ca.serial_of(gone)});

    const ProcessResult revoked = run_cli({"verify", gone, "--roots", ca.cert, "--crl", crl});
    EXPECT_EQ(revoked.status, 1);
    EXPECT_TRUE(contains(revoked.out, "Not trusted: revoked on 2026-01-01T00:00:00Z "
                                      "(keyCompromise) (CN=gone.test)"))
        << revoked.out;
    const ProcessResult good =
        run_cli({"verify", kept, "--roots", ca.cert, "--crl", crl, "--require-revocation"});
    EXPECT_EQ(good.status, 0) << good.out << good.err;
    const ProcessResult required =
        run_cli({"verify", kept, "--roots", ca.cert, "--require-revocation"});
    EXPECT_EQ(required.status, 1);
    EXPECT_TRUE(contains(required.out, "no current revocation information")) << required.out;
    // The same list under another CA is not applied.
    CaFolder other;
    const ProcessResult foreign = run_cli({"verify", kept, "--roots", ca.cert, "--crl",
                                           other.openssl_crl({}), "--require-revocation"});
    EXPECT_EQ(foreign.status, 1) << foreign.out;
    const ProcessResult missing =
        run_cli({"verify", kept, "--roots", ca.cert, "--crl", ca.t / "no.crl"});
    EXPECT_EQ(missing.status, 2);
}

// A running `serve`: the CA certificate and the CRL over HTTP, OCSP for
// openssl's client, and verify --check-revocation fetching both for a leaf
// whose distribution point and responder name it. SIGTERM stops it cleanly.
TEST(CliRevocation, ServeAnswersClientsAndVerify) {
    CaFolder ca;
    const int port = free_port();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    Process serve({CERTIVANE_CLI, "serve", "--listen", "127.0.0.1:" + std::to_string(port),
                   "--ca-dir", ca.dir});
    ASSERT_TRUE(serve.wait_for_output("Serving", std::chrono::seconds(30)));

    const ProcessResult cert =
        run_process({"/usr/bin/curl", "-sf", base + "/ca.crt", "-o", ca.t / "fetched.der"});
    EXPECT_EQ(cert.status, 0);
    const ProcessResult same = run_openssl({"x509", "-inform", "DER", "-in", ca.t / "fetched.der",
                                            "-noout", "-fingerprint", "-sha256"});
    const ProcessResult original =
        run_openssl({"x509", "-in", ca.cert, "-noout", "-fingerprint", "-sha256"});
    EXPECT_EQ(same.out, original.out);
    const ProcessResult headers =
        run_process({"/usr/bin/curl", "-sfD", "-", base + "/crl", "-o", ca.t / "served.crl"});
    EXPECT_TRUE(contains(headers.out, "Content-Type: application/pkix-crl")) << headers.out;
    const ProcessResult crl = run_openssl(
        {"crl", "-inform", "DER", "-in", ca.t / "served.crl", "-CAfile", ca.cert, "-noout"});
    EXPECT_TRUE(contains(crl.err + crl.out, "verify OK"));

    // A leaf that names this server, signed by openssl with the CA's key.
    write_file(ca.t / "ext.cnf", "crlDistributionPoints=URI:" + base +
                                     "/crl\nauthorityInfoAccess=OCSP;URI:" + base +
                                     "/ocsp,caIssuers;URI:" + base + "/ca.crt\n");
    ASSERT_EQ(run_openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                           "-nodes", "-keyout", ca.t / "named.key", "-subj", "/CN=named.test",
                           "-out", ca.t / "named.csr"})
                  .status,
              0);
    ASSERT_EQ(run_openssl({"x509", "-req", "-in", ca.t / "named.csr", "-CA", ca.cert, "-CAkey",
                           ca.key, "-set_serial", "0x5151", "-days", "30", "-extfile",
                           ca.t / "ext.cnf", "-out", ca.t / "named.crt"})
                  .status,
              0);
    const ProcessResult ocsp =
        run_openssl({"ocsp", "-issuer", ca.cert, "-cert", ca.t / "named.crt", "-url",
                     base + "/ocsp", "-CAfile", ca.cert, "-resp_text"});
    EXPECT_TRUE(contains(ocsp.out + ocsp.err, "Response verify OK")) << ocsp.out << ocsp.err;
    EXPECT_TRUE(contains(ocsp.out, ": unknown")) << ocsp.out; // no record of what was issued

    // The CRL served lists nothing: the leaf is good by it, also when an
    // answer is required.
    const ProcessResult checked = run_cli({"verify", ca.t / "named.crt", "--roots", ca.cert,
                                           "--check-revocation", "--require-revocation"});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;

    serve.stop();
    // The same without a server: no answer, a failure when one is required.
    const ProcessResult unreachable = run_cli({"verify", ca.t / "named.crt", "--roots", ca.cert,
                                               "--check-revocation", "--require-revocation"});
    EXPECT_EQ(unreachable.status, 1) << unreachable.out;
    EXPECT_TRUE(contains(unreachable.err, base + "/crl")) << unreachable.err;

    // SIGTERM: "Stopped." and exit 0.
    const ProcessResult stopped = run_process(
        {"/usr/bin/timeout", "--preserve-status", "-s", "TERM", "2", CERTIVANE_CLI, "serve",
         "--listen", "127.0.0.1:" + std::to_string(free_port()), "--ca-dir", ca.dir});
    EXPECT_EQ(stopped.status, 0) << stopped.err;
    EXPECT_TRUE(contains(stopped.out, "Stopped.")) << stopped.out;
    const ProcessResult taken = run_cli({"serve", "--listen", "nonsense", "--ca-dir", ca.dir});
    EXPECT_EQ(taken.status, 2);
}

// The store's revocations: revoke by file and by serial, twice, a foreign
// certificate refused by name, a hold taken back; the CRL openssl applies,
// our verify's reason, and the responder's answers for openssl's client.
TEST(CliRevocation, RevokeThenCrlAndOcspTellClients) {
    CaFolder ca;
    const std::string gone = ca.issue("gone.test");
    const std::string held = ca.issue("held.test");
    const ProcessResult revoked =
        run_cli({"revoke", gone, "--reason", "keyCompromise", "--ca-dir", ca.dir});
    EXPECT_EQ(revoked.status, 0) << revoked.err;
    EXPECT_TRUE(contains(revoked.out, "(CN=gone.test): revoked on ")) << revoked.out;
    const ProcessResult again = run_cli({"revoke", ca.serial_of(gone), "--ca-dir", ca.dir});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(contains(again.out, "already revoked; nothing changed")) << again.out;
    CaFolder other;
    const ProcessResult foreign =
        run_cli({"revoke", other.issue("foreign.test"), "--ca-dir", ca.dir});
    EXPECT_EQ(foreign.status, 2);
    EXPECT_TRUE(contains(foreign.err, "CN=foreign.test")) << foreign.err;
    EXPECT_TRUE(contains(foreign.err, "not issued by this CA")) << foreign.err;
    EXPECT_EQ(run_cli({"revoke", "0A:BC:DE", "--ca-dir", ca.dir}).status, 2);
    EXPECT_EQ(run_cli({"revoke", gone, "--reason", "bored", "--ca-dir", ca.dir}).status, 2);

    // A hold taken back; a revocation for another reason cannot be.
    ASSERT_EQ(run_cli({"revoke", held, "--reason", "certificateHold", "--ca-dir", ca.dir}).status,
              0);
    const ProcessResult released = run_cli({"unrevoke", held, "--ca-dir", ca.dir});
    EXPECT_EQ(released.status, 0) << released.err;
    EXPECT_TRUE(contains(released.out, "hold taken back")) << released.out;
    const ProcessResult refused = run_cli({"unrevoke", gone, "--ca-dir", ca.dir});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(contains(refused.err, "not on hold")) << refused.err;

    const ProcessResult crl = run_cli({"crl", "--ca-dir", ca.dir});
    EXPECT_TRUE(contains(crl.out, "1 revoked")) << crl.out << crl.err;
    const std::string list = ca.dir + "/crl.pem";
    const ProcessResult openssl_gone =
        run_openssl({"verify", "-crl_check", "-CAfile", ca.cert, "-CRLfile", list, gone});
    EXPECT_NE(openssl_gone.status, 0);
    EXPECT_TRUE(contains(openssl_gone.out + openssl_gone.err, "certificate revoked"));
    EXPECT_EQ(run_openssl({"verify", "-crl_check_all", "-CAfile", ca.cert, "-CRLfile", list, held})
                  .status,
              0);
    const ProcessResult ours = run_cli({"verify", gone, "--roots", ca.cert, "--crl", list});
    EXPECT_EQ(ours.status, 1);
    EXPECT_TRUE(contains(ours.out, "(keyCompromise) (CN=gone.test)")) << ours.out;
    // Go's crypto/x509 reads the list, checks its signature and sees the one
    // entry with its reason; it chains both leaves to the CA.
    std::string serial = ca.serial_of(gone);
    serial.erase(0, std::min(serial.find_first_not_of('0'), serial.size() - 1));
    const ProcessResult go = run_process(
        {"/usr/bin/env", "GOCACHE=" + (ca.t / "go-cache"), "HOME=" + ca.t.path(), "/usr/bin/go",
         "run", CERTIVANE_SOURCE_DIR "/tests/cli/oracles/go_x509.go", ca.cert, list, gone, held});
    EXPECT_EQ(go.status, 0) << go.out << go.err;
    const std::size_t number = crl.out.find("CRL number ");
    ASSERT_NE(number, std::string::npos) << crl.out;
    const std::string n = crl.out.substr(number + 11, crl.out.find(',', number) - number - 11);
    EXPECT_EQ(go.out, "crl number " + n + ", next update after this update true\nrevoked " +
                          serial + " reason 1\nverified gone.test\nverified held.test\n")
        << go.err;

    const int port = free_port();
    Process serve({CERTIVANE_CLI, "serve", "--listen", "127.0.0.1:" + std::to_string(port),
                   "--ca-dir", ca.dir});
    ASSERT_TRUE(serve.wait_for_output("Serving", std::chrono::seconds(30)));
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/ocsp";
    const ProcessResult ocsp = run_openssl({"ocsp", "-issuer", ca.cert, "-cert", gone, "-cert",
                                            held, "-url", url, "-CAfile", ca.cert, "-resp_text"});
    EXPECT_TRUE(contains(ocsp.out + ocsp.err, "Response verify OK")) << ocsp.err;
    EXPECT_TRUE(contains(ocsp.out, gone + ": revoked")) << ocsp.out;
    EXPECT_TRUE(contains(ocsp.out, "Reason: keyCompromise")) << ocsp.out;
    EXPECT_TRUE(contains(ocsp.out, held + ": good")) << ocsp.out;
    serve.stop();
}

// A CA made with --crl-url and --ocsp-url names its server in what it issues
// (openssl reads the extensions); verify --check-revocation follows them to
// a running serve, before and after a revocation.
TEST(CliRevocation, IssuedCertificatesNameTheServer) {
    TempFolder t;
    const std::string dir = t / "ca";
    const int port = free_port();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const ProcessResult init =
        run_cli({"ca", "init", "--ca-dir", dir, "--ecdsa", "--cn", "Named CA", "--crl-url",
                 base + "/crl", "--ocsp-url", base + "/ocsp"});
    ASSERT_EQ(init.status, 0) << init.err;
    const std::string leaf = t / "named.crt";
    ASSERT_EQ(run_cli({"issue", "named.test", "--ca-dir", dir, "--ecdsa", "--key-out",
                       t / "named.key", "--cert-out", leaf})
                  .status,
              0);
    const ProcessResult ext = run_openssl(
        {"x509", "-in", leaf, "-noout", "-ext", "crlDistributionPoints,authorityInfoAccess"});
    EXPECT_TRUE(contains(ext.out, "URI:" + base + "/crl")) << ext.out;
    EXPECT_TRUE(contains(ext.out, "OCSP - URI:" + base + "/ocsp")) << ext.out;
    EXPECT_TRUE(contains(ext.out, "CA Issuers - URI:" + base + "/ca.crt")) << ext.out;

    Process serve(
        {CERTIVANE_CLI, "serve", "--listen", "127.0.0.1:" + std::to_string(port), "--ca-dir", dir});
    ASSERT_TRUE(serve.wait_for_output("Serving", std::chrono::seconds(30)));
    const std::vector<std::string> check = {
        "verify", leaf, "--roots", dir + "/ca.crt", "--check-revocation", "--require-revocation"};
    const ProcessResult before = run_cli(check);
    EXPECT_EQ(before.status, 0) << before.out << before.err;
    ASSERT_EQ(run_cli({"revoke", leaf, "--reason", "superseded", "--ca-dir", dir}).status, 0);
    const ProcessResult after = run_cli(check);
    EXPECT_EQ(after.status, 1) << after.out << after.err;
    EXPECT_TRUE(contains(after.out, "(superseded) (CN=named.test)")) << after.out;
    serve.stop();

    const ProcessResult bad = run_cli({"ca", "set", "--ca-dir", dir, "--ocsp-url", "ftp://x"});
    EXPECT_EQ(bad.status, 2);
    const ProcessResult set =
        run_cli({"ca", "set", "--ca-dir", dir, "--crl-url", "http://crl.example/ca.crl"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_TRUE(contains(read_file(dir + "/ca.conf"), "crl_url = http://crl.example/ca.crl"));
}

// `ocsp-signer init` issues a delegated responder into the CA folder and the
// store; serve signs with it (openssl trusts its answers under the CA alone,
// python3-cryptography finds them signed by the delegate), and a serve that
// finds it with less than a third of its life left issues the next one.
TEST(CliRevocation, DelegatedResponderSignsAndIsRenewed) {
    SKIP_WHEN_THE_CLOCK_CANNOT_MOVE();
    CaFolder ca;
    const std::string good = ca.issue("good.test");
    const std::string gone = ca.issue("gone.test");
    ASSERT_EQ(run_cli({"revoke", gone, "--reason", "keyCompromise", "--ca-dir", ca.dir}).status, 0);
    EXPECT_EQ(run_cli({"ocsp-signer", "init", "--days", "31", "--ca-dir", ca.dir}).status, 2);
    const ProcessResult init = run_cli({"ocsp-signer", "init", "--ca-dir", ca.dir});
    ASSERT_EQ(init.status, 0) << init.err;
    const std::string signer = ca.dir + "/ocsp-signer.crt";
    EXPECT_EQ(std::filesystem::status(ca.dir + "/ocsp-signer.key").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const ProcessResult ext = run_openssl(
        {"x509", "-in", signer, "-noout", "-enddate", "-ext", "extendedKeyUsage,noCheck"});
    EXPECT_TRUE(contains(ext.out, "OCSP Signing")) << ext.out;
    EXPECT_TRUE(contains(ext.out, "OCSP No Check")) << ext.out;
    const ProcessResult listed = run_cli({"ca", "list", "--ca-dir", ca.dir});
    EXPECT_TRUE(contains(listed.out, "CN=OCSP responder of Revocation Test CA")) << listed.out;

    const std::string script =
        "import sys\n"
        "from cryptography import x509\n"
        "from cryptography.x509 import ocsp\n"
        "from cryptography.hazmat.primitives.asymmetric import ec\n"
        "r = ocsp.load_der_ocsp_response(open(sys.argv[1], 'rb').read())\n"
        "signer = x509.load_pem_x509_certificate(open(sys.argv[2], 'rb').read())\n"
        "assert r.certificates == [signer], 'not signed by the delegate'\n"
        "signer.public_key().verify(r.signature, r.tbs_response_bytes,\n"
        "                           ec.ECDSA(r.signature_hash_algorithm))\n"
        "print(r.certificate_status.name, r.revocation_reason)\n";
    write_file(ca.t / "read.py", script);
    const auto ask = [&](const std::vector<std::string>& clock, const std::string& leaf) {
        const int port = free_port();
        std::vector<std::string> argv = clock;
        for (const std::string& a :
             {std::string(CERTIVANE_CLI), std::string("serve"), std::string("--listen"),
              "127.0.0.1:" + std::to_string(port), std::string("--ca-dir"), ca.dir})
            argv.push_back(a);
        Process serve(argv);
        EXPECT_TRUE(
            serve.wait_for_output("answers signed by ocsp-signer.crt", std::chrono::seconds(30)));
        std::vector<std::string> client = clock;
        for (const std::string& a :
             {std::string("/usr/bin/openssl"), std::string("ocsp"), std::string("-issuer"), ca.cert,
              std::string("-cert"), leaf, std::string("-url"),
              "http://127.0.0.1:" + std::to_string(port) + "/ocsp", std::string("-CAfile"), ca.cert,
              std::string("-no_nonce"), std::string("-respout"), ca.t / "resp.der"})
            client.push_back(a);
        const ProcessResult answer = run_process(client);
        serve.stop();
        const ProcessResult read =
            run_process({CERTIVANE_PYTHON, ca.t / "read.py", ca.t / "resp.der", signer});
        return answer.out + answer.err + read.out + read.err;
    };
    const std::string revoked = ask({}, gone);
    EXPECT_TRUE(contains(revoked, "Response verify OK")) << revoked;
    EXPECT_TRUE(contains(revoked, gone + ": revoked")) << revoked;
    EXPECT_TRUE(contains(revoked, "REVOKED ReasonFlags.key_compromise")) << revoked;
    const std::string first = read_file(signer);
    const std::vector<std::string> list = {"ca", "list", "--ca-dir", ca.dir, "--name", "*OCSP*"};
    const ProcessResult one = run_cli(list);
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 2) << one.out;

    // Five days on, two of its seven are left: `renew --due` leaves it to
    // the server, which issues the next one, records it, and answers with it.
    const ProcessResult due = run_process(
        {"/usr/bin/faketime", "-f", "+5d", CERTIVANE_CLI, "renew", "--due", "--ca-dir", ca.dir});
    EXPECT_EQ(due.status, 0) << due.err;
    EXPECT_EQ(read_file(signer), first);
    // libfaketime preloaded through env, which execs: the faketime program
    // would stay between the test and the server, and keep it from its stop.
    const std::string later =
        ask({"/usr/bin/env", "FAKETIME=+5d",
             "LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"},
            good);
    EXPECT_TRUE(contains(later, "Response verify OK")) << later;
    EXPECT_TRUE(contains(later, good + ": good")) << later;
    EXPECT_TRUE(contains(later, "GOOD None")) << later;
    EXPECT_NE(read_file(signer), first);
    const ProcessResult both = run_cli(list);
    EXPECT_EQ(std::count(both.out.begin(), both.out.end(), '\n'), 3) << both.out;
}

} // namespace
