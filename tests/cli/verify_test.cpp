// `verify` as a process: the path it prints, its JSON, its exit status for
// each verdict, the ways of giving intermediates and anchors, and every
// root of the system store trusted with --system.

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_support.h"
#include "pathval/chain_kit.h"
#include "support/system_certs.h"

namespace fs = std::filesystem;

namespace {

// Holds the three certificates of one chain, in which the root issues the CA and the CA issues the
// leaf. Each test takes the KitCert files it needs from here.
struct ServedChain {
    KitCert root, ca, leaf;
    std::string served; // leaf and CA, as a server sends them
};

// Builds the chain once, in the "cli-chain" kit folder, on the first call, and returns that same
// instance to every test after. The root must be made before the CA, and the CA before the leaf,
// because each plan's issuer points at the certificate made just before it.
const ServedChain& chain() {
    static const ServedChain c = [] {
        const std::string folder = kit_folder("cli-chain");
        CertPlan root;
        root.subject = "/O=Kit/CN=Kit Root";
        root.ext = root_ext();
        ServedChain out;
        out.root = kit_cert(folder, "root", root);
        CertPlan ca;
        ca.subject = "/O=Kit/CN=Kit CA";
        ca.key = "rsa:1";
        ca.issuer = &out.root;
        ca.ext = ca_ext();
        // JsonForScripts checks at 2030-01-01 and expects the leaf and the root to have expired
        // there while the CA still reads "ok", so these lifetimes are part of what the tests
        // assert.
        ca.end_days = 3650;
        out.ca = kit_cert(folder, "ca", ca);
        CertPlan leaf;
        leaf.subject = "/CN=www.example.test";
        leaf.key = "rsa:5";
        leaf.issuer = &out.ca;
        // Both a DNS name and an IP address are listed, so a host can match either kind. The
        // name-mismatch verdict in EachVerdictItsLineAndStatus quotes this list in this order.
        leaf.ext = leaf_ext("DNS:www.example.test,IP:192.0.2.7");
        leaf.start_days = -10;
        leaf.end_days = 90;
        out.leaf = kit_cert(folder, "leaf", leaf);
        // The leaf comes first, so it is the target. The CA after it is read as an intermediate.
        // ARefusedIntermediateIsLeftOutAndSaid counts on these two blocks when it calls the block
        // it appends "certificate 3".
        out.served = kit_bundle(folder, "served.pem", {out.leaf.pem, out.ca.pem});
        return out;
    }();
    return c;
}

// Splits on '\n' with getline. A final newline adds no empty last entry, and empty text gives an
// empty vector, which the loops below reject with ASSERT_FALSE.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// "AB:CD:..." as openssl prints the SHA-256 fingerprint.
std::string openssl_fingerprint(const std::string& pem) {
    // openssl prints a label, then '=', then the digest. The 95 characters after '=' are 32 bytes
    // as two hex digits each, plus 31 colons (64 + 31), which also drops the trailing newline.
    const ProcessResult r = run_openssl({"x509", "-in", pem, "-noout", "-fingerprint", "-sha256"});
    return r.out.substr(r.out.find('=') + 1, 95);
}

// The expected layout has 14 lines: a header, then four lines for each of the three certificates
// (subject, role and fingerprint, validity, verdict), then the overall verdict. The validity lines
// are checked only by the prefix "    valid 20" on out[3]; out[7] and out[11] are not checked at
// all.
TEST(CliVerify, PrintsThePathAndTrusts) {
    const ServedChain& c = chain();
    const ProcessResult r =
        run_cli({"verify", c.served, "--roots", c.root.pem, "--host", "www.example.test"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // A trusted result writes nothing to stderr.
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 14u) << r.out;
    EXPECT_EQ(out[0], "Path (target first):");
    EXPECT_EQ(out[1], "  CN=www.example.test");
    EXPECT_EQ(out[2], "    target, SHA-256 " + openssl_fingerprint(c.leaf.pem));
    EXPECT_EQ(out[3].rfind("    valid 20", 0), 0u);
    EXPECT_EQ(out[4], "    ok");
    EXPECT_EQ(out[5], "  O=Kit, CN=Kit CA");
    EXPECT_EQ(out[6], "    intermediate, SHA-256 " + openssl_fingerprint(c.ca.pem));
    EXPECT_EQ(out[8], "    ok");
    EXPECT_EQ(out[9], "  O=Kit, CN=Kit Root");
    EXPECT_EQ(out[10], "    trust anchor, SHA-256 " + openssl_fingerprint(c.root.pem));
    // The anchor's fourth line names its role where the other certificates read "ok".
    EXPECT_EQ(out[12], "    trust anchor");
    EXPECT_EQ(out[13], "Trusted");
}

// With --at in 2030, the run ends not trusted with status 1. The JSON still carries the time,
// host, purpose, profile and full path, so a script can tell why.
TEST(CliVerify, JsonForScripts) {
    const ServedChain& c = chain();
    const ProcessResult r = run_cli({"verify", c.served, "--roots", c.root.pem, "--host",
                                     "192.0.2.7", "--at", "2030-01-01T00:00:00Z", "--json"});
    EXPECT_EQ(r.status, 1);
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j.at("trusted"), false);
    EXPECT_EQ(j.at("at"), "2030-01-01T00:00:00Z");
    EXPECT_EQ(j.at("host"), "192.0.2.7");
    EXPECT_EQ(j.at("purpose"), "server");
    // The anchor has expired too, and is checked first, as the path is walked.
    EXPECT_EQ(j.at("reason").get<std::string>().rfind("anchor expired on ", 0), 0u) << j.dump();
    EXPECT_EQ(j.at("profile"), "webpki");
    EXPECT_EQ(j.at("verdict"), "Not trusted: " + j.at("reason").get<std::string>());
    ASSERT_EQ(j.at("path").size(), 3u);
    EXPECT_EQ(j.at("path")[0].at("subject"), "CN=www.example.test");
    EXPECT_EQ(j.at("path")[0].at("source"), "target");
    EXPECT_EQ(j.at("path")[0].at("sha256"), openssl_fingerprint(c.leaf.pem));
    EXPECT_EQ(j.at("path")[0].at("verdict").get<std::string>().rfind("expired on ", 0), 0u);
    EXPECT_EQ(j.at("reason").get<std::string>().rfind(j.at("path")[2].at("verdict"), 0), 0u);
    EXPECT_EQ(j.at("path")[1].at("verdict"), "ok");
    EXPECT_EQ(j.at("path")[2].at("source"), "trust anchor");
    EXPECT_EQ(j.at("path")[2].at("issuer"), "O=Kit, CN=Kit Root");
}

// The anchors folder also holds a file that is not a certificate. The first case still expects
// "Trusted", so such a file must not stop the folder from being read. The leaf is also converted
// to DER with openssl so that a DER target is tried.
TEST(CliVerify, EachVerdictItsLineAndStatus) {
    const ServedChain& c = chain();
    TempFolder t;
    fs::create_directory(t / "anchors");
    fs::copy_file(c.root.pem, t / "anchors/root.pem");
    write_file(t / "anchors/readme.txt", "not a certificate\n");
    ASSERT_EQ(
        run_openssl({"x509", "-in", c.leaf.pem, "-outform", "DER", "-out", t / "leaf.der"}).status,
        0);
    // The verdict field is compared only as a prefix of the last stdout line, so entries such as
    // "anchor not valid before " fix only how the line starts.
    struct Case {
        std::string label;
        std::vector<std::string> args;
        int status;
        std::string verdict;
    };
    const std::vector<Case> cases = {
        {"DER target, intermediate apart, folder of anchors",
         {"verify", t / "leaf.der", "--untrusted", c.ca.pem, "--roots", t / "anchors"},
         0,
         "Trusted"},
        {"IP address",
         {"verify", c.served, "--roots", c.root.pem, "--host", "192.0.2.7"},
         0,
         "Trusted"},
        {"another host",
         {"verify", c.served, "--roots", c.root.pem, "--host", "other.test"},
         1,
         "Not trusted: name mismatch: other.test not in [DNS:www.example.test, IP:192.0.2.7]"},
        {"before the anchor",
         {"verify", c.served, "--roots", c.root.pem, "--at", "2001-01-01T00:00:00Z"},
         1,
         "Not trusted: anchor not valid before "},
        {"no intermediate",
         {"verify", c.leaf.pem, "--roots", c.root.pem},
         1,
         "Not trusted: issuer not found: O=Kit, CN=Kit CA"},
        {"too deep",
         {"verify", c.served, "--roots", c.root.pem, "--max-depth", "0"},
         1,
         "Not trusted: path longer than 0 intermediates at O=Kit, CN=Kit CA"},
        {"client purpose of a server and client leaf",
         {"verify", c.served, "--roots", c.root.pem, "--purpose", "client"},
         0,
         "Trusted"},
        {"a CA for any use when no host is asked about",
         {"verify", c.ca.pem, "--roots", c.root.pem},
         0,
         "Trusted"},
        {"but not as a server",
         {"verify", c.ca.pem, "--roots", c.root.pem, "--purpose", "server"},
         1,
         "Not trusted: a CA certificate cannot serve a host (O=Kit, CN=Kit CA)"},
        {"the system store does not hold the kit's root",
         {"verify", c.served, "--system"},
         1,
         "Not trusted: issuer not found: O=Kit, CN=Kit Root"},
        {"a second store after the system's",
         {"verify", c.served, "--system", "--roots", c.root.pem},
         0,
         "Trusted"},
    };
    // SCOPED_TRACE names the case in any failure. The ASSERT stops the whole test at the first run
    // that prints nothing. Every case, trusted or not, must leave stderr empty.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const ProcessResult r = run_cli(k.args);
        EXPECT_EQ(r.status, k.status) << r.out << r.err;
        const std::vector<std::string> out = lines(r.out);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back().rfind(k.verdict, 0), 0u) << out.back();
        EXPECT_EQ(r.err, "");
    }
}

// Passing t.path() to run_cli makes a RootCA folder under it count. The same command fails before
// the kit root is copied into that folder and succeeds after.
TEST(CliVerify, DefaultAnchorsAreRootCaAndTheSystemStore) {
    const ServedChain& c = chain();
    TempFolder t;
    const ProcessResult without = run_cli({"verify", c.served}, t.path());
    EXPECT_EQ(without.status, 1);
    fs::create_directory(t / "RootCA");
    fs::copy_file(c.root.pem, t / "RootCA/Kit Root.crt");
    const ProcessResult with = run_cli({"verify", c.served}, t.path());
    EXPECT_EQ(with.status, 0) << with.out;
    // A system root is still trusted beside RootCA.
    const ProcessResult system_root =
        run_cli({"verify", "/etc/ssl/certs/ISRG_Root_X1.pem", "--purpose", "any"}, t.path());
    EXPECT_EQ(system_root.status, 0) << system_root.out;
}

// The appended block is the third in the file, after the leaf and the CA. It is dropped with a
// note on stderr while the chain still verifies with status 0.
TEST(CliVerify, ARefusedIntermediateIsLeftOutAndSaid) {
    const ServedChain& c = chain();
    TempFolder t;
    // A second block that is no certificate the reader accepts.
    write_file(t / "chain.pem", read_file(c.served) + "-----BEGIN CERTIFICATE-----\nMAMCAQU=\n"
                                                      "-----END CERTIFICATE-----\n");
    const ProcessResult r = run_cli({"verify", t / "chain.pem", "--roots", c.root.pem});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err.rfind("certivane-cli: " + t / "chain.pem" + ": certificate 3 left out: ", 0),
              0u)
        << r.err;
    // A refused target is a verdict, not unusable input.
    write_file(t / "bad.pem", "-----BEGIN CERTIFICATE-----\nMAMCAQU=\n-----END CERTIFICATE-----\n");
    const ProcessResult bad = run_cli({"verify", t / "bad.pem", "--roots", c.root.pem});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(lines(bad.out).back().rfind("Not trusted: malformed certificate: ", 0), 0u)
        << bad.out;
}

// Each file of the system store is verified as its own target with --system. The count of files
// skipped comes back through the pointer and is reported.
TEST(CliVerify, EverySystemRootWithSystem) {
    std::size_t skipped = 0;
    const std::vector<std::string> files = system_certificate_files(&skipped);
    say_skipped(skipped);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const ProcessResult r = run_cli({"verify", file, "--system"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(lines(r.out).back(), "Trusted");
    }
    // A floor of 50 files keeps an empty or nearly empty store from passing with no checks made.
    EXPECT_GT(files.size(), 50u);
}

// The profile is the question's: webpki for a server or a host, rfc5280
// otherwise, and --profile names another; the JSON and a profile's reason
// say which one decided.
TEST(CliVerify, TheProfileFollowsTheQuestion) {
    const ServedChain& c = chain();
    TempFolder t;
    struct Case {
        std::vector<std::string> args;
        std::string profile;
    };
    const std::vector<Case> cases = {
        {{"--host", "www.example.test"}, "webpki"},
        {{"--purpose", "server"}, "webpki"},
        {{"--purpose", "client"}, "rfc5280"},
        {{}, "rfc5280"},
        {{"--host", "www.example.test", "--profile", "rfc5280"}, "rfc5280"},
        {{"--profile", "webpki"}, "webpki"},
    };
    for (const Case& k : cases) {
        std::vector<std::string> args = {"verify", c.served, "--roots", c.root.pem, "--json"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        const ProcessResult r = run_cli(args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(nlohmann::json::parse(r.out).at("profile"), k.profile) << r.out;
    }
    // An unknown profile name ends with status 2, even without any --roots.
    const ProcessResult wrong = run_cli({"verify", c.served, "--profile", "browser"});
    EXPECT_EQ(wrong.status, 2);
    // A leaf without extendedKeyUsage: refused by webpki, said so; RFC 5280
    // takes it for any purpose.
    CertPlan plan;
    plan.subject = "/CN=www.example.test";
    plan.key = "rsa:5";
    plan.issuer = &c.ca;
    // The extensions list no extendedKeyUsage, which is the only thing that sets this leaf apart
    // from a usable server leaf.
    plan.ext = "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
               "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always\n"
               "subjectAltName=DNS:www.example.test\n";
    const KitCert leaf = kit_cert(t.path(), "no-eku", plan);
    // The CA comes through --untrusted because the leaf's file holds the leaf alone.
    const std::vector<std::string> base = {"verify", leaf.pem,          "--untrusted",
                                           c.ca.pem, "--roots",         c.root.pem,
                                           "--host", "www.example.test"};
    const ProcessResult web = run_cli(base);
    EXPECT_EQ(web.status, 1);
    EXPECT_EQ(lines(web.out).back(),
              "Not trusted: leaf has no extendedKeyUsage (webpki) (CN=www.example.test)");
    std::vector<std::string> rfc = base;
    rfc.insert(rfc.end(), {"--profile", "rfc5280"});
    EXPECT_EQ(run_cli(rfc).status, 0);
}

// The generator's self-signed certificates stay verifiable with --roots of
// themselves, for their host, in both profiles.
TEST(CliVerify, GeneratedSelfSignedCertificatesAreTheirOwnAnchors) {
    // Entries without a certificate are skipped. Each certificate file is given as both target and
    // root, under both profiles.
    for (const Generated& g : generated_set()) {
        if (!g.certificate)
            continue;
        SCOPED_TRACE(g.name);
        for (const std::string profile : {"webpki", "rfc5280"}) {
            const ProcessResult r = run_cli(
                {"verify", g.output, "--roots", g.output, "--host", g.host, "--profile", profile});
            EXPECT_EQ(r.status, 0) << profile << ": " << r.out;
        }
    }
}

} // namespace
