// The TLS acceptance rules: one certificate made with openssl per rule (two
// for the validity period's warning and failure), each breaking exactly
// that rule; the good leaf of the table, in the local CA's leaf profile,
// passes them all.

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "inspect/acceptance.h"
#include "inspect/open_file.h"
#include "support/command.h"
#include "x509/openssl_kit.h"

namespace fs = std::filesystem;

namespace {

// The openssl binary given to the build. Every command in this file starts with it.
const std::string kOpenssl = CERTIVANE_OPENSSL;

// The [ext] section of a good server leaf; a row replaces or drops lines.
const std::map<std::string, std::string> kGoodExtensions = {
    {"subjectAltName", "DNS:good.example.test, DNS:*.good.example.test, IP:192.0.2.1"},
    {"basicConstraints", "critical, CA:FALSE"},
    {"keyUsage", "critical, digitalSignature, keyEncipherment"},
    {"extendedKeyUsage", "serverAuth"},
    {"subjectKeyIdentifier", "hash"},
};

// One certificate to make and the verdicts expected from it. A name in changes that
// kGoodExtensions lacks is added as a new [ext] line.
struct Row {
    const char* name;
    std::map<std::string, std::string> changes; // "" drops the line
    std::string key = "rsa2048";
    std::string options;   // more `openssl req -x509` options
    bool past = false;     // made by `openssl ca` with dates in the past
    bool version1 = false; // made by `openssl x509 -req` with no extensions
    // Maps a rule id to its verdict. Any rule not listed here is expected to pass.
    std::map<std::string, inspect::RuleVerdict> expected; // rules that do not pass
};

using V = inspect::RuleVerdict;

// The 1024-bit key is generated on first use only, through the static's initializer, and kept in
// the kit directory. Every other key comes from kit_key.
const std::string& key_1024() {
    static const std::string path = [] {
        const std::string p = kit_dir() + "/rsa1024.key";
        run_command(kOpenssl + " genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " + p +
                    " 2>/dev/null");
        return p;
    }();
    return path;
}

// Writes an openssl config for the row, runs openssl and returns the certificate's path. The
// counter gives every call its own directory, so each certificate and each openssl ca database
// starts fresh.
std::string make(const Row& row) {
    static int counter = 0;
    const std::string dir = kit_dir() + "/rules" + std::to_string(++counter);
    fs::create_directories(dir);
    std::string ext;
    // The good line is used unless the row overrides it, and an empty override drops the line. For
    // example, {"subjectAltName", ""} leaves no subjectAltName line at all.
    for (const auto& [name, value] : kGoodExtensions) {
        const auto changed = row.changes.find(name);
        const std::string v = changed == row.changes.end() ? value : changed->second;
        if (!v.empty())
            ext += name + " = " + v + "\n";
    }
    // Names the good set lacks are appended with the row's value as given.
    for (const auto& [name, value] : row.changes)
        if (!kGoodExtensions.count(name))
            ext += name + " = " + value + "\n";
    // [req] and an empty [dn] let req run with -subj, and [ext] holds the extension lines. The
    // [ca] part is read only by openssl ca, whose policy asks only for a supplied commonName.
    std::ofstream(dir + "/t.cnf") << "[req]\ndistinguished_name = dn\n[dn]\n[ext]\n"
                                  << ext
                                  << "[ca]\ndefault_ca = ca_default\n[ca_default]\n"
                                     "database = index.txt\nnew_certs_dir = .\n"
                                     "default_md = sha256\npolicy = any\nserial = serial.txt\n"
                                     "[any]\ncommonName = supplied\n";
    // "rsa1024" is the one key name built here; every other name goes to kit_key.
    const std::string key = row.key == "rsa1024" ? key_1024() : kit_key(row.key);
    const std::string out = dir + "/cert.pem";
    // Commands run inside dir, so the config's relative names (index.txt, serial.txt,
    // new_certs_dir ".") and r.csr resolve there.
    const std::string in_dir = "cd " + shell_quote(dir) + " && " + kOpenssl;
    // Both special cases need a request first, signed with the row's key.
    if (row.past || row.version1) {
        run_command(in_dir + " req -new -key " + key +
                    " -config t.cnf -subj /CN=good.example.test -out r.csr 2>/dev/null");
        if (row.version1) {
            // x509 -req is given no -extfile, so the certificate carries no extensions at all.
            run_command(in_dir + " x509 -req -in r.csr -signkey " + key +
                        " -days 90 -sha256 -out cert.pem 2>/dev/null");
        } else {
            // openssl ca needs an empty index and a starting serial before it can sign.
            run_command("cd " + shell_quote(dir) + " && touch index.txt && echo 01 > serial.txt");
            // Self-signed with fixed start and end dates that are both past, so validity_now
            // fails. The [ext] section is still applied, so no other rule breaks.
            run_command(in_dir + " ca -batch -notext -config t.cnf -selfsign -keyfile " + key +
                        " -in r.csr -startdate 20200101000000Z -enddate 20200301000000Z "
                        "-extfile t.cnf -extensions ext -out cert.pem 2>/dev/null");
        }
    } else {
        // The usual path. row.options carries the signature hash, a longer -days, or -set_serial.
        run_command(in_dir + " req -x509 -new -key " + key +
                    " -config t.cnf -extensions ext -subj /CN=good.example.test -days 90 " +
                    row.options + " -out cert.pem 2>/dev/null");
    }
    return out;
}

// Built once and shared; row 0, the good leaf, is also used by the validity test. With validity
// counted inclusively, "-days 400" is above the 398-day limit but not above 825, so it warns,
// while "-days 900" is above 825 and fails.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"good leaf", {}, "rsa2048", "-sha256", false, false, {}},
        {"good EC leaf",
         {{"keyUsage", "critical, digitalSignature"}},
         "p256",
         "-sha256",
         false,
         false,
         {}},
        {"no subjectAltName",
         {{"subjectAltName", ""}},
         "rsa2048",
         "",
         false,
         false,
         {{"subject_alt_name", V::fail}}},
        {"a host name with a space",
         {{"subjectAltName", "DNS:bad name.example.test"}},
         "rsa2048",
         "",
         false,
         false,
         {{"subject_alt_name", V::fail}}},
        {"399 days", {}, "rsa2048", "-days 400", false, false, {{"validity_period", V::warn}}},
        {"900 days", {}, "rsa2048", "-days 900", false, false, {{"validity_period", V::fail}}},
        {"expired", {}, "rsa2048", "", true, false, {{"validity_now", V::fail}}},
        {"no extendedKeyUsage",
         {{"extendedKeyUsage", ""}},
         "rsa2048",
         "",
         false,
         false,
         {{"server_auth", V::fail}}},
        {"clientAuth only",
         {{"extendedKeyUsage", "clientAuth"}},
         "rsa2048",
         "",
         false,
         false,
         {{"server_auth", V::fail}}},
        {"RSA keyUsage without digitalSignature",
         {{"keyUsage", "critical, keyEncipherment"}},
         "rsa2048",
         "",
         false,
         false,
         {{"key_usage", V::fail}}},
        {"EC keyUsage without digitalSignature",
         {{"keyUsage", "critical, keyAgreement"}},
         "p256",
         "",
         false,
         false,
         {{"key_usage", V::fail}}},
        {"1024-bit RSA", {}, "rsa1024", "", false, false, {{"rsa_key_size", V::fail}}},
        {"SHA-1 signature", {}, "rsa2048", "-sha1", false, false, {{"signature_hash", V::fail}}},
        {"negative serial",
         {},
         "rsa2048",
         "-set_serial -5",
         false,
         false,
         {{"serial_number", V::fail}}},
        {"21-byte serial",
         {},
         "rsa2048",
         "-set_serial 0x0102030405060708090a0b0c0d0e0f101112131415",
         false,
         false,
         {{"serial_number", V::fail}}},
        {"CA certificate",
         {{"basicConstraints", "critical, CA:TRUE"}},
         "rsa2048",
         "",
         false,
         false,
         {{"not_ca", V::fail}}},
        {"critical extendedKeyUsage",
         {{"extendedKeyUsage", "critical, serverAuth"}},
         "rsa2048",
         "",
         false,
         false,
         {{"web_pki", V::fail}}},
        {"wildcard two levels deep",
         {{"subjectAltName", "DNS:*.*.example.test"}},
         "rsa2048",
         "",
         false,
         false,
         {{"wildcard", V::fail}}},
        {"partial wildcard",
         {{"subjectAltName", "DNS:w*.example.test"}},
         "rsa2048",
         "",
         false,
         false,
         {{"wildcard", V::fail}}},
        // A v1 certificate has no extensions: the rules that need one fail too.
        {"version 1",
         {},
         "rsa2048",
         "",
         false,
         true,
         {{"version", V::fail}, {"subject_alt_name", V::fail}, {"server_auth", V::fail}}},
    };
    return table;
}

} // namespace

TEST(Acceptance, EachRowBreaksExactlyItsRule) {
    // Collects every rule some row made non-passing. The final loop requires every rule in
    // acceptance_rules to appear here, so a rule added without a row that breaks it fails this
    // test.
    std::map<std::string, bool> broken;
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        inspect::OpenedFile file;
        // make runs openssl, and open_file must then find exactly one certificate in its output.
        ASSERT_EQ(inspect::open_file(make(row), &file), 0);
        ASSERT_EQ(file.certificates.size(), 1u);
        const std::vector<inspect::RuleResult> results =
            inspect::check_acceptance(file.certificates[0], std::time(nullptr));
        // One result per rule, in acceptance_rules order.
        ASSERT_EQ(results.size(), inspect::acceptance_rules().size());
        for (const inspect::RuleResult& r : results) {
            const auto expected = row.expected.find(std::string(r.rule->id));
            const V want = expected == row.expected.end() ? V::pass : expected->second;
            // Verdicts are compared by name, so a failure prints words, with the rule's detail
            // after them.
            EXPECT_EQ(inspect::verdict_name(r.verdict), inspect::verdict_name(want))
                << r.rule->id << ": " << r.detail;
            if (r.verdict != V::pass)
                broken[std::string(r.rule->id)] = true;
        }
        // The summary is checked against the map's first key, which is the alphabetically first
        // failing rule. For "version 1" that is "server_auth".
        const std::string summary = inspect::acceptance_summary(results);
        if (row.expected.empty())
            EXPECT_EQ(summary, "Clients will accept it as a TLS server certificate");
        else
            EXPECT_NE(summary.find(row.expected.begin()->first), std::string::npos) << summary;
    }
    // Every rule is broken by some row.
    for (const inspect::AcceptanceRule& rule : inspect::acceptance_rules())
        EXPECT_TRUE(broken[std::string(rule.id)]) << rule.id;
}

// Dates are moved by hand on a copy, so no certificate has to be made for each length tried.
TEST(Acceptance, ValidityLimitsCountBothEnds) {
    // 398 days exactly passes; one second more warns (notAfter - notBefore + 1 s).
    inspect::OpenedFile file;
    ASSERT_EQ(inspect::open_file(make(rows()[0]), &file), 0);
    x509::Certificate cert = file.certificates[0];
    // Ten seconds after notBefore keeps the certificate current for every length tried.
    const std::int64_t now = cert.not_before + 10;
    auto verdict = [&](std::int64_t seconds) {
        // Validity counts both ends: a span of seconds ends at notBefore + seconds - 1. For
        // example, 398 days is 34,387,200 s, so notAfter becomes notBefore + 34,387,199.
        cert.not_after = cert.not_before + seconds - 1;
        // Index 1 relies on validity_period being the second rule in order.
        return inspect::check_acceptance(cert, now)[1].verdict;
    };
    // Each limit is probed on both sides: 398 days passes and one second more warns; 825 days
    // (71,280,000 s) warns and one second more fails.
    EXPECT_EQ(verdict(398 * 86400), V::pass);
    EXPECT_EQ(verdict(398 * 86400 + 1), V::warn);
    EXPECT_EQ(verdict(825 * 86400), V::warn);
    EXPECT_EQ(verdict(825 * 86400 + 1), V::fail);
}

// A CA certificate is judged as a CA: a good one passes every CA rule, and
// each row breaks its own.
TEST(Acceptance, ACaIsCheckedAsACa) {
    // The CA base. The empty values drop the leaf's extendedKeyUsage and subjectAltName, while
    // subjectKeyIdentifier keeps the good set's "hash".
    const std::map<std::string, std::string> ca = {
        {"basicConstraints", "critical, CA:TRUE"},
        {"keyUsage", "critical, keyCertSign, cRLSign"},
        {"extendedKeyUsage", ""},
        {"subjectAltName", ""},
    };
    // emplace never replaces a key that is already present, so the row's own change wins over the
    // base. For example, with({{"basicConstraints", "CA:TRUE"}}) keeps the non-critical line.
    const auto with = [&](std::map<std::string, std::string> changes) {
        for (const auto& [name, value] : ca)
            changes.emplace(name, value);
        return changes;
    };
    const std::vector<Row> cases = {
        {"good CA", with({}), "rsa2048", "-sha256", false, false, {}},
        {"basicConstraints not critical",
         with({{"basicConstraints", "CA:TRUE"}}),
         "rsa2048",
         "",
         false,
         false,
         {{"ca_basic_constraints", V::fail}}},
        {"keyUsage without keyCertSign",
         with({{"keyUsage", "critical, cRLSign"}}),
         "rsa2048",
         "",
         false,
         false,
         {{"ca_key_usage", V::fail}}},
        {"no subjectKeyIdentifier",
         with({{"subjectKeyIdentifier", "none"}}),
         "rsa2048",
         "",
         false,
         false,
         {{"ca_subject_key_id", V::fail}}},
        {"DSA key", with({}), "dsa", "-sha256", false, false, {{"web_pki", V::fail}}},
    };
    for (const Row& row : cases) {
        SCOPED_TRACE(row.name);
        inspect::OpenedFile file;
        ASSERT_EQ(inspect::open_file(make(row), &file), 0);
        const x509::Certificate& cert = file.certificates[0];
        // Only a certificate judged as a CA is checked against the CA rules, which is what the
        // results' size asserts next.
        ASSERT_TRUE(inspect::judged_as_ca(cert));
        const std::vector<inspect::RuleResult> results =
            inspect::check_certificate(cert, std::time(nullptr));
        ASSERT_EQ(results.size(), inspect::ca_acceptance_rules().size());
        for (const inspect::RuleResult& r : results) {
            const auto expected = row.expected.find(std::string(r.rule->id));
            const V want = expected == row.expected.end() ? V::pass : expected->second;
            EXPECT_EQ(inspect::verdict_name(r.verdict), inspect::verdict_name(want))
                << r.rule->id << ": " << r.detail;
        }
        const std::string summary = inspect::acceptance_summary(results);
        // For a CA the refusal summary must match exactly: the fixed text followed by the first
        // failing rule's id.
        if (row.expected.empty())
            EXPECT_EQ(summary, "Clients will accept it as a CA certificate");
        else
            EXPECT_EQ(summary,
                      "Clients will refuse it as a CA certificate: " + row.expected.begin()->first);
    }
}
