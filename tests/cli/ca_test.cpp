// The local CA from the command line: certificates it issues and signs,
// judged by openssl verify and GnuTLS's certtool; name constraints that
// openssl enforces; validity clipped to the CA's own; and the refusals.
// The CAs come from the shared set (cli_ca fixture); every test draws at
// most a few leaf keys.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_support.h"
#include "pathval/chain_kit.h"

namespace fs = std::filesystem;

namespace {

// Substring test used on every output check below; an empty part is always found.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every CA folder keeps its certificate as ca.crt and its key as ca.key; both helpers depend only
// on ca_folder's path.
std::string ca_cert(const std::string& ca) {
    return ca_folder(ca) + "/ca.crt";
}

std::string ca_key(const std::string& ca) {
    return ca_folder(ca) + "/ca.key";
}

// One of the shared CAs copied into `folder`, its certificate and key only:
// what is issued there goes into a store of its own.
std::string copy_of_ca(const std::string& folder, const std::string& ca) {
    // std::filesystem::copy_file with default options throws if the target exists, so the folder
    // must be new for each call.
    fs::create_directory(folder);
    fs::copy_file(ca_cert(ca), folder + "/ca.crt");
    fs::copy_file(ca_key(ca), folder + "/ca.key");
    return folder;
}

// openssl verify against the CA alone, strictly; the exit status and what it said.
ProcessResult verify(const std::string& ca_file, const std::string& leaf,
                     const std::vector<std::string>& checks) {
    // The checks go before the leaf because openssl verify reads its trailing arguments as the
    // certificates to check; -CAfile makes the CA the only anchor.
    std::vector<std::string> args = {"verify", "-x509_strict", "-CAfile", ca_file};
    args.insert(args.end(), checks.begin(), checks.end());
    args.push_back(leaf);
    return run_openssl(args);
}

ProcessResult certtool_verify(const std::string& ca_file, const std::string& leaf) {
    // Only the status is returned as is; callers also look for the "Verified" line in its output.
    return run_process(
        {"/usr/bin/certtool", "--verify", "--load-ca-certificate", ca_file, "--infile", leaf});
}

std::string openssl_out(const std::vector<std::string>& args) {
    // A failing openssl run is recorded as a nonfatal test failure, and its standard output is
    // still returned, possibly empty.
    const ProcessResult r = run_openssl(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// The value line of the alternative names in openssl's text of a
// certificate or a request.
std::string alt_names_text(const std::string& file, bool request = false) {
    // Returns an empty string when there is no alternative-name extension, so two files without
    // one compare equal.
    const std::string text =
        openssl_out({request ? "req" : "x509", "-in", file, "-noout", "-text"});
    const std::size_t header = text.find("X509v3 Subject Alternative Name:");
    if (header == std::string::npos)
        return {};
    // The values sit on the line after the header, indented; the loop skips that indentation.
    std::size_t start = text.find('\n', header) + 1;
    while (start < text.size() && text[start] == ' ')
        ++start;
    // The result keeps its trailing newline, which is why expected values below end in "\n".
    return text.substr(start, text.find('\n', start) + 1 - start);
}

// The lines of openssl's text of one extension of a certificate, without
// its header line.
std::string extension_text(const std::string& file, const std::string& extension) {
    // openssl prints a header line such as the extension's name and criticality first; only the
    // lines after it are returned.
    const std::string text = openssl_out({"x509", "-in", file, "-noout", "-ext", extension});
    return text.substr(text.find('\n') + 1);
}

std::string subject_of(const std::string& file, bool request = false) {
    std::string text = openssl_out(
        {request ? "req" : "x509", "-in", file, "-noout", "-subject", "-nameopt", "RFC2253"});
    // Drops openssl's "subject=" prefix; the trailing newline stays, so only results of this
    // helper should be compared with each other.
    return text.substr(text.find('=') + 1);
}

std::int64_t end_of(const std::string& file) {
    // iso_8601 prints the date as year-month-day and time; strptime reads those fields and ignores
    // what follows.
    const std::string text =
        openssl_out({"x509", "-in", file, "-noout", "-enddate", "-dateopt", "iso_8601"});
    std::tm fields{};
    strptime(text.substr(text.find('=') + 1).c_str(), "%Y-%m-%d %H:%M:%S", &fields);
    // timegm reads the fields as UTC, giving seconds since the epoch, so two end dates can be
    // compared exactly or offset by days times 86400.
    return static_cast<std::int64_t>(timegm(&fields));
}

std::vector<std::string> issue_args(const std::string& ca, std::vector<std::string> names,
                                    std::vector<std::string> extra = {}) {
    // Builds "issue NAME... --ca-dir FOLDER EXTRA...", so extra options always follow the CA
    // folder.
    std::vector<std::string> args = {"issue"};
    args.insert(args.end(), names.begin(), names.end());
    args.push_back("--ca-dir");
    args.push_back(ca_folder(ca));
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

} // namespace

TEST(CliCaSetup, MakesTheSharedCas) {
    // Runs first so the shared CAs exist for the tests below; any text remake_ca_set returns is
    // shown as the failure.
    EXPECT_EQ(remake_ca_set(), "");
}

// Both schemes, every kind of name, the default file names (a wildcard's
// "*" as "_wildcard"), and the printed summary.
TEST(CliCa, LeavesOfBothSchemesVerifyForEveryKindOfName) {
    // stem is the expected file name: the first name given, with a leading "*" written as
    // "_wildcard".
    struct Case {
        std::string ca;
        std::vector<std::string> names;
        std::string stem;
    };
    // Each case lists a DNS name, a wildcard, an IPv4 address, an IPv6 address and an email
    // address; the index-based checks below rely on that order from index 2 on.
    const Case cases[] = {
        {"pkcs1", {"api.test", "*.wild.test", "127.0.0.1", "::1", "dev@mail.test"}, "api.test"},
        {"pss",
         {"*.wild.test", "api.test", "10.1.2.3", "fd00::7", "ops@mail.test"},
         "_wildcard.wild.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ca);
        TempFolder t;
        // Run in the temporary folder so the default output files land there and the printed paths
        // start with "./".
        const ProcessResult r = run_cli(issue_args(c.ca, c.names), t.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string leaf = t / (c.stem + ".crt"), key = t / (c.stem + ".key");
        EXPECT_TRUE(contains(r.out, "Certificate: ./" + c.stem + ".crt\n")) << r.out;
        EXPECT_TRUE(contains(r.out, "Key:         ./" + c.stem + ".key\n")) << r.out;
        struct stat st {};
        ASSERT_EQ(::stat(key.c_str(), &st), 0);
        // Only the permission bits are compared: the new leaf key must be owner read and write
        // only.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const std::string ca = ca_cert(c.ca);
        // Each row must pass: the plain name, a name matched by the wildcard, both addresses, and
        // the email, which is checked without a TLS purpose.
        for (const std::vector<std::string>& checks : std::vector<std::vector<std::string>>{
                 {"-purpose", "sslserver", "-verify_hostname", "api.test"},
                 {"-purpose", "sslserver", "-verify_hostname", "anything.wild.test"},
                 {"-purpose", "sslserver", "-verify_ip", c.names[2]},
                 {"-purpose", "sslserver", "-verify_ip", c.names[3]},
                 {"-verify_email", c.names[4]}}) {
            const ProcessResult v = verify(ca, leaf, checks);
            EXPECT_EQ(v.status, 0) << checks.back() << ": " << v.out << v.err;
        }
        EXPECT_NE(verify(ca, leaf, {"-verify_hostname", "other.test"}).status, 0);
        // A wildcard covers exactly one label, so a name two labels below wild.test must fail.
        EXPECT_NE(verify(ca, leaf, {"-verify_hostname", "a.b.wild.test"}).status, 0);
        // Passing sslserver but failing sslclient shows the default leaf is for server use only.
        EXPECT_NE(verify(ca, leaf, {"-purpose", "sslclient"}).status, 0) << "server only";
        const ProcessResult gnutls = certtool_verify(ca, leaf);
        EXPECT_EQ(gnutls.status, 0) << gnutls.out << gnutls.err;
        EXPECT_TRUE(contains(gnutls.out, "Chain verification output: Verified")) << gnutls.out;
        // The names in the order given, the issuer exactly the CA's subject.
        const std::string san = extension_text(leaf, "subjectAltName");
        // The pkcs1 case gives api.test first and the pss case gives the wildcard first, so this
        // checks that the given order is kept.
        EXPECT_TRUE(contains(san, c.ca == "pkcs1" ? "DNS:api.test, DNS:*.wild.test"
                                                  : "DNS:*.wild.test, DNS:api.test"))
            << san;
        // Equal name hashes show that the leaf's issuer field matches the CA's subject exactly,
        // not just a name that looks the same.
        EXPECT_EQ(openssl_out({"x509", "-in", leaf, "-noout", "-issuer_hash"}),
                  openssl_out({"x509", "-in", ca, "-noout", "-subject_hash"}));
        EXPECT_TRUE(
            contains(extension_text(leaf, "keyUsage"), "Digital Signature, Key Encipherment"));
        const std::string algorithm = openssl_out({"x509", "-in", leaf, "-noout", "-text"});
        // The signature algorithm follows the CA's scheme: RSA-PSS for the pss CA, PKCS#1 v1.5
        // with SHA-256 for pkcs1.
        EXPECT_TRUE(contains(algorithm, c.ca == "pss" ? "rsassaPss" : "sha256WithRSAEncryption"));
    }
}

// What our CA writes passes both profiles of verify, and python3-
// cryptography's web PKI verifier agrees (where it has one); the CA's own
// certificate is trusted as its own anchor.
TEST(CliCa, IssuedChainsPassBothProfiles) {
    // The permit CA allows only names under myapp.test, so its host and client names are chosen
    // there.
    for (const std::string ca : {"pkcs1", "pss", "permit"}) {
        SCOPED_TRACE(ca);
        TempFolder t;
        const std::string host = ca == "permit" ? "api.myapp.test" : "api.test";
        ASSERT_EQ(run_cli(issue_args(ca, {host}), t.path()).status, 0);
        const std::string client = ca == "permit" ? "laptop.myapp.test" : "laptop.test";
        // The client leaf gets explicit output paths, so it does not clash with the server leaf's
        // default files.
        ASSERT_EQ(
            run_cli(issue_args(ca, {client},
                               {"--client", "--key-out", t / "c.key", "--cert-out", t / "c.crt"}),
                    t.path())
                .status,
            0);
        const std::string leaf = t / (host + ".crt");
        // Three questions under each profile: the server leaf for its host, the client leaf for
        // client use, and the CA certificate checked against itself as the root.
        for (const std::string profile : {"webpki", "rfc5280"}) {
            for (const std::vector<std::string>& question : std::vector<std::vector<std::string>>{
                     {leaf, "--host", host}, {t / "c.crt", "--purpose", "client"}, {ca_cert(ca)}}) {
                std::vector<std::string> args = {"verify", "--roots", ca_cert(ca), "--profile",
                                                 profile};
                args.insert(args.end(), question.begin(), question.end());
                const ProcessResult r = run_cli(args);
                EXPECT_EQ(r.status, 0) << profile << " " << question[0] << ": " << r.out;
            }
        }
        // The python3-cryptography check is skipped when no interpreter with it is available.
        if (webpki_python().empty())
            continue;
        // The PSS CA's AlgorithmIdentifier carries trailerField 1, its DEFAULT;
        // Baseline Requirements 7.1.3.2.1 allow only the exact encodings
        // without it, and the oracle refuses the others.
        const bool oracle_takes = ca != "pss";
        std::string said;
        EXPECT_EQ(python_webpki_trusts({leaf, {}, ca_cert(ca), host, "server"}, &said),
                  oracle_takes)
            << said;
        // The client check passes an empty host, since a client leaf is not matched against a
        // server name.
        EXPECT_EQ(python_webpki_trusts({t / "c.crt", {}, ca_cert(ca), "", "client"}, &said),
                  oracle_takes)
            << said;
    }
}

TEST(CliCa, ClientLeavesAreAcceptedForClientUse) {
    TempFolder t;
    // --pss asks for an RSA-PSS signature even though this CA signs with PKCS#1 v1.5 by default.
    const ProcessResult r = run_cli(
        issue_args("pkcs1", {"laptop.test"},
                   {"--client", "--key-out", t / "c.key", "--cert-out", t / "c.crt", "--pss"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(verify(ca_cert("pkcs1"), t / "c.crt", {"-purpose", "sslclient"}).status, 0);
    // A --client leaf carries both the server and the client usages, so both purposes pass; the
    // EKU check below confirms this.
    EXPECT_EQ(verify(ca_cert("pkcs1"), t / "c.crt", {"-purpose", "sslserver"}).status, 0);
    EXPECT_TRUE(contains(extension_text(t / "c.crt", "extendedKeyUsage"),
                         "TLS Web Server Authentication, TLS Web Client Authentication"));
    EXPECT_TRUE(contains(openssl_out({"x509", "-in", t / "c.crt", "-noout", "-text"}), "rsassaPss"))
        << "--pss on a PKCS#1 v1.5 CA";
}

TEST(CliCa, ValidityNeverOutlastsTheCa) {
    TempFolder t;
    // The "short" CA expires sooner than the default leaf validity, so with no --days the leaf's
    // end is set to the CA's end.
    const ProcessResult clipped = run_cli(
        issue_args("short", {"soon.test"}, {"--key-out", t / "a.key", "--cert-out", t / "a.crt"}));
    ASSERT_EQ(clipped.status, 0) << clipped.err;
    EXPECT_EQ(end_of(t / "a.crt"), end_of(ca_cert("short")));
    EXPECT_TRUE(contains(clipped.out, "(shortened: the CA itself expires then)")) << clipped.out;
    EXPECT_EQ(verify(ca_cert("short"), t / "a.crt", {"-purpose", "sslserver"}).status, 0);
    const ProcessResult inside =
        run_cli(issue_args("short", {"soon.test"},
                           {"--days", "5", "--key-out", t / "b.key", "--cert-out", t / "b.crt"}));
    ASSERT_EQ(inside.status, 0) << inside.err;
    EXPECT_FALSE(contains(inside.out, "shortened"));
    // With five days the leaf must end more than 20 days before the CA, that is more than
    // 1,728,000 seconds earlier; this also requires the short CA to have over 25 days left.
    EXPECT_LT(end_of(t / "b.crt"), end_of(ca_cert("short")) - 20 * 86400);
}

// A CA whose own validity has ended issues nothing: the same key and
// subject, re-signed by python3-cryptography with a validity in the past.
TEST(CliCa, AnExpiredCaIssuesNothing) {
    // Only the key is copied; the certificate is written by the script below with the same subject
    // and extensions but a validity that has already ended.
    TempFolder t;
    const std::string folder = t / "expired";
    fs::create_directory(folder);
    fs::copy_file(ca_key("pkcs1"), folder + "/ca.key");
    const std::string script =
        "import datetime, sys\n"
        "from cryptography import x509\n"
        "from cryptography.hazmat.primitives import hashes, serialization\n"
        "key = serialization.load_pem_private_key(open(sys.argv[1], 'rb').read(), None)\n"
        "old = x509.load_pem_x509_certificate(open(sys.argv[2], 'rb').read())\n"
        "start = datetime.datetime(2020, 1, 1)\n"
        "b = x509.CertificateBuilder().subject_name(old.subject).issuer_name(old.subject)\n"
        "b = b.public_key(key.public_key()).serial_number(x509.random_serial_number())\n"
        "b = b.not_valid_before(start).not_valid_after(start + datetime.timedelta(days=30))\n"
        "for e in old.extensions:\n"
        "    b = b.add_extension(e.value, e.critical)\n"
        "open(sys.argv[3], 'wb').write(b.sign(key, hashes.SHA256()).public_bytes("
        "serialization.Encoding.PEM))\n";
    write_file(t / "expired.py", script);
    // Script arguments: the key to sign with, the certificate to take the subject and extensions
    // from, and the output path inside the new CA folder.
    const ProcessResult made = run_process({CERTIVANE_PYTHON, t / "expired.py", ca_key("pkcs1"),
                                            ca_cert("pkcs1"), folder + "/ca.crt"});
    ASSERT_EQ(made.status, 0) << made.err;
    // Exit status 2 and no files show the expired CA is refused before any key or certificate is
    // made.
    const ProcessResult r = run_cli({"issue", "late.test", "--ca-dir", folder}, t.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "certivane-cli: " + folder +
                         "/ca.crt: the CA certificate is not valid now (expired or not yet "
                         "valid)\n");
    EXPECT_FALSE(fs::exists(t / "late.test.crt"));
    EXPECT_FALSE(fs::exists(t / "late.test.key"));
}

// `sign` takes over the request's subject and names, applies its own
// profile (the requested key usage and CA flag are not copied) and refuses
// a request whose signature does not verify.
TEST(CliCa, SignTakesOverTheRequestsSubjectAndNames) {
    TempFolder t;
    const std::string csr = t / "web.csr";
    // The request asks for CA:TRUE and keyCertSign so the checks below can show that sign replaces
    // them with its leaf profile.
    const ProcessResult req =
        run_openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", t / "web.key",
                     "-subj", "/C=FR/O=Acme Web/CN=web.test", "-addext",
                     "subjectAltName=DNS:web.test,DNS:*.web.test,IP:10.0.0.5,email:ops@web.test",
                     "-addext", "keyUsage=critical,keyCertSign", "-addext",
                     "basicConstraints=critical,CA:TRUE", "-out", csr});
    ASSERT_EQ(req.status, 0) << req.err;
    const ProcessResult r = run_cli({"sign", csr, "--ca-dir", ca_folder("pss")}, t.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string leaf = t / "web.test.crt";
    EXPECT_TRUE(contains(r.out, "Certificate: ./web.test.crt\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "Names:       web.test, *.web.test, 10.0.0.5, ops@web.test\n"))
        << r.out;
    // Both sides come from subject_of in RFC 2253 form, so the subject must be copied field for
    // field.
    EXPECT_EQ(subject_of(leaf), subject_of(csr, true));
    EXPECT_EQ(alt_names_text(leaf), alt_names_text(csr, true));
    // Without this, equal empty results from two files with no alternative names would also pass
    // the check above.
    EXPECT_NE(alt_names_text(leaf), "");
    EXPECT_TRUE(contains(extension_text(leaf, "keyUsage"), "Digital Signature, Key Encipherment"));
    EXPECT_TRUE(contains(extension_text(leaf, "basicConstraints"), "CA:FALSE"));
    // The leaf must carry the request's public key; the CLI makes no key of its own here.
    EXPECT_EQ(openssl_out({"x509", "-in", leaf, "-noout", "-pubkey"}),
              openssl_out({"req", "-in", csr, "-noout", "-pubkey"}));
    EXPECT_EQ(
        verify(ca_cert("pss"), leaf, {"-purpose", "sslserver", "-verify_ip", "10.0.0.5"}).status,
        0);
    EXPECT_EQ(certtool_verify(ca_cert("pss"), leaf).status, 0);

    // The same request with one byte of its signature changed.
    std::string der = openssl_out({"req", "-in", csr, "-outform", "DER"});
    // XOR with 1 flips the lowest bit of one byte near the end of the DER, where the request's
    // signature value lies, so parsing still works but verification fails.
    der[der.size() - 7] = static_cast<char>(der[der.size() - 7] ^ 0x01);
    write_file(t / "altered.der", der);
    const ProcessResult altered = run_cli(
        {"sign", t / "altered.der", "--ca-dir", ca_folder("pss"), "--cert-out", t / "altered.crt"});
    // A request whose signature fails verification is refused with status 2, and the --cert-out
    // file is never created.
    EXPECT_EQ(altered.status, 2);
    EXPECT_EQ(altered.err, "certivane-cli: " + t / "altered.der" +
                               ": the request's signature does not verify (altered or damaged)\n");
    EXPECT_FALSE(fs::exists(t / "altered.crt"));

    // A request naming nothing, and one whose common name is its only name.
    ASSERT_EQ(run_openssl({"req", "-new", "-key", t / "web.key", "-subj", "/O=Acme", "-out",
                           t / "nameless.csr"})
                  .status,
              0);
    // This request has only an organization: no common name and no alternative names, so there is
    // nothing to issue for.
    const ProcessResult nameless =
        run_cli({"sign", t / "nameless.csr", "--ca-dir", ca_folder("pss")}, t.path());
    EXPECT_EQ(nameless.status, 2);
    EXPECT_TRUE(contains(nameless.err, "nameless.csr: the request names nothing")) << nameless.err;
    ASSERT_EQ(run_openssl({"req", "-new", "-key", t / "web.key", "-subj", "/CN=legacy.test", "-out",
                           t / "legacy.csr"})
                  .status,
              0);
    // With a common name as its only name, sign makes it the single DNS alternative name, which
    // the hostname check below depends on.
    const ProcessResult legacy =
        run_cli({"sign", t / "legacy.csr", "--ca-dir", ca_folder("pkcs1"), "--client"}, t.path());
    ASSERT_EQ(legacy.status, 0) << legacy.err;
    EXPECT_EQ(alt_names_text(t / "legacy.test.crt"), "DNS:legacy.test\n");
    EXPECT_EQ(verify(ca_cert("pkcs1"), t / "legacy.test.crt",
                     {"-purpose", "sslclient", "-verify_hostname", "legacy.test"})
                  .status,
              0);
}

// `request --san` writes the names as an extensionRequest that openssl
// reads; `sign` takes them over in their order.
TEST(CliCa, SignsOurOwnRequestWithItsNames) {
    // The request command writes its own key and request; the checks below show that openssl
    // accepts its signature and reads the names in the given order.
    TempFolder t;
    const ProcessResult req =
        run_cli({"request", "--cn", "our.test", "--org", "Ours", "--san", "our.test", "--san",
                 "*.our.test", "--san", "10.0.0.9", "--san", "me@our.test", "--pss", "--key-out",
                 t / "our.key", "--out", t / "our.csr"});
    ASSERT_EQ(req.status, 0) << req.err;
    const ProcessResult checked = run_openssl({"req", "-in", t / "our.csr", "-noout", "-verify"});
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(alt_names_text(t / "our.csr", true),
              "DNS:our.test, DNS:*.our.test, IP Address:10.0.0.9, email:me@our.test\n");
    const ProcessResult r =
        run_cli({"sign", t / "our.csr", "--ca-dir", ca_folder("pkcs1")}, t.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string leaf = t / "our.test.crt";
    EXPECT_EQ(subject_of(leaf), subject_of(t / "our.csr", true));
    EXPECT_EQ(alt_names_text(leaf), alt_names_text(t / "our.csr", true));
    EXPECT_EQ(verify(ca_cert("pkcs1"), leaf,
                     {"-purpose", "sslserver", "-verify_hostname", "www.our.test"})
                  .status,
              0);
    // Names the local CA would not issue for are refused in the request too.
    const ProcessResult bad = run_cli(
        {"request", "--cn", "x", "--san", "*.*.x", "--key-out", t / "x.key", "--out", t / "x.csr"});
    // The bad name is refused before any key is generated, so no key file exists afterwards.
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "certivane-cli: --san: '*.*.x': a wildcard must be the whole first label "
                       "of a name of three or more labels, as in *.example.test\n");
    EXPECT_FALSE(fs::exists(t / "x.key"));
}

// A CA made with --permit vouches only for its names: openssl refuses a leaf
// for another name even when it is signed with the CA's own key.
TEST(CliCa, PermittedNamesOnly) {
    TempFolder t;
    // Explicit output paths are used because this run has no working folder argument.
    const ProcessResult inside =
        run_cli(issue_args("permit", {"api.myapp.test", "192.168.1.20"},
                           {"--key-out", t / "in.key", "--cert-out", t / "in.crt"}));
    ASSERT_EQ(inside.status, 0) << inside.err;
    EXPECT_EQ(verify(ca_cert("permit"), t / "in.crt",
                     {"-purpose", "sslserver", "-verify_hostname", "api.myapp.test"})
                  .status,
              0);
    EXPECT_EQ(certtool_verify(ca_cert("permit"), t / "in.crt").status, 0);

    // One name outside the permitted set refuses the whole run, even though api.myapp.test alone
    // would be allowed.
    const ProcessResult outside =
        run_cli(issue_args("permit", {"api.myapp.test", "other.test"}), t.path());
    EXPECT_EQ(outside.status, 2);
    EXPECT_EQ(outside.err,
              "certivane-cli: other.test: the name is outside the names this CA may issue for\n");
    const ProcessResult address = run_cli(issue_args("permit", {"10.0.0.1"}), t.path());
    EXPECT_EQ(address.status, 2);
    EXPECT_TRUE(contains(address.err, "10.0.0.1: the name is outside")) << address.err;
    EXPECT_TRUE(fs::is_empty(t.path()) || !fs::exists(t / "other.test.crt"));

    // openssl signs one for other.test with the CA's key; openssl verify refuses it.
    ASSERT_EQ(run_openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", t / "o.key",
                           "-subj", "/CN=other.test", "-out", t / "o.csr"})
                  .status,
              0);
    // The extension file gives the leaf a DNS name outside myapp.test; the serial file goes to the
    // temporary folder so the CA's folder is not written to.
    write_file(t / "o.ext", "subjectAltName=DNS:other.test\n");
    const ProcessResult signed_by_openssl =
        run_openssl({"x509", "-req", "-in", t / "o.csr", "-CA", ca_cert("permit"), "-CAkey",
                     ca_key("permit"), "-CAcreateserial", "-CAserial", t / "o.srl", "-days", "30",
                     "-extfile", t / "o.ext", "-out", t / "o.crt"});
    ASSERT_EQ(signed_by_openssl.status, 0) << signed_by_openssl.err;
    const ProcessResult refused = verify(ca_cert("permit"), t / "o.crt", {"-purpose", "sslserver"});
    EXPECT_NE(refused.status, 0);
    // openssl may print the reason on either stream, so both are searched.
    EXPECT_TRUE(contains(refused.out + refused.err, "permitted subtree violation"))
        << refused.out << refused.err;

    const ProcessResult shown = run_cli({"ca", "show", "--ca-dir", ca_folder("permit")});
    EXPECT_EQ(shown.status, 0);
    // The shown permitted set lists the domain and the address range used above.
    EXPECT_TRUE(contains(shown.out, "Permitted:   myapp.test, 192.168.0.0/16\n")) << shown.out;
    EXPECT_TRUE(contains(extension_text(ca_cert("permit"), "nameConstraints"), "DNS:myapp.test"));
}

TEST(CliCa, ShowTellsTheFolderSubjectValidityAndFingerprint) {
    const ProcessResult shown = run_cli({"ca", "show", "--ca-dir", ca_folder("pkcs1")});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // openssl prints the fingerprint after an "=" as colon-separated hex; the part after it, with
    // its newline, is what show must print.
    std::string fingerprint =
        openssl_out({"x509", "-in", ca_cert("pkcs1"), "-noout", "-fingerprint", "-sha256"});
    fingerprint = fingerprint.substr(fingerprint.find('=') + 1);
    EXPECT_TRUE(contains(shown.out, "Folder:      " + ca_folder("pkcs1") + "\n")) << shown.out;
    EXPECT_TRUE(contains(shown.out, "SHA-256:     " + fingerprint)) << shown.out;
    EXPECT_TRUE(contains(shown.out, "Subject:     O=Certivane Tests, CN=Certivane local CA "))
        << shown.out;
    EXPECT_TRUE(contains(shown.out, "Valid until: ")) << shown.out;
    const ProcessResult json = run_cli({"ca", "show", "--json", "--ca-dir", ca_folder("pss")});
    ASSERT_EQ(json.status, 0);
    // The JSON form is checked for the pss CA's subject and fingerprint.
    const nlohmann::json object = nlohmann::json::parse(json.out);
    EXPECT_EQ(object["subject"], "CN=Certivane PSS test CA");
    // The JSON value has no trailing newline, so one is added to match the openssl text.
    EXPECT_EQ(object["sha256"].get<std::string>() + "\n", [] {
        std::string f =
            openssl_out({"x509", "-in", ca_cert("pss"), "-noout", "-fingerprint", "-sha256"});
        return f.substr(f.find('=') + 1);
    }());
}

namespace {

// One refused command: label names it in the trace, args are run in the test's folder, and message
// is the exact error text.
struct CaErrorRow {
    const char* label;
    std::vector<std::string> args;
    std::string message; // the whole error line after "certivane-cli: "
};

// Maps each path under folder to its contents, or "<dir>" for directories, so equal maps mean
// nothing was added, removed or changed.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[entry.path().string()] = entry.is_regular_file() ? read_file(entry.path()) : "<dir>";
    return files;
}

} // namespace

// Refused input: exit status 2, one line naming what is wrong, nothing
// written anywhere (neither in the working folder nor in the CA's).
TEST(CliCaErrors, EveryRowExitsTwoWithOneLineAndWritesNothing) {
    // Fixture folders: one with no CA, one pairing the pkcs1 certificate with the pss key, and one
    // whose key is cut short.
    TempFolder t;
    const std::string empty = t / "empty-ca";
    fs::create_directory(empty);
    const std::string foreign = t / "foreign-ca";
    fs::create_directory(foreign);
    fs::copy_file(ca_cert("pkcs1"), foreign + "/ca.crt");
    fs::copy_file(ca_key("pss"), foreign + "/ca.key");
    const std::string corrupt = t / "corrupt-ca";
    fs::create_directory(corrupt);
    fs::copy_file(ca_cert("pkcs1"), corrupt + "/ca.crt");
    std::string key = read_file(ca_key("pkcs1"));
    // Halving the PEM text drops its end line, so the file no longer parses as a PEM key.
    key.resize(key.size() / 2);
    write_file(corrupt + "/ca.key", key);
    // Text that is not a request, for the sign rows.
    write_file(t / "junk.csr", "not a request\n");
    // A CA of its own: the shared ones take records from tests running
    // beside this one, which would move its snapshot.
    const std::string pkcs1 = copy_of_ca(t / "pkcs1-ca", "pkcs1");
    // Relative paths such as junk.csr, missing.csr and nodir/a.crt resolve against the test's
    // folder, where each row is run.
    const std::vector<CaErrorRow> rows = {
        {"missing CA",
         {"issue", "a.test", "--ca-dir", empty},
         empty + ": no CA in this folder; create one first"},
        {"key of another CA",
         {"issue", "a.test", "--ca-dir", foreign},
         foreign + "/ca.key: the private key does not belong to the certificate"},
        {"corrupt key",
         {"issue", "a.test", "--ca-dir", corrupt},
         corrupt + "/ca.key: the file holds no PEM private key"},
        {"init over a CA",
         {"ca", "init", "--ca-dir", pkcs1},
         pkcs1 + ": a CA already exists in this folder and is never replaced (a new CA would "
                 "have to be trusted again everywhere)"},
        {"no names", {"issue", "--ca-dir", pkcs1}, "NAME: at least one name is needed"},
        {"space in a name",
         {"issue", "exa mple", "--ca-dir", pkcs1},
         "exa mple: not a valid DNS name (letters, digits and hyphens in dot-separated labels)"},
        {"double wildcard",
         {"issue", "*.*.x", "--ca-dir", pkcs1},
         "*.*.x: a wildcard must be the whole first label of a name of three or more labels, as "
         "in *.example.test"},
        {"address out of range",
         {"issue", "ok.test", "1.2.3.999", "--ca-dir", pkcs1},
         "1.2.3.999: not a valid IPv4 address"},
        {"days 0",
         {"issue", "a.test", "--days", "0", "--ca-dir", pkcs1},
         "--days: '0' is not a whole number of days from 1 on"},
        {"sign days 0",
         {"sign", "junk.csr", "--days", "0", "--ca-dir", pkcs1},
         "--days: '0' is not a whole number of days from 1 on"},
        {"init days 0",
         {"ca", "init", "--days", "0", "--ca-dir", empty},
         "--days: '0' is not a whole number of days from 1 on"},
        {"bad permit",
         {"ca", "init", "--permit", "10.0.0.1/8", "--ca-dir", empty},
         "10.0.0.1/8: not a DNS domain or an IP range such as 192.168.0.0/16"},
        {"init bits",
         {"ca", "init", "--bits", "1024", "--ca-dir", empty},
         "--bits: '1024' is not 2048, 3072 or 4096"},
        {"issue bits",
         {"issue", "a.test", "--bits", "big", "--ca-dir", pkcs1},
         "--bits: 'big' is not 2048, 3072 or 4096"},
        {"init bits with a curve",
         {"ca", "init", "--curve", "p256", "--bits", "3072", "--ca-dir", empty},
         "--bits: a key length is for RSA keys; an ECDSA key's size is its curve's (--curve "
         "p256 or p384)"},
        {"init unknown curve",
         {"ca", "init", "--curve", "secp256k1", "--ca-dir", empty},
         "--curve: 'secp256k1' is not p256 or p384"},
        {"init pss with a curve",
         {"ca", "init", "--ecdsa", "--pss", "--ca-dir", empty},
         "--pss excludes --ecdsa"},
        {"issue bits with a curve",
         {"issue", "a.test", "--ecdsa", "--bits", "2048", "--ca-dir", pkcs1},
         "--bits: a key length is for RSA keys; an ECDSA key's size is its curve's (--curve "
         "p256 or p384)"},
        {"cn too long",
         {"issue", "a.test", "--cn", std::string(65, 'c'), "--ca-dir", pkcs1},
         "--cn: longer than 64 characters"},
        {"certificate in a missing folder",
         {"issue", "a.test", "--cert-out", "nodir/a.crt", "--ca-dir", pkcs1},
         "nodir/a.crt: No such file or directory"},
        {"sign a junk request",
         {"sign", "junk.csr", "--ca-dir", pkcs1},
         "junk.csr: the file holds no certificate request"},
        {"missing request",
         {"sign", "missing.csr", "--ca-dir", pkcs1},
         "missing.csr: No such file or directory"},
        {"output over the CA key",
         {"issue", "a.test", "--ca-dir", pkcs1, "--key-out", pkcs1 + "/ca.key"},
         pkcs1 + "/ca.key: the output file is one of the CA's files or the request"},
        {"show an empty folder",
         {"ca", "show", "--ca-dir", empty},
         empty + ": no CA in this folder; create one first"},
    };
    // Both snapshots are taken once, after all fixtures exist, so a row that writes anything fails
    // itself and every row after it.
    const auto before = snapshot(t.path());
    const auto ca_before = snapshot(pkcs1);
    for (const CaErrorRow& row : rows) {
        SCOPED_TRACE(row.label);
        const ProcessResult r = run_cli(row.args, t.path());
        // Every row must print nothing on standard output and exactly one error line on standard
        // error.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "certivane-cli: " + row.message + "\n");
        // The pkcs1 copy lies inside the test folder, so both comparisons cover it, the second on
        // its own.
        EXPECT_EQ(snapshot(t.path()), before);
        EXPECT_EQ(snapshot(pkcs1), ca_before);
    }
}

// A CA key that others may read still signs, with a warning.
TEST(CliCaErrors, AnExposedCaKeyIsToldButUsed) {
    // The copy keeps the test's CA separate from the shared folder whose key permissions must stay
    // as they are.
    TempFolder t;
    const std::string folder = copy_of_ca(t / "ca", "pkcs1");
    // Mode 0644: group and others may read the key, which triggers the warning but does not stop
    // issuing.
    fs::permissions(folder + "/ca.key", fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::others_read);
    const ProcessResult r = run_cli({"issue", "exposed.test", "--ca-dir", folder}, t.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "certivane-cli: warning: ca.key can be read by other users of this machine; "
                     "make it owner-only (chmod 600) in the CA folder\n");
    // The certificate is written under the default name in the working folder, as when there is no
    // warning.
    EXPECT_TRUE(fs::exists(t / "exposed.test.crt"));
}

// Nothing can be written once the input was accepted (every file limited to
// one block): the store takes the certificate before its files are placed,
// so the run stops there with exit status 3, records nothing and leaves the
// earlier files as they were.
TEST(CliCaErrors, AStoreThatCannotBeWrittenExitsThreeAndKeepsTheEarlierFiles) {
    TempFolder t;
    // A private CA copy, so the store that fails to be written here is not the shared one.
    const std::string ca = copy_of_ca(t / "ca", "pkcs1");
    const std::string out = t / "out";
    fs::create_directory(out);
    // The first issue leaves one record in the store and gives the list below something to
    // compare.
    ASSERT_EQ(run_cli({"issue", "first.test", "--ca-dir", ca}, out).status, 0);
    // The rows without the days left, which may tick down meanwhile.
    const auto rows = [&ca] {
        // The listing is taken without the working-folder argument; only its rows are kept.
        std::string listed = run_cli({"ca", "list", "--ca-dir", ca}).out, kept;
        std::istringstream lines(listed);
        for (std::string line; std::getline(lines, line);)
            kept += line.substr(0, 52) + "|" + (line.size() > 60 ? line.substr(60) : "") + "\n";
        return kept;
    };
    const std::string listed = rows();
    // Earlier files at the names the refused run would use; they must survive byte for byte.
    write_file(out + "/a.test.key", "an earlier key\n");
    write_file(out + "/a.test.crt", "an earlier certificate\n");
    const auto before = snapshot(out);
    // The file-size limit lets the store fail when it writes, after the input has been accepted.
    const ProcessResult r = run_cli_with_file_limit({"issue", "a.test", "--ca-dir", ca}, out);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "certivane-cli: " + ca +
                         "/ca.db (disk I/O error): the certificate store "
                         "failed\n");
    // Neither the earlier key nor the earlier certificate was replaced, and no other file
    // appeared.
    EXPECT_EQ(snapshot(out), before);
    // The store lists the same rows as before, so no record for a.test was kept.
    EXPECT_EQ(rows(), listed);
}
