// The inspector's details against python3-cryptography (every field of the
// structured value) and `openssl x509 -text` (every decoded extension's
// text): the system store, and certificates and requests made with openssl
// that carry every extension, key and name form the inspector decodes.

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inspect/details.h"
#include "inspect/format.h"
#include "inspect/inspect_test_support.h"
#include "inspect/names.h"
#include "inspect/open_file.h"
#include "support/command.h"
#include "support/system_certs.h"
#include "x509/openssl_kit.h"

namespace fs = std::filesystem;

namespace {

// The openssl binary given to the build. Every command here starts with it.
const std::string kOpenssl = CERTIVANE_OPENSSL;

// Reads the whole file in binary mode, so DER bytes and PEM line endings come through unchanged.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The system store's files plus the system bundle, so store certificates are counted again from
// the bundle. The number of files skipped is reported, not failed.
std::vector<std::string> system_files() {
    std::size_t skipped = 0;
    std::vector<std::string> paths = system_certificate_files(&skipped);
    say_skipped(skipped);
    paths.push_back("/etc/ssl/certs/ca-certificates.crt");
    return paths;
}

// The openssl-made set: one file per form, made once.
struct MadeSet {
    // Each member is a file path. made_files lists them in a fixed order.
    std::string rich, ec256, ec384, ed25519, pss_key, v1, negative_serial, long_serial, names, der,
        bundle, request, altered_request, der_request;
};

// openssl's stderr is discarded and its stdout is returned.
std::string openssl(const std::string& arguments) {
    return run_command(kOpenssl + " " + arguments + " 2>/dev/null");
}

// Made on first use and shared by every test. Order matters: ec256 and rich must exist before the
// DER copy and the bundle, and request before its DER forms.
const MadeSet& made_set() {
    static const MadeSet set = [] {
        MadeSet s;
        const std::string dir = kit_dir() + "/inspect";
        fs::create_directories(dir);
        const std::string cnf = std::string(CERTIVANE_SOURCE_DIR) + "/tests/inspect/rich.cnf";
        s.rich = dir + "/rich.pem";
        // The rich certificate takes everything from rich.cnf.
        openssl("req -x509 -new -key " + kit_key("rsa2048") + " -config " + cnf +
                " -days 30 -out " + s.rich);
        // Subject, days and SAN shared by the simple leaves. Each caller appends its own hash and
        // extensions.
        const std::string leaf = "-days 90 -subj /CN=leaf.example.test -addext "
                                 "subjectAltName=DNS:leaf.example.test";
        s.ec256 = kit_cert("p256", leaf + " -sha256");
        s.ec384 = kit_cert("p384", leaf + " -sha384 -addext keyUsage=digitalSignature");
        s.ed25519 = kit_cert("ed25519", leaf);
        s.pss_key = kit_cert("rsapss", leaf);
        s.negative_serial = kit_cert("rsa2048", leaf + " -set_serial -4660");
        s.long_serial =
            kit_cert("rsa2048", leaf + " -set_serial 0x7f0102030405060708090a0b0c0d0e0f10111213");
        // UTF-8, BMP and a multi-valued RDN, with characters RFC 4514 escapes.
        s.names =
            kit_cert("rsa2048", "-utf8 -multivalue-rdn -subj " +
                                    shell_quote("/CN=Zoë #1+OU=Ünits/O= lead, trail /"
                                                "DC=example/DC=test/UID=u1") +
                                    " -addext " + shell_quote("subjectAltName=DNS:a.example.test"));
        // Version 1: no extensions at all.
        const std::string csr = dir + "/v1.csr";
        // A request first, then x509 -req with no extension file, which gives a certificate with
        // no extensions.
        openssl("req -new -key " + kit_key("rsa2048") + " -subj /CN=v1.example.test -out " + csr);
        s.v1 = dir + "/v1.pem";
        openssl("x509 -req -in " + csr + " -signkey " + kit_key("rsa2048") + " -days 10 -out " +
                s.v1);
        // A DER file and a bundle of three.
        s.der = dir + "/ec256.cer";
        openssl("x509 -in " + s.ec256 + " -outform DER -out " + s.der);
        // Bundle order is ec256, rich, ed25519. BundleAndDerFilesOpenInOrder relies on rich being
        // at index 1 and ec256 at index 0.
        s.bundle = kit_write("inspect/bundle.pem",
                             read_text(s.ec256) + read_text(s.rich) + read_text(s.ed25519));
        // A request with extensions, the same with one signature byte changed,
        // and a DER request.
        s.request = dir + "/request.csr";
        openssl("req -new -key " + kit_key("rsa2048") + " -config " + cnf + " -out " + s.request);
        // The DER bytes are taken straight from stdout.
        const std::string der = run_command(kOpenssl + " req -in " + s.request + " -outform DER");
        std::string altered = der;
        // Flips bit 0x40 of the fifth byte from the end, inside the signature, which is a
        // request's last field. The request still parses, but its signature no longer verifies.
        altered[altered.size() - 5] = static_cast<char>(altered[altered.size() - 5] ^ 0x40);
        s.altered_request = kit_write("inspect/altered.csr.der", altered);
        s.der_request = kit_write("inspect/request.der", der);
        return s;
    }();
    return set;
}

// Fourteen paths: ten single certificates and the bundle's three make 13 certificates, and the
// three requests make 3.
std::vector<std::string> made_files() {
    const MadeSet& s = made_set();
    return {s.rich,   s.ec256,           s.ec384,           s.ed25519,    s.pss_key,
            s.v1,     s.negative_serial, s.long_serial,     s.names,      s.der,
            s.bundle, s.request,         s.altered_request, s.der_request};
}

// Running totals across one comparison, used by the tests as coverage thresholds.
struct Compared {
    std::size_t certificates = 0;
    std::size_t requests = 0;
    std::size_t extensions = 0;
};

// Every file opened by the inspector and read by python, compared field by
// field; the mismatches as one text.
std::string compare_with_python(const std::vector<std::string>& paths, Compared* counted) {
    // The same now goes to the oracle and the inspector, so time-dependent fields agree.
    const std::int64_t now = std::time(nullptr);
    const nlohmann::json theirs = python_inspect(now, paths);
    std::string report;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const nlohmann::json& entry = theirs.at(i);
        // The oracle gives a list per file, so an object here is its error entry.
        if (entry.is_object()) { // the library refused the file
            report += paths[i] + ": python: " + entry.dump() + "\n";
            continue;
        }
        inspect::OpenedFile file;
        if (const std::int32_t rc = inspect::open_file(paths[i], &file); rc != 0) {
            report += paths[i] + ": not opened, code " + std::to_string(rc) + "\n";
            continue;
        }
        std::vector<nlohmann::json> ours;
        // A request comes before any certificate, matching the order of the oracle's entry.
        if (file.is_request) {
            ours.push_back(value_json(inspect::request_value(file.request)));
            ++counted->requests;
        }
        for (const x509::Certificate& cert : file.certificates) {
            ours.push_back(value_json(inspect::certificate_value(cert, now)));
            ++counted->certificates;
            counted->extensions += cert.extensions.all.size();
        }
        // When the item counts differ, item pairs are not compared.
        if (ours.size() != entry.size()) {
            report += paths[i] + ": " + std::to_string(ours.size()) + " items | " +
                      std::to_string(entry.size()) + "\n";
            continue;
        }
        // Each mismatch is prefixed with the file and the item's index, for example
        // "bundle.pem#1".
        for (std::size_t k = 0; k < ours.size(); ++k)
            for (const std::string& m : value_mismatches(ours[k], entry[k]))
                report += paths[i] + "#" + std::to_string(k) + " " + m + "\n";
    }
    return report;
}

} // namespace

TEST(InspectOracle, SystemStoreAgreesWithPythonCryptography) {
    Compared counted;
    // An empty report means every compared field agreed.
    EXPECT_EQ(compare_with_python(system_files(), &counted), "");
    // Every store file, and every certificate again in the system bundle.
    EXPECT_GT(counted.certificates, 200u);
    EXPECT_GT(counted.extensions, 500u);
}

// The counts prove that every made file was read and compared.
TEST(InspectOracle, MadeFilesAgreeWithPythonCryptography) {
    Compared counted;
    EXPECT_EQ(compare_with_python(made_files(), &counted), "");
    EXPECT_EQ(counted.requests, 3u);
    EXPECT_EQ(counted.certificates, 13u); // the bundle holds three
}

// Expected verdicts: the PEM and DER forms of the same request are valid, and the altered one is
// invalid.
TEST(InspectOracle, RequestSignatureVerdicts) {
    const MadeSet& s = made_set();
    for (const auto& [path, valid] : {std::pair{s.request, true}, std::pair{s.der_request, true},
                                      std::pair{s.altered_request, false}}) {
        SCOPED_TRACE(path);
        inspect::OpenedFile file;
        ASSERT_EQ(inspect::open_file(path, &file), 0);
        ASSERT_TRUE(file.is_request);
        std::string verdict;
        EXPECT_EQ(inspect::request_signature_valid(file.request, &verdict), valid) << verdict;
        // The requested extensions are in the request's details.
        const std::string text = inspect::details_text(inspect::request_details(file.request));
        // The count is that of the extensions rich.cnf puts in the request.
        EXPECT_NE(text.find("Requested Extensions: 9"), std::string::npos) << text;
        EXPECT_NE(text.find("Request Signature: " + std::string(valid ? "Valid" : "Invalid")),
                  std::string::npos);
    }
}

TEST(InspectOracle, BundleAndDerFilesOpenInOrder) {
    const MadeSet& s = made_set();
    inspect::OpenedFile bundle, der;
    ASSERT_EQ(inspect::open_file(s.bundle, &bundle), 0);
    ASSERT_EQ(bundle.certificates.size(), 3u);
    EXPECT_EQ(inspect::certificate_caption(bundle.certificates[1]),
              "rich.example.test (issued by rich.example.test)");
    ASSERT_EQ(inspect::open_file(s.der, &der), 0);
    ASSERT_EQ(der.certificates.size(), 1u);
    // Both come from ec256.pem, so their DER bytes must be identical.
    EXPECT_EQ(der.certificates[0].der, bundle.certificates[0].der);
}

// --- openssl x509 -text ---

namespace {

// openssl's heading of each extension the inspector decodes.
const std::map<std::string, std::string> kOpensslHeadings = {
    {"2.5.29.19", "X509v3 Basic Constraints"},
    {"2.5.29.15", "X509v3 Key Usage"},
    {"2.5.29.37", "X509v3 Extended Key Usage"},
    {"2.5.29.17", "X509v3 Subject Alternative Name"},
    {"2.5.29.18", "X509v3 Issuer Alternative Name"},
    {"2.5.29.14", "X509v3 Subject Key Identifier"},
    {"2.5.29.35", "X509v3 Authority Key Identifier"},
    {"2.5.29.30", "X509v3 Name Constraints"},
    {"2.5.29.32", "X509v3 Certificate Policies"},
    {"2.5.29.31", "X509v3 CRL Distribution Points"},
    {"1.3.6.1.5.5.7.1.1", "Authority Information Access"},
    {"1.3.6.1.5.5.7.1.11", "Subject Information Access"},
    {"2.5.29.36", "X509v3 Policy Constraints"},
    {"2.5.29.33", "X509v3 Policy Mappings"},
    {"2.5.29.54", "X509v3 Inhibit Any Policy"},
    {"1.3.6.1.4.1.11129.2.4.2", "CT Precertificate SCTs"},
};

// The text blocks of every certificate in a file, in order (storeutl).
std::vector<std::string> openssl_texts(const std::string& path) {
    // storeutl prints each object under a numbered header, and the lines are split into one block
    // per header.
    const std::string all =
        run_command(kOpenssl + " storeutl -noout -text -certs " + shell_quote(path));
    std::vector<std::string> blocks;
    std::istringstream lines(all);
    std::string line;
    while (std::getline(lines, line)) {
        // A header such as "0: Certificate" starts with a digit and has a space right after its
        // first colon. Lines before the first header are dropped.
        if (line.find(": Certificate") != std::string::npos &&
            line.find(' ') == line.find(':') + 1 &&
            std::isdigit(static_cast<unsigned char>(line[0])))
            blocks.emplace_back();
        else if (!blocks.empty())
            blocks.back() += line + "\n";
    }
    return blocks;
}

// The heading line's flag and the lines under it.
bool extension_block(const std::string& text, const std::string& heading, bool* critical,
                     std::string* block) {
    // Headings are indented 12 spaces, which keeps the search from matching the heading's words
    // inside another line.
    const std::size_t at = text.find("            " + heading + ":");
    if (at == std::string::npos)
        return false;
    const std::size_t eol = text.find('\n', at);
    *critical = text.substr(at, eol - at).find("critical") != std::string::npos;
    std::size_t end = eol + 1;
    // The body is every following line indented at least 16 spaces. It stops at the next heading
    // or any shallower line.
    while (end < text.size() && text.compare(end, 16, "                ") == 0)
        end = text.find('\n', end) + 1;
    *block = text.substr(eol + 1, end - eol - 1);
    return true;
}

bool has(const std::string& block, const std::string& part) {
    return block.find(part) != std::string::npos;
}

// What the inspector shows of one extension, each piece in openssl's text.
std::string extension_mismatches(const x509::Certificate& cert, const inspect::ExtensionView& v,
                                 const std::string& text) {
    // Only OIDs with a known openssl heading are compared. Any other extension yields no mismatch.
    const auto heading = kOpensslHeadings.find(v.oid);
    if (heading == kOpensslHeadings.end())
        return {};
    bool critical = false;
    std::string block;
    if (!extension_block(text, heading->second, &critical, &block))
        return v.oid + ": no openssl block\n";
    std::string out;
    if (critical != v.critical)
        out += v.oid + ": critical differs\n";
    std::vector<std::string> pieces;
    const auto& exts = cert.extensions;
    const std::span<const std::uint8_t> der = cert.der;
    auto name_pieces = [&](const std::vector<x509::GeneralName>& names) {
        for (const x509::GeneralName& n : names) {
            // openssl writes IPv6 long and directory names its own way.
            if (n.kind == x509::GeneralNameKind::dns || n.kind == x509::GeneralNameKind::rfc822 ||
                n.kind == x509::GeneralNameKind::uri ||
                (n.kind == x509::GeneralNameKind::ip && n.value.length == 4))
                pieces.push_back(inspect::general_name_text(n, der));
            else if (n.kind == x509::GeneralNameKind::registered_id)
                pieces.push_back(inspect::general_name_value(n, der));
        }
    };
    // For these extensions the inspector's text is expected verbatim in openssl's block.
    if (v.oid == "2.5.29.15" || v.oid == "2.5.29.14" || v.oid == "2.5.29.54") {
        pieces.push_back(v.text); // the same words in the same order
    } else if (v.oid == "1.3.6.1.5.5.7.1.1" || v.oid == "1.3.6.1.5.5.7.1.11") {
        for (const inspect::DetailNode& c : v.children)
            pieces.push_back(c.label + " - " + c.value);
    } else if (v.oid == "2.5.29.19") {
        // Rebuilt from the parsed extension in openssl's "CA:TRUE, pathlen:N" words.
        pieces.push_back(exts.basic_constraints.ca ? "CA:TRUE" : "CA:FALSE");
        if (exts.basic_constraints.path_len)
            pieces.push_back("pathlen:" + std::to_string(*exts.basic_constraints.path_len));
    } else if (v.oid == "2.5.29.37") {
        // Each usage is checked by its label if openssl shows that label, and otherwise by its
        // value.
        for (const inspect::DetailNode& c : v.children)
            pieces.push_back(has(block, c.label) ? c.label : c.value);
    } else if (v.oid == "2.5.29.17") {
        name_pieces(exts.subject_alt_name);
    } else if (v.oid == "2.5.29.18") {
        name_pieces(exts.issuer_alt_name);
    } else if (v.oid == "2.5.29.35") {
        // Only the key identifier is checked, as colon-separated hex.
        if (!exts.authority_key_id.key_id.empty())
            pieces.push_back(inspect::colon_hex(cert.bytes(exts.authority_key_id.key_id)));
    } else if (v.oid == "2.5.29.30") {
        // Only DNS, email and URI bases of both subtree lists are checked.
        for (const auto* trees :
             {&exts.name_constraints.permitted, &exts.name_constraints.excluded})
            for (const x509::GeneralSubtree& t : *trees)
                if (t.base.kind == x509::GeneralNameKind::dns ||
                    t.base.kind == x509::GeneralNameKind::rfc822 ||
                    t.base.kind == x509::GeneralNameKind::uri)
                    pieces.push_back(inspect::general_name_text(t.base, der));
    } else if (v.oid == "2.5.29.32") {
        // The any-policy entry is looked for under openssl's own wording. Only CPS qualifiers are
        // checked.
        for (const inspect::DetailNode& policy : v.children) {
            pieces.push_back(policy.label == "Any Policy" ? "X509v3 Any Policy" : policy.value);
            for (const inspect::DetailNode& q : policy.children)
                if (q.label == "CPS")
                    pieces.push_back("CPS: " + q.value);
        }
    } else if (v.oid == "2.5.29.31") {
        for (const x509::DistributionPoint& p : exts.crl_distribution_points)
            name_pieces(p.full_name);
    } else if (v.oid == "2.5.29.36") {
        for (const inspect::DetailNode& c : v.children)
            pieces.push_back(c.label + ":" + c.value);
    } else if (v.oid == "2.5.29.33") {
        for (const inspect::DetailNode& c : v.children)
            pieces.push_back(c.label + ":" + c.value);
    } else if (v.oid == "1.3.6.1.4.1.11129.2.4.2") {
        // Only the heading line of the first timestamp is checked.
        pieces.push_back("Signed Certificate Timestamp:");
    }
    // Every piece must appear somewhere in the block. A missing one is reported together with the
    // whole block, for reading.
    for (const std::string& p : pieces)
        if (!has(block, p))
            out += v.oid + ": \"" + p + "\" not in\n" + block;
    return out;
}

// Returns the mismatches for one file and adds to *compared, which keeps its value across calls.
std::string compare_with_openssl(const std::string& path, std::size_t* compared) {
    inspect::OpenedFile file;
    if (inspect::open_file(path, &file) != 0)
        return path + ": not opened\n";
    const std::vector<std::string> texts = openssl_texts(path);
    // Blocks are paired with certificates by index, so the counts must agree first.
    if (texts.size() != file.certificates.size())
        return path + ": " + std::to_string(file.certificates.size()) + " certificates | " +
               std::to_string(texts.size()) + "\n";
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const x509::Certificate& cert = file.certificates[i];
        for (const inspect::ExtensionView& v :
             inspect::extension_views(cert.extensions, cert.der)) {
            // Each extension adds 1 to *compared only if its OID is in kOpensslHeadings.
            const std::string m = extension_mismatches(cert, v, texts[i]);
            if (!m.empty())
                out += path + "#" + std::to_string(i) + " " + m;
            *compared += kOpensslHeadings.count(v.oid);
        }
    }
    return out;
}

} // namespace

TEST(InspectOracle, ExtensionTextsAgreeWithOpensslText) {
    std::size_t compared = 0;
    // The system bundle alone has to give more than 400 compared extensions.
    EXPECT_EQ(compare_with_openssl("/etc/ssl/certs/ca-certificates.crt", &compared), "");
    const std::size_t from_store = compared;
    EXPECT_GT(from_store, 400u);
    EXPECT_EQ(compare_with_openssl(made_set().bundle, &compared), "");
    EXPECT_EQ(compare_with_openssl(made_set().names, &compared), "");
    // 16 is the number of entries in kOpensslHeadings.
    EXPECT_GE(compared - from_store, 16u); // the rich certificate has every one
}
