// What the command writes, judged by openssl, and what `show` and `verify`
// say about it. The files come from the shared generated set.

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_support.h"

namespace fs = std::filesystem;

namespace {

// Substring test behind every loose match below; an empty part always matches.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The certificate entries of the shared set, in the set's order; requests are left out because
// `show` and `verify` are run only on certificates here.
std::vector<Generated> certificates() {
    std::vector<Generated> out;
    for (const Generated& g : generated_set())
        if (g.certificate)
            out.push_back(g);
    return out;
}

// Throws rather than return a default, so a test that names an entry the set lacks fails at once
// instead of running on an empty path.
const Generated& find_generated(const std::string& name) {
    for (const Generated& g : generated_set())
        if (g.name == name)
            return g;
    throw std::runtime_error("no generated " + name);
}

// "Caption: value" lines of `show`.
std::map<std::string, std::string> shown_fields(const std::string& text) {
    // Splits each line at its first colon, so a value that holds colons itself, such as the time
    // 16:27:01, stays whole; a caption seen twice keeps its last value.
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // Skips the colon and the one space after it; a line ending in "Caption:" maps to an empty
        // value instead of reading past the end.
        fields[line.substr(0, colon)] = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
    }
    return fields;
}

// "key=value" lines of `openssl x509 -noout -serial ...`.
std::string openssl_value(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    // Takes the first line that starts with "key="; a missing key yields a marker no real field
    // equals, so the expectation fails and prints the marker.
    while (std::getline(lines, line))
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return "<missing " + key + ">";
}

// "Dec 16 16:27:01 2026 GMT" as the viewer writes it, "16/12/2026 16:27:01".
std::string viewer_time(const std::string& openssl_time) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::istringstream in(openssl_time);
    std::string month, time;
    int day = 0, year = 0;
    in >> month >> day >> time >> year;
    int m = 0;
    // "Dec" stops at m = 11 and prints as month 12, giving "16/12/2026 16:27:01" for the example;
    // an unknown month leaves m at 12, prints month 13 and fails the comparison.
    while (m < 12 && month != kMonths[m])
        ++m;
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %s", day, m + 1, year, time.c_str());
    return text;
}

// The name attributes of `-nameopt multiline` under "subject=" or "issuer=".
std::map<std::string, std::string> openssl_name(const std::string& text, const std::string& head) {
    // Maps openssl's long attribute names to the viewer's captions; any other attribute makes at()
    // throw and fails the test.
    static const std::map<std::string, std::string> kCaptions = {
        {"countryName", "Country Name"},
        {"stateOrProvinceName", "State Name"},
        {"localityName", "Locality Name"},
        {"organizationName", "Organization Name"},
        {"organizationalUnitName", "Organization Unit Name"},
        {"commonName", "Common Name"}};
    std::map<std::string, std::string> name;
    std::istringstream lines(text);
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        // A line starting with "subject=" or "issuer=" opens the block whose attributes follow on
        // indented lines.
        if (line.rfind(head + "=", 0) == 0) {
            inside = true;
        } else if (inside && line.rfind("    ", 0) == 0) {
            const std::size_t eq = line.find(" = ");
            // The key runs from the four-space indent to the next space: "    commonName    =
            // host" gives commonName, and the value is everything after " = ".
            std::string key = line.substr(4, line.find(' ', 4) - 4);
            name[kCaptions.at(key)] = line.substr(eq + 3);
        } else {
            // Any unindented line closes the block, so issuer attributes are not mixed with the
            // subject block that follows, or the reverse.
            inside = false;
        }
    }
    return name;
}

} // namespace

TEST(CliGenerate, WritesTheSharedSet) {
    // A non-empty string from regenerate_set fails here and is printed by the expectation.
    EXPECT_EQ(regenerate_set(), "");
}

TEST(CliOutputs, OpensslAcceptsEveryKeyCertificateAndRequest) {
    // Each generated key must pass openssl's RSA check and be readable and writable by its owner
    // only.
    for (const Generated& g : generated_set()) {
        SCOPED_TRACE(g.name);
        const ProcessResult key = run_openssl({"rsa", "-check", "-noout", "-in", g.key});
        EXPECT_EQ(key.status, 0) << key.err;
        EXPECT_TRUE(contains(key.out, "RSA key ok"));
        struct stat info {};
        ASSERT_EQ(stat(g.key.c_str(), &info), 0);
        // Only the permission bits are compared: masking with 0777 drops the file type bits of
        // st_mode.
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        // Certificates are read with x509 and requests with req; both print the key size and
        // signature algorithm in their -text dump.
        const std::string kind = g.certificate ? "x509" : "req";
        const ProcessResult text = run_openssl({kind, "-noout", "-text", "-in", g.output});
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_TRUE(
            contains(text.out, std::string("Public-Key: (") + std::to_string(g.bits) + " bit)"));
        EXPECT_TRUE(contains(text.out, g.pss ? "Signature Algorithm: rsassaPss"
                                             : "Signature Algorithm: sha256WithRSAEncryption"));
        if (g.certificate) {
            // Each certificate is self-signed, so it is its own CA file; -check_ss_sig makes
            // openssl check the self-signature too, and -x509_strict applies the strict checks.
            const ProcessResult verify = run_openssl(
                {"verify", "-x509_strict", "-check_ss_sig", "-CAfile", g.output, g.output});
            EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
            EXPECT_EQ(verify.out, g.output + ": OK\n");
        } else {
            const ProcessResult verify = run_openssl({"req", "-verify", "-noout", "-in", g.output});
            EXPECT_EQ(verify.status, 0) << verify.err;
            // stdout and stderr are searched together, so the test holds whichever stream the
            // message is written to.
            EXPECT_TRUE(contains(verify.out + verify.err, "verify OK"));
        }
    }
}

TEST(CliOutputs, ShowPrintsWhatOpensslReports) {
    // Used as the working folder; with no RootCA folder there, `show` cannot find an issuer and
    // must print the missing-Root-CA line checked at the end of the loop.
    TempFolder t; // no RootCA in it
    for (const Generated& g : certificates()) {
        SCOPED_TRACE(g.name);
        const ProcessResult show = run_cli({"show", g.output}, t.path());
        ASSERT_EQ(show.status, 0) << show.err;
        auto fields = shown_fields(show.out);
        // One openssl run prints every reference value; "multiline,utf8,-esc_msb" puts each name
        // attribute on its own line with UTF-8 unescaped, the form openssl_name reads.
        const ProcessResult o = run_openssl({"x509", "-noout", "-in", g.output, "-serial", "-dates",
                                             "-modulus", "-subject", "-issuer", "-nameopt",
                                             "multiline,utf8,-esc_msb", "-ext", "subjectAltName"});
        ASSERT_EQ(o.status, 0) << o.err;

        EXPECT_EQ(fields["Version"], "3");
        EXPECT_EQ(fields["Serial Number"], openssl_value(o.out, "serial"));
        EXPECT_EQ(fields["Signature Algorithm"],
                  g.pss ? "RSA-PSS (PKCS#1)" : "RSA with SHA256 (PKCS#1)");
        // The viewer writes dates as day/month/year, so openssl's values are converted before
        // comparing.
        EXPECT_EQ(fields["Not Before"], viewer_time(openssl_value(o.out, "notBefore")));
        EXPECT_EQ(fields["Not After"], viewer_time(openssl_value(o.out, "notAfter")));
        // Both names must carry all six attributes of kCaptions, and each must equal the viewer
        // field captioned, for example, "Subject Common Name".
        for (const std::string& head : {std::string("Issuer"), std::string("Subject")}) {
            const auto name = openssl_name(o.out, head == "Issuer" ? "issuer" : "subject");
            EXPECT_EQ(name.size(), 6u);
            for (const auto& [caption, value] : name)
                EXPECT_EQ(fields[head + " " + caption], value) << caption;
        }
        EXPECT_EQ(fields["Asymmetric Encryption Algorithm"], "RSA Encryption (PKCS#1)");
        EXPECT_EQ(fields["Key Size"], std::to_string(g.bits) + " bits");
        EXPECT_EQ(fields["Modulus"], openssl_value(o.out, "Modulus"));
        // 010001 is the hex of the public exponent 65537.
        EXPECT_EQ(fields["Public Key"], "010001");
        for (const std::string& dns : {g.host, "www." + g.host}) {
            EXPECT_TRUE(contains(o.out, "DNS:" + dns));
            EXPECT_TRUE(contains(fields["Alternative Name"], dns)) << fields["Alternative Name"];
        }
        // The newlines on both sides make this match a whole line, not part of a longer one.
        EXPECT_TRUE(contains(show.out, "\nSignature: The signature could not be verified due to "
                                       "a missing Root CA\n"));
    }
}

namespace {

// The last line of verify's output: its verdict.
std::string verdict_line(std::string out) {
    // Dropping one trailing newline lets rfind find the break before the last line; output without
    // a line break is returned whole.
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    const std::size_t start = out.rfind('\n');
    return start == std::string::npos ? out : out.substr(start + 1);
}

} // namespace

TEST(CliOutputs, VerifyTrustsTheStoreAndNotAfterOneSignatureByte) {
    for (const Generated& g : certificates()) {
        SCOPED_TRACE(g.name);
        TempFolder t;
        // The same self-signed certificate goes into an explicit roots folder and into the RootCA
        // folder `verify` finds in its working folder, so both lookups are tested.
        fs::create_directory(t / "roots");
        fs::create_directory(t / "RootCA");
        fs::copy_file(g.output, t / ("roots/" + g.host + ".crt"));
        fs::copy_file(g.output, t / ("RootCA/" + g.host + ".crt"));

        const ProcessResult valid =
            run_cli({"verify", g.output, "--roots", t / "roots", "--host", g.host});
        EXPECT_EQ(valid.status, 0) << valid.err;
        EXPECT_EQ(verdict_line(valid.out), "Trusted");
        // No --roots: run inside t, where the RootCA folder holds the anchor.
        const ProcessResult from_default = run_cli({"verify", g.output}, t.path());
        EXPECT_EQ(from_default.status, 0);
        EXPECT_EQ(verdict_line(from_default.out), "Trusted");

        // The signature is the certificate's last bytes.
        ASSERT_EQ(
            run_openssl({"x509", "-in", g.output, "-outform", "DER", "-out", t / "c.der"}).status,
            0);
        std::string der = read_file(t / "c.der");
        // The DER certificate ends with the signature bit string, so flipping the low bit of the
        // seventh byte from the end changes only the signature, leaving the signed part and key
        // intact.
        der[der.size() - 7] = static_cast<char>(der[der.size() - 7] ^ 0x01);
        write_file(t / "c.der", der);
        // Converted back to PEM, the form `verify` and `show` are given here.
        ASSERT_EQ(
            run_openssl({"x509", "-inform", "DER", "-in", t / "c.der", "-out", t / "changed.pem"})
                .status,
            0);
        const ProcessResult invalid =
            run_cli({"verify", t / "changed.pem", "--roots", t / "roots"});
        EXPECT_EQ(invalid.status, 1);
        // Where the anchor is no CA it is refused first (the path is judged
        // from the anchor down); the changed certificate's own line always
        // says its signature is invalid.
        EXPECT_EQ(verdict_line(invalid.out).rfind("Not trusted: ", 0), 0u) << invalid.out;
        EXPECT_TRUE(contains(invalid.out, "\n    signature invalid\n")) << invalid.out;
        // Run in t so `show` finds the issuer in RootCA and can judge the signature; it still
        // exits 0 with the signature reported invalid.
        const ProcessResult shown = run_cli({"show", t / "changed.pem"}, t.path());
        EXPECT_EQ(shown.status, 0);
        EXPECT_TRUE(contains(shown.out, "\nSignature: Invalid\n"));
    }
}

TEST(CliOutputs, VerifyWithoutAStoreIsNotTrusted) {
    TempFolder t;
    // An empty working folder and no --roots: no anchor can be found for the certificate.
    const ProcessResult r = run_cli({"verify", find_generated("pkcs1").output}, t.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(verdict_line(r.out).rfind("Not trusted: issuer not found: ", 0), 0u) << r.out;
    EXPECT_TRUE(contains(r.out, "(the certificate is self-issued and not a trust anchor)"));
}
