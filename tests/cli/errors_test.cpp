// Wrong usage and unusable input: exit status 2, one line on standard error
// naming the option or file and the reason, and the folder left as it was.
// A file that cannot be written once the input was accepted: exit status 3,
// the same kind of line, and the earlier files as they were.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "certivane_version.h"
#include "cli_support.h"

namespace fs = std::filesystem;

namespace {

struct ErrorRow {
    const char* label;
    std::vector<std::string> args;
    std::string message; // expected within the error line
};

std::vector<std::string> selfsign(std::vector<std::string> extra, std::string key = "k.pem",
                                  std::string cert = "c.pem") {
    std::vector<std::string> args = {"selfsign", "--cn",       "x.test", "--key-out",
                                     key,        "--cert-out", cert};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

std::vector<std::string> request(std::vector<std::string> extra, std::string key = "k.pem",
                                 std::string out = "r.pem") {
    std::vector<std::string> args = {"request", "--cn", "x.test", "--key-out", key, "--out", out};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

std::vector<std::string> many_names(int count) {
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) {
        args.push_back("--san");
        args.push_back(std::string("n") + std::to_string(i) + ".test");
    }
    return args;
}

const std::vector<ErrorRow>& rows() {
    static const std::vector<ErrorRow> table = {
        {"no subcommand", {}, "subcommand"},
        {"unknown subcommand", {"certify", "x"}, "certify: unknown command; use "},
        {"unknown option", selfsign({"--frobnicate"}), "--frobnicate"},
        {"missing value",
         {"selfsign", "--cn", "x", "--key-out", "k.pem", "--cert-out"},
         "--cert-out"},
        {"missing --cn", {"selfsign", "--key-out", "k.pem", "--cert-out", "c.pem"}, "--cn"},
        {"missing --out", {"request", "--cn", "x", "--key-out", "k.pem"}, "--out"},
        {"bits 1000", selfsign({"--bits", "1000"}), "--bits: '1000' is not 2048, 3072 or 4096"},
        {"bits not a number", request({"--bits", "big"}), "--bits: 'big'"},
        {"days 0", selfsign({"--days", "0"}), "--days: '0'"},
        {"days negative", selfsign({"--days", "-30"}), "--days: '-30'"},
        {"days beyond 9999", selfsign({"--days", "3000000"}), "--days: 3000000 days end after"},
        {"days overflow", selfsign({"--days", "99999999999999999999999"}), "--days: '9999"},
        {"days not a number", selfsign({"--days", "1e3"}), "--days: '1e3'"},
        {"country of three letters", selfsign({"--country", "FRA"}), "--country: 'FRA'"},
        {"country with a digit", request({"--country", "F1"}), "--country: 'F1'"},
        {"empty cn",
         {"selfsign", "--cn", "", "--key-out", "k.pem", "--cert-out", "c.pem"},
         "--cn: must not be empty"},
        {"cn too long",
         {"request", "--cn", std::string(65, 'a'), "--key-out", "k", "--out", "r"},
         "--cn: longer than 64"},
        {"cn with a control character", selfsign({"--org", "a\tb"}), "--org: not UTF-8"},
        {"cn not UTF-8", request({"--unit", "\xC3("}), "--unit: not UTF-8"},
        {"empty alternative name", selfsign({"--san", ""}), "--san: must not be empty"},
        {"alternative name with a space", selfsign({"--san", "a b"}), "--san: 'a b'"},
        {"too many alternative names", selfsign(many_names(21)), "--san: more than 20"},
        {"key in a missing folder", selfsign({}, "nodir/k.pem"),
         "nodir/k.pem: No such file or directory"},
        {"request in a missing folder", request({}, "k.pem", "nodir/r.pem"),
         "nodir/r.pem: No such file or directory"},
        {"certificate names a folder", selfsign({}, "k.pem", "sub"), "sub: Is a directory"},
        {"key names a folder", request({}, "sub/", "r.pem"), "sub/: Is a directory"},
        {"same key and certificate", selfsign({}, "old.key", "./old.key"),
         "./old.key: same file for --key-out and --cert-out"},
        {"same key and request", request({}, "sub/../k.pem", "k.pem"), "k.pem: same file"},
        {"output is a device", request({}, "k.pem", "/dev/null"), "/dev/null: not a regular file"},
        {"output under a file", selfsign({}, "k.pem", "empty.pem/c.pem"),
         "empty.pem/c.pem: Not a directory"},
        {"second name not ASCII", selfsign({"--san", "ok.test", "--san", "b\xC3\xBC.test"}),
         "--san: 'b\xC3\xBC.test' is not printable ASCII"},
        {"locality too long", request({"--locality", std::string(129, 'l')}),
         "--locality: longer than 128 characters"},
        {"bits with --ecdsa", selfsign({"--ecdsa", "--bits", "2048"}),
         "--bits: a key length is for RSA keys; an ECDSA key's size is its curve's"},
        {"bits with --curve", request({"--curve", "p384", "--bits", "3072"}),
         "--bits: a key length is for RSA keys"},
        {"unknown curve", request({"--curve", "p521"}), "--curve: 'p521' is not p256 or p384"},
        {"empty curve", selfsign({"--ecdsa", "--curve", ""}), "--curve: '' is not p256 or p384"},
        {"pss with --ecdsa", selfsign({"--pss", "--ecdsa"}), "--pss excludes --ecdsa"},
        {"show a missing file", {"show", "missing.pem"}, "missing.pem: No such file or directory"},
        {"show a folder", {"show", "sub"}, "sub: Is a directory"},
        {"show an empty file", {"show", "empty.pem"}, "empty.pem: empty file"},
        {"show a damaged DER file", {"show", "cert.der"}, "cert.der: "},
        {"show --index past the last certificate",
         {"show", "--index", "2", "ca.pem"},
         "--index: the file holds 1 certificate"},
        {"show --index 0", {"show", "--index", "0", "ca.pem"}, "--index"},
        {"lint a missing file", {"lint", "missing.pem"}, "missing.pem: No such file or directory"},
        {"lint a key file", {"lint", "key.pem"}, "key.pem: "},
        {"lint a request", {"lint", "request.pem"}, "request.pem: a certificate request"},
        {"lint without a file", {"lint", "--json"}, "FILE"},
        {"show a key file", {"show", "--json", "key.pem"}, "key.pem: "},
        {"show garbage", {"show", "garbage.pem"}, "garbage.pem: "},
        {"show an armoured non-certificate", {"show", "armour.pem"}, "armour.pem: "},
        {"show without a file", {"show"}, "FILE"},
        {"verify a missing file", {"verify", "missing.pem"}, "missing.pem: No such file"},
        {"verify a key file", {"verify", "key.pem"}, "key.pem: "},
        {"verify with a missing store",
         {"verify", "armour.pem", "--roots", "nostore"},
         "nostore: No such file or directory"},
        {"verify with a store without certificates",
         {"verify", "armour.pem", "--roots", "empty.pem"},
         "empty.pem: the file holds no certificate"},
        {"verify with a folder of no certificates",
         {"verify", "armour.pem", "--roots", "sub"},
         "sub: no certificate in the folder"},
        {"verify a folder", {"verify", "sub"}, "sub: Is a directory"},
        {"verify with a missing intermediate file",
         {"verify", "armour.pem", "--untrusted", "nofile.pem"},
         "nofile.pem: No such file or directory"},
        {"verify at a time that is not RFC 3339",
         {"verify", "armour.pem", "--at", "2027-01-01"},
         "--at: not a time of the form 2027-01-01T00:00:00Z"},
        {"verify for a host that is no name",
         {"verify", "armour.pem", "--host", "a b"},
         "--host: 'a b': not a host name or IP address"},
        {"verify for an unknown purpose",
         {"verify", "armour.pem", "--purpose", "web"},
         "--purpose"},
        {"verify deeper than allowed",
         {"verify", "armour.pem", "--max-depth", "65"},
         "--max-depth"},
        {"passphrase file without --encrypt-key", selfsign({"--passphrase-file", "empty.pem"}),
         "--passphrase-file requires --encrypt-key"},
        {"empty passphrase for a new key",
         request({"--encrypt-key", "--passphrase-file", "empty.pem"}),
         "--passphrase-file: the passphrase is empty"},
        {"missing passphrase file", selfsign({"--encrypt-key", "--passphrase-file", "nofile"}),
         "nofile: No such file or directory"},
        {"key without a subcommand", {"key"}, "subcommand"},
        {"convert a missing key",
         {"key", "convert", "missing.pem", "--out", "o.pem"},
         "missing.pem: the key file cannot be opened"},
        {"convert a broken key",
         {"key", "convert", "key.pem", "--out", "o.pem"},
         "key.pem: the private key is not well-formed"},
        {"convert to a missing folder",
         {"key", "convert", "key.pem", "--out", "nodir/o.pem"},
         "nodir/o.pem: No such file or directory"},
        {"encrypt and pkcs8",
         {"key", "convert", "key.pem", "--out", "o.pem", "--encrypt", "--pkcs8"},
         "--pkcs8 excludes --encrypt"},
        {"two passphrases from standard input",
         {"key", "convert", "key.pem", "--out", "o.pem", "--encrypt", "--passphrase-file", "-",
          "--key-passphrase-file", "-"},
         "--key-passphrase-file: standard input can give only one of the passphrases"},
        {"export with a broken key",
         {"pkcs12", "export", "--cert", "armour.pem", "--key", "key.pem", "--out", "o.p12",
          "--no-passphrase"},
         "key.pem: the private key is not well-formed"},
        {"no passphrase and a passphrase file",
         {"pkcs12", "export", "--cert", "armour.pem", "--key", "key.pem", "--out", "o.p12",
          "--no-passphrase", "--passphrase-file", "empty.pem"},
         "--passphrase-file excludes --no-passphrase"},
        {"import a missing bundle",
         {"pkcs12", "import", "missing.p12", "--key-out", "k.pem", "--cert-out", "c.pem",
          "--no-passphrase"},
         "missing.p12: the bundle file cannot be opened"},
        {"import a key file",
         {"pkcs12", "import", "key.pem", "--key-out", "k.pem", "--cert-out", "c.pem",
          "--no-passphrase"},
         "key.pem: the file is not a well-formed PKCS#12 bundle"},
        {"import into one file twice",
         {"pkcs12", "import", "key.pem", "--key-out", "k.pem", "--cert-out", "./k.pem",
          "--no-passphrase"},
         "./k.pem: same file for --key-out and --cert-out"},
    };
    return table;
}

// Names and contents of everything in the folder.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[entry.path().string()] = entry.is_regular_file() ? read_file(entry.path()) : "<dir>";
    return files;
}

void fill(const TempFolder& t) {
    fs::create_directory(t / "sub");
    write_file(t / "old.key", "an earlier key\n");
    write_file(t / "empty.pem", "");
    write_file(t / "cert.der", std::string("\x30\x03\x02\x01\x05", 5));
    write_file(t / "key.pem", "-----BEGIN RSA PRIVATE KEY-----\nMAMCAQU=\n"
                              "-----END RSA PRIVATE KEY-----\n");
    write_file(t / "garbage.pem", std::string("\x7F\x45\x4C\x46\x02\x01\x01\x00\xFF\n", 10));
    write_file(t / "armour.pem", "-----BEGIN CERTIFICATE-----\nMAMCAQU=\n"
                                 "-----END CERTIFICATE-----\n");
    // A real certificate and request, for the rows about what they hold (an
    // EC key from openssl: quick, and none of ours).
    run_openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                 "-keyout", t / "ec.key", "-subj", "/CN=one", "-out", t / "ca.pem"});
    run_openssl(
        {"req", "-new", "-key", t / "ec.key", "-subj", "/CN=one", "-out", t / "request.pem"});
}

} // namespace

TEST(CliErrors, EveryRowExitsTwoWithOneLineAndChangesNothing) {
    TempFolder t;
    fill(t);
    const auto before = snapshot(t.path());
    for (const ErrorRow& row : rows()) {
        SCOPED_TRACE(row.label);
        const ProcessResult r = run_cli(row.args, t.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("certivane-cli: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(snapshot(t.path()), before);
    }
}

TEST(CliErrors, HelpAndVersionExitZero) {
    const ProcessResult version = run_cli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("certivane-cli ") + kCertivaneVersion + "\n");
    for (const char* command : {"selfsign", "request", "show", "verify"}) {
        const ProcessResult help = run_cli({command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_NE(help.out.find(std::string("certivane-cli ") + command), std::string::npos);
    }
}

TEST(CliErrors, AFileThatCannotBeWrittenExitsThreeAndKeepsTheEarlierFiles) {
    const std::vector<ErrorRow> failures = {
        {"certificate", selfsign({}, "old.key", "old.crt"),
         "old.key: the file could not be written"},
        {"request", request({"--pss"}, "old.key", "new.csr"),
         "old.key: the file could not be written"},
    };
    for (const ErrorRow& row : failures) {
        SCOPED_TRACE(row.label);
        TempFolder t;
        write_file(t / "old.key", "an earlier key\n");
        write_file(t / "old.crt", "an earlier certificate\n");
        const auto before = snapshot(t.path());
        const ProcessResult r = run_cli_with_file_limit(row.args, t.path());
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("certivane-cli: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(snapshot(t.path()), before);
    }
}

namespace {

// The lines of `text` from the one that is `head` to the first empty one.
std::vector<std::string> block(const std::string& text, const std::string& head) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line == head)
            inside = true;
        else if (inside && line.empty())
            break;
        if (inside)
            lines.push_back(line);
    }
    return lines;
}

} // namespace

// Every subcommand the top-level help lists answers its own --help, and the
// README gives the exit statuses in the words of --help.
TEST(CliErrors, HelpListsEveryCommandAndTheReadmeItsExitStatuses) {
    const ProcessResult top = run_cli({"--help"});
    ASSERT_EQ(top.status, 0);
    const std::vector<std::string> listed = block(top.out, "Subcommands:");
    ASSERT_GE(listed.size(), 5u) << top.out;
    for (std::size_t i = 1; i < listed.size(); ++i) {
        const std::string name = listed[i].substr(2, listed[i].find(' ', 2) - 2);
        const ProcessResult help = run_cli({name, "--help"});
        EXPECT_EQ(help.status, 0) << name;
        EXPECT_NE(help.out.find("Usage: certivane-cli " + name), std::string::npos) << name;
    }

    const std::vector<std::string> statuses = block(top.out, "Exit status:");
    ASSERT_GE(statuses.size(), 5u) << top.out;
    std::ifstream readme_file(std::string(CERTIVANE_SOURCE_DIR) + "/README.md");
    const std::string readme((std::istreambuf_iterator<char>(readme_file)),
                             std::istreambuf_iterator<char>());
    std::string expected;
    for (const std::string& line : statuses)
        expected += "    " + line + "\n";
    EXPECT_NE(readme.find(expected), std::string::npos) << expected;
}
