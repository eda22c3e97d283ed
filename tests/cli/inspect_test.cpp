// `show` and `lint` as a user runs them: show --json of every kind the
// command line generates and of openssl-made DER files, bundles and
// requests, parsed and compared field by field with python3-cryptography;
// the text's details; lint's verdicts and exit statuses.

#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_support.h"
#include "inspect/inspect_test_support.h"

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A DER certificate, a bundle of three, a request with extensions in PEM
// and in DER: made with openssl in the folder.
struct OpensslFiles {
    std::string der, bundle, request, request_der;
};

OpensslFiles make_openssl_files(const TempFolder& t) {
    OpensslFiles f{t / "leaf.cer", t / "chain.pem", t / "req.csr", t / "req.der"};
    std::string bundle;
    for (const char* name : {"one", "two", "three"}) {
        const std::string pem = t / (std::string(name) + ".pem");
        EXPECT_EQ(
            run_openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                         "-nodes", "-keyout", t / "k.pem", "-subj",
                         std::string("/CN=") + name + ".example.test", "-addext",
                         std::string("subjectAltName=DNS:") + name + ".example.test", "-out", pem})
                .status,
            0);
        bundle += read_file(pem);
    }
    write_file(f.bundle, bundle);
    EXPECT_EQ(run_openssl({"x509", "-in", t / "one.pem", "-outform", "DER", "-out", f.der}).status,
              0);
    // Requests signed with RSA, whose signatures the inspector checks (ECDSA
    // ones it shows as not checked).
    EXPECT_EQ(run_openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", t / "r.key",
                           "-subj", "/CN=req.example.test", "-addext",
                           "subjectAltName=DNS:req.example.test,IP:192.0.2.9", "-addext",
                           "keyUsage=critical,digitalSignature", "-out", f.request})
                  .status,
              0);
    EXPECT_EQ(
        run_openssl({"req", "-in", f.request, "-outform", "DER", "-out", f.request_der}).status, 0);
    return f;
}

// show --json of the file (and --index), without what python cannot know.
nlohmann::json shown_json(const std::string& path, int index = 1) {
    const ProcessResult r = run_cli({"show", "--json", "--index", std::to_string(index), path});
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::json::parse(r.out);
}

} // namespace

TEST(CliOutputs, ShowJsonAgreesWithPythonForEveryGeneratedKindAndFileForm) {
    TempFolder t;
    const OpensslFiles f = make_openssl_files(t);
    struct Item {
        std::string path;
        int index;
    };
    std::vector<Item> items;
    for (const Generated& g : generated_set())
        items.push_back({g.output, 1});
    items.push_back({f.der, 1});
    for (int i = 1; i <= 3; ++i)
        items.push_back({f.bundle, i});
    items.push_back({f.request, 1});
    items.push_back({f.request_der, 1});

    std::vector<std::string> paths;
    for (const Item& item : items)
        paths.push_back(item.path);
    const std::int64_t now = std::time(nullptr);
    const nlohmann::json theirs = python_inspect(now, paths);
    std::size_t compared_requests = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].path + " #" + std::to_string(items[i].index));
        const nlohmann::json ours = shown_json(items[i].path, items[i].index);
        ASSERT_TRUE(theirs.at(i).is_array()) << theirs.at(i).dump();
        const nlohmann::json& entry = theirs.at(i).at(static_cast<std::size_t>(items[i].index - 1));
        // The day counts depend on the second each side read the clock.
        nlohmann::json mine = ours, other = entry;
        for (nlohmann::json* j : {&mine, &other})
            if (j->contains("validity"))
                j->at("validity").erase("days_left");
        for (const std::string& m : value_mismatches(mine, other))
            ADD_FAILURE() << m;
        if (ours.at("kind") == "certificate") {
            EXPECT_EQ(ours.at("index"), items[i].index);
            EXPECT_EQ(ours.at("count"), items[i].path == f.bundle ? 3 : 1);
            EXPECT_TRUE(ours.at("signature").contains("verdict"));
            EXPECT_TRUE(ours.at("validity").at("days_left").is_number_integer());
        } else {
            ++compared_requests;
            EXPECT_EQ(ours.at("signature").at("verdict"), "Valid");
        }
    }
    EXPECT_EQ(compared_requests, 4u); // the two generated requests and the two made here
}

TEST(CliOutputs, ShowJsonHoldsTheViewerFieldsStructured) {
    for (const Generated& g : generated_set()) {
        if (!g.certificate)
            continue;
        SCOPED_TRACE(g.name);
        const ProcessResult text = run_cli({"show", g.output});
        const nlohmann::json json = shown_json(g.output);
        ASSERT_EQ(text.status, 0);
        EXPECT_EQ(json.at("version"), 3);
        std::string serial = json.at("serial").at("hex");
        for (char& c : serial)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The viewer shows the serial's bytes; a sign byte 00 is not one of them.
        while (serial.size() > 2 && serial.compare(0, 2, "00") == 0)
            serial.erase(0, 2);
        EXPECT_TRUE(contains(text.out, "Serial Number: " + serial)) << serial;
        EXPECT_EQ(json.at("key").at("bits"), g.bits);
        EXPECT_TRUE(contains(text.out, "Key Size: " + std::to_string(g.bits) + " bits"));
        EXPECT_EQ(json.at("key").at("exponent"), 65537);
        EXPECT_EQ(
            json.at("subject").at("rfc4514").get<std::string>().rfind("CN=" + g.host + ",", 0), 0u);
        EXPECT_EQ(json.at("signature_algorithm").at("name"),
                  g.pss ? "rsassaPss" : "sha256WithRSAEncryption");
        const nlohmann::json& san = json.at("subject_alt_name");
        EXPECT_TRUE(contains(san.dump(), nlohmann::json{{"type", "dns"}, {"value", g.host}}.dump()))
            << san.dump();
        EXPECT_TRUE(contains(text.out, "Subject Common Name: " + g.host));
        // The details follow the viewer's lines, the fingerprints as browsers show them.
        const std::string sha256 = json.at("fingerprints").at("sha256");
        EXPECT_TRUE(contains(text.out, "\nDetails\n"));
        EXPECT_TRUE(contains(text.out, "    SHA-256: " + sha256 + "\n")) << text.out;
        EXPECT_TRUE(contains(text.out, "    Subject Alternative Name: DNS:" + g.host));
    }
}

TEST(CliOutputs, ShowOfABundleSaysWhichCertificate) {
    TempFolder t;
    const OpensslFiles f = make_openssl_files(t);
    const ProcessResult second = run_cli({"show", "--index", "2", f.bundle}, t.path());
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out.rfind("Certificate 2 of 3\nVersion: 3\n", 0), 0u) << second.out;
    EXPECT_TRUE(contains(second.out, "Subject Common Name: two.example.test"));
    const ProcessResult request = run_cli({"show", f.request_der});
    EXPECT_EQ(request.status, 0);
    EXPECT_EQ(request.out.rfind("Certificate Request\n", 0), 0u) << request.out;
    EXPECT_TRUE(contains(request.out, "\nRequest Signature: Valid\n"));
    EXPECT_TRUE(contains(request.out, "Key Usage (critical): Digital Signature"));
}

TEST(CliOutputs, LintVerdictsAndExitStatuses) {
    TempFolder t;
    // A leaf with every rule kept, and our own self-signed certificate, which
    // has no extendedKeyUsage.
    ASSERT_EQ(run_openssl({"req",
                           "-x509",
                           "-newkey",
                           "rsa:2048",
                           "-nodes",
                           "-keyout",
                           t / "k.pem",
                           "-subj",
                           "/CN=good.example.test",
                           "-days",
                           "90",
                           "-addext",
                           "subjectAltName=DNS:good.example.test",
                           "-addext",
                           "basicConstraints=critical,CA:FALSE",
                           "-addext",
                           "keyUsage=critical,digitalSignature,keyEncipherment",
                           "-addext",
                           "extendedKeyUsage=serverAuth",
                           "-out",
                           t / "good.pem"})
                  .status,
              0);
    const ProcessResult good = run_cli({"lint", t / "good.pem"});
    EXPECT_EQ(good.status, 0) << good.out << good.err;
    EXPECT_TRUE(contains(good.out, "\nClients will accept it as a TLS server certificate\n"));
    EXPECT_FALSE(contains(good.out, "[fail]"));

    const Generated& ours = generated_set().front();
    const ProcessResult text = run_cli({"lint", ours.output});
    EXPECT_EQ(text.status, 1);
    EXPECT_TRUE(contains(text.out, "[fail] server_auth: ")) << text.out;
    const ProcessResult json = run_cli({"lint", "--json", ours.output});
    EXPECT_EQ(json.status, 1);
    const nlohmann::json report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report.at("fail"), 1);
    std::vector<std::string> ids;
    for (const nlohmann::json& rule : report.at("rules")) {
        ids.push_back(rule.at("id"));
        EXPECT_FALSE(rule.at("enforced_by").get<std::string>().empty());
        EXPECT_EQ(rule.at("verdict"), rule.at("id") == "server_auth" ? "fail" : "pass")
            << rule.dump();
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"subject_alt_name", "validity_period", "validity_now",
                                             "server_auth", "key_usage", "rsa_key_size",
                                             "signature_hash", "serial_number", "not_ca",
                                             "wildcard", "version", "web_pki"}));
}
