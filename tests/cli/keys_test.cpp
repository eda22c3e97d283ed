// Protected keys and PKCS#12 bundles from the command line: what the
// commands write, judged by openssl; passphrases from files, standard input
// and the terminal (a pseudo-terminal here); and refusals that leave nothing
// behind.

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "cli_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kPassphrase = "tr\xC3\xA8s secret";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string modulus(const std::string& key, const std::string& passin = "pass:") {
    const ProcessResult r =
        run_openssl({"rsa", "-noout", "-modulus", "-in", key, "-passin", passin});
    return r.ok() ? r.out : "<openssl failed: " + r.err + ">";
}

mode_t mode_of(const std::string& path) {
    struct stat s {};
    return ::stat(path.c_str(), &s) == 0 ? (s.st_mode & 07777) : 0;
}

ProcessResult shell(const std::string& command) {
    return run_process({"/bin/sh", "-c", command}, {}, std::chrono::seconds(120));
}

// The command run on a pseudo-terminal as its controlling terminal: each
// answer is typed after the next prompt (text ending in ": "); the result's
// `out` is everything the terminal showed.
ProcessResult on_terminal(const std::vector<std::string>& args,
                          const std::vector<std::string>& answers) {
    static const std::string script =
        "import os, pty, sys\n"
        "answers = [a.encode() for a in sys.argv[1].split('\\n') if a]\n"
        "pid, fd = pty.fork()\n"
        "if pid == 0:\n"
        "    os.execv(sys.argv[2], sys.argv[2:])\n"
        "seen = b''\n"
        "def more():\n"
        "    global seen\n"
        "    try:\n"
        "        chunk = os.read(fd, 4096)\n"
        "    except OSError:\n"
        "        chunk = b''\n"
        "    seen += chunk\n"
        "    return chunk\n"
        "start = 0\n"
        "for answer in answers:\n"
        "    while not seen[start:].rstrip(b' ').endswith(b':'):\n"
        "        if not more():\n"
        "            break\n"
        "    start = len(seen)\n"
        "    os.write(fd, answer + b'\\n')\n"
        "while more():\n"
        "    pass\n"
        "_, status = os.waitpid(pid, 0)\n"
        "sys.stdout.buffer.write(seen)\n"
        "sys.exit(os.waitstatus_to_exitcode(status))\n";
    std::string joined;
    for (const std::string& answer : answers)
        joined += answer + "\n";
    std::vector<std::string> argv = {CERTIVANE_PYTHON, "-c", script, joined, CERTIVANE_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, {}, std::chrono::seconds(120));
}

// One RSA key and a certificate for it from openssl, a CA certificate for
// the chain, and the passphrase file, in a fresh folder.
struct Material {
    TempFolder folder;
    std::string key = folder / "clear.key";
    std::string cert = folder / "leaf.crt";
    std::string ca = folder / "ca.crt";
    std::string passphrase = folder / "passphrase";
    Material() {
        write_file(passphrase, kPassphrase + "\n");
        const std::string ca_key = folder / "ca.key";
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", key},
                 {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
                  ca_key},
                 {"req", "-x509", "-new", "-key", ca_key, "-subj", "/CN=CLI Test CA", "-out", ca},
                 {"req", "-x509", "-new", "-key", key, "-subj", "/CN=leaf.test", "-CA", ca,
                  "-CAkey", ca_key, "-out", cert}}) {
            const ProcessResult r = run_openssl(args);
            if (!r.ok())
                throw std::runtime_error("openssl failed: " + r.err);
        }
    }
};

TEST(CliKeys, SelfsignEncryptsTheKeyWithAPassphraseFromStandardInput) {
    TempFolder t;
    const ProcessResult made = shell("printf '%s\\n' '" + kPassphrase + "' | " + CERTIVANE_CLI +
                                     " selfsign --cn enc.test --encrypt-key --passphrase-file - "
                                     "--key-out " +
                                     (t / "k.pem") + " --cert-out " + (t / "c.pem"));
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string key = read_file(t / "k.pem");
    EXPECT_EQ(key.rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----\n", 0), 0u) << key;
    EXPECT_EQ(mode_of(t / "k.pem"), 0600u);
    const std::string passin = "pass:" + kPassphrase;
    EXPECT_EQ(modulus(t / "k.pem", passin),
              run_openssl({"x509", "-noout", "-modulus", "-in", t / "c.pem"}).out);
    EXPECT_FALSE(run_openssl({"pkey", "-in", t / "k.pem", "-passin", "pass:wrong"}).ok());
    // Every file in the folder is one of the two: no staging file is left.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(t.path()))
        ++files;
    EXPECT_EQ(files, 2u);
}

TEST(CliKeys, ConvertBetweenFormats) {
    Material m;
    const std::string expected = modulus(m.key);
    const std::string pkcs8 = m.folder / "k8.pem", enc = m.folder / "enc.pem",
                      back = m.folder / "back.pem";
    ASSERT_EQ(run_cli({"key", "convert", m.key, "--out", pkcs8, "--pkcs8"}).status, 0);
    EXPECT_EQ(read_file(pkcs8).rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
    ProcessResult r = run_cli(
        {"key", "convert", pkcs8, "--out", enc, "--encrypt", "--passphrase-file", m.passphrase});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(enc).rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----\n", 0), 0u);
    EXPECT_EQ(modulus(enc, "file:" + m.passphrase), expected);
    r = run_cli({"key", "convert", enc, "--out", back, "--passphrase-file", m.passphrase});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(back).rfind("-----BEGIN RSA PRIVATE KEY-----\n", 0), 0u);
    // The same bytes as openssl's traditional form.
    EXPECT_EQ(read_file(back), run_openssl({"rsa", "-traditional", "-in", m.key}).out);
    EXPECT_EQ(modulus(back), expected);
    for (const std::string& file : {pkcs8, enc, back})
        EXPECT_EQ(mode_of(file), 0600u) << file;

    // In place: the file is replaced whole.
    r = run_cli(
        {"key", "convert", back, "--out", back, "--encrypt", "--passphrase-file", m.passphrase});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(modulus(back, "file:" + m.passphrase), expected);

    // openssl's own protected key, with the passphrase on standard input.
    const std::string theirs = m.folder / "theirs.pem";
    ASSERT_TRUE(run_openssl({"pkcs8", "-topk8", "-in", m.key, "-out", theirs, "-passout",
                             "file:" + m.passphrase})
                    .ok());
    r = shell("printf '%s\\n' '" + kPassphrase + "' | " + CERTIVANE_CLI + " key convert " + theirs +
              " --out " + (m.folder / "from-theirs.pem") + " --passphrase-file -");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(modulus(m.folder / "from-theirs.pem"), expected);
}

TEST(CliKeys, WrongOrUnsupportedProtectionWritesNothing) {
    Material m;
    const std::string enc = m.folder / "enc.pem", legacy = m.folder / "legacy.pem",
                      wrong = m.folder / "wrong", out = m.folder / "out.pem";
    write_file(wrong, "not it\n");
    ASSERT_EQ(run_cli({"key", "convert", m.key, "--out", enc, "--encrypt", "--passphrase-file",
                       m.passphrase})
                  .status,
              0);
    ASSERT_TRUE(run_openssl({"pkcs8", "-topk8", "-v1", "PBE-SHA1-3DES", "-in", m.key, "-out",
                             legacy, "-passout", "file:" + m.passphrase})
                    .ok());
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {"wrong passphrase",
         {"key", "convert", enc, "--out", out, "--passphrase-file", wrong},
         enc + ": wrong passphrase"},
        {"legacy scheme",
         {"key", "convert", legacy, "--out", out, "--passphrase-file", m.passphrase},
         legacy + ": protected with a legacy encryption"},
        {"pkcs12 export of a key under a wrong passphrase",
         {"pkcs12", "export", "--cert", m.cert, "--key", enc, "--out", out, "--no-passphrase",
          "--key-passphrase-file", wrong},
         enc + ": wrong passphrase"},
        {"a key of another certificate",
         {"pkcs12", "export", "--cert", m.ca, "--key", m.key, "--out", out, "--no-passphrase"},
         m.key + ": the private key does not belong to the certificate"},
        {"an empty passphrase for a new bundle",
         {"pkcs12", "export", "--cert", m.cert, "--key", m.key, "--out", out, "--passphrase-file",
          "/dev/null"},
         "--passphrase-file: the passphrase is empty; for a bundle without one, say "
         "--no-passphrase"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = run_cli(c.args);
        EXPECT_EQ(r.status, 2) << c.name << "\n" << r.err;
        EXPECT_TRUE(contains(r.err, "certivane-cli: " + c.message)) << c.name << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << "\n" << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.name;
    }
}

TEST(CliKeys, Pkcs12ExportAndImport) {
    Material m;
    const std::string expected = modulus(m.key);
    const std::string p12 = m.folder / "bundle.p12";
    // The key protected, its passphrase on standard input, the bundle's in
    // a file.
    const std::string enc = m.folder / "enc.pem";
    ASSERT_EQ(run_cli({"key", "convert", m.key, "--out", enc, "--encrypt", "--passphrase-file",
                       m.passphrase})
                  .status,
              0);
    ProcessResult r =
        shell("printf '%s\\n' '" + kPassphrase + "' | " + CERTIVANE_CLI + " pkcs12 export --cert " +
              m.cert + " --key " + enc + " --chain " + m.ca + " --name 'My server' --out " + p12 +
              " --key-passphrase-file - --passphrase-file " + m.passphrase);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(mode_of(p12), 0600u);
    r = run_openssl({"pkcs12", "-info", "-nodes", "-in", p12, "-passin", "file:" + m.passphrase});
    ASSERT_TRUE(r.ok()) << r.err;
    EXPECT_TRUE(contains(r.out, "friendlyName: My server")) << r.out;
    EXPECT_TRUE(contains(r.out, "subject=CN = CLI Test CA")) << r.out;
    EXPECT_TRUE(contains(r.err, "MAC: sha256, Iteration 2048")) << r.err;

    // Back into files.
    const std::string key_out = m.folder / "in.key", cert_out = m.folder / "in.crt",
                      chain_out = m.folder / "chain.pem";
    r = run_cli({"pkcs12", "import", p12, "--key-out", key_out, "--cert-out", cert_out,
                 "--chain-out", chain_out, "--passphrase-file", m.passphrase});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(modulus(key_out), expected);
    EXPECT_EQ(mode_of(key_out), 0600u);
    EXPECT_EQ(read_file(cert_out), read_file(m.cert));
    EXPECT_EQ(read_file(chain_out), read_file(m.ca));

    // Without --chain-out the CA certificate is left out, and said so.
    r = run_cli({"pkcs12", "import", p12, "--key-out", key_out, "--cert-out", cert_out,
                 "--encrypt-key", "--key-passphrase-file", m.passphrase, "--passphrase-file",
                 m.passphrase});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "1 more certificate(s) in the bundle not written")) << r.err;
    EXPECT_EQ(modulus(key_out, "file:" + m.passphrase), expected);

    // Never over one of its own inputs.
    const std::string key_before = read_file(m.key);
    r = run_cli(
        {"pkcs12", "export", "--cert", m.cert, "--key", m.key, "--out", m.key, "--no-passphrase"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, m.key + ": the bundle file is one of the files it is made from"))
        << r.err;
    EXPECT_EQ(read_file(m.key), key_before);

    // A bundle without a passphrase, asked for by name.
    const std::string open_p12 = m.folder / "open.p12";
    ASSERT_EQ(run_cli({"pkcs12", "export", "--cert", m.cert, "--key", m.key, "--out", open_p12,
                       "--no-passphrase"})
                  .status,
              0);
    EXPECT_TRUE(
        run_openssl({"pkcs12", "-info", "-nodes", "-in", open_p12, "-passin", "pass:"}).ok());
}

TEST(CliKeys, Pkcs12ImportOfOpensslBundles) {
    Material m;
    const std::string expected = modulus(m.key);
    const std::string key_out = m.folder / "k.pem", cert_out = m.folder / "c.pem";
    const std::vector<std::string> export_args = {
        "pkcs12", "-export", "-inkey", m.key, "-in", m.cert, "-passout", "file:" + m.passphrase};
    auto exported = [&](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> args = export_args;
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("-out");
        args.push_back(m.folder / name);
        const ProcessResult r = run_openssl(args);
        EXPECT_TRUE(r.ok()) << r.err;
        return m.folder / name;
    };
    const std::string standard = exported("default.p12", {});
    const std::string legacy = exported("legacy.p12", {"-legacy"});

    ProcessResult r = run_cli({"pkcs12", "import", standard, "--key-out", key_out, "--cert-out",
                               cert_out, "--pkcs8", "--passphrase-file", m.passphrase});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(key_out).rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
    EXPECT_EQ(modulus(key_out), expected);
    EXPECT_EQ(read_file(cert_out), read_file(m.cert));

    fs::remove(key_out);
    fs::remove(cert_out);
    const std::string wrong = m.folder / "wrong";
    write_file(wrong, "wrong\n");
    for (const auto& [bundle, passphrase, message] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {standard, wrong, ": wrong passphrase, or the bundle is damaged"},
             {legacy, m.passphrase, ": protected with a legacy encryption"}}) {
        r = run_cli({"pkcs12", "import", bundle, "--key-out", key_out, "--cert-out", cert_out,
                     "--passphrase-file", passphrase});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(contains(r.err, bundle + message)) << r.err;
        EXPECT_FALSE(fs::exists(key_out));
        EXPECT_FALSE(fs::exists(cert_out));
    }
}

TEST(CliKeys, TerminalAsksWithoutEcho) {
    Material m;
    const std::string enc = m.folder / "enc.pem", back = m.folder / "back.pem";
    // A new passphrase is asked twice; differing answers write nothing.
    ProcessResult r =
        on_terminal({"key", "convert", m.key, "--out", enc, "--encrypt"}, {"one", "two"});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_TRUE(contains(r.out, "the two passphrases typed differ")) << r.out;
    EXPECT_FALSE(fs::exists(enc));

    r = on_terminal({"key", "convert", m.key, "--out", enc, "--encrypt"},
                    {"typed secret", "typed secret"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "New passphrase for " + enc + ": ")) << r.out;
    EXPECT_TRUE(contains(r.out, "Repeat the passphrase: ")) << r.out;
    EXPECT_FALSE(contains(r.out, "typed secret")) << r.out;
    EXPECT_EQ(modulus(enc, "pass:typed secret"), modulus(m.key));

    // Reading the protected key asks once.
    r = on_terminal({"key", "convert", enc, "--out", back}, {"typed secret"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "Passphrase for " + enc + ": ")) << r.out;
    EXPECT_FALSE(contains(r.out, "Repeat")) << r.out;
    EXPECT_FALSE(contains(r.out, "typed secret")) << r.out;
    EXPECT_EQ(modulus(back), modulus(m.key));
}

// A CA made with --encrypt-key: its key is protected, and issuing asks for
// the passphrase once (here on a terminal), or reads it from a file.
TEST(CliKeys, ProtectedCaIssuesAfterOnePrompt) {
    Material m;
    const std::string ca = m.folder / "ca", wrong = m.folder / "wrong";
    write_file(wrong, "wrong\n");
    ProcessResult r = run_cli({"ca", "init", "--ca-dir", ca, "--bits", "2048", "--encrypt-key",
                               "--passphrase-file", m.passphrase});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(ca + "/ca.key").rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----\n", 0), 0u);
    EXPECT_EQ(mode_of(ca + "/ca.key"), 0600u);
    EXPECT_TRUE(contains(run_cli({"ca", "show", "--ca-dir", ca}).out, "key under a passphrase"));

    const std::string key = m.folder / "www.key", cert = m.folder / "www.crt";
    r = on_terminal({"issue", "www.ca.test", "--ca-dir", ca, "--key-out", key, "--cert-out", cert},
                    {kPassphrase});
    ASSERT_EQ(r.status, 0) << r.out;
    std::size_t prompts = 0;
    for (std::size_t at = r.out.find("Passphrase for"); at != std::string::npos;
         at = r.out.find("Passphrase for", at + 1))
        ++prompts;
    EXPECT_EQ(prompts, 1u) << r.out;
    EXPECT_TRUE(
        run_openssl({"verify", "-CAfile", ca + "/ca.crt", "-purpose", "sslserver", cert}).ok());

    // A wrong passphrase: refused, nothing written.
    const std::string other_key = m.folder / "other.key", other_cert = m.folder / "other.crt";
    r = run_cli({"issue", "other.ca.test", "--ca-dir", ca, "--ca-passphrase-file", wrong,
                 "--key-out", other_key, "--cert-out", other_cert});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, ca + "/ca.key: wrong passphrase")) << r.err;
    EXPECT_FALSE(fs::exists(other_key));
    EXPECT_FALSE(fs::exists(other_cert));

    // The issued key protected too; the CA's passphrase on standard input.
    r = shell("printf '%s\\n' '" + kPassphrase + "' | " + CERTIVANE_CLI +
              " issue other.ca.test --ca-dir " + ca +
              " --ca-passphrase-file - --encrypt-key --passphrase-file " + m.passphrase +
              " --key-out " + other_key + " --cert-out " + other_cert);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(modulus(other_key, "file:" + m.passphrase),
              run_openssl({"x509", "-noout", "-modulus", "-in", other_cert}).out);

    // Signing a request reads the CA key the same way.
    const std::string csr = m.folder / "req.csr", signed_cert = m.folder / "req.crt";
    ASSERT_TRUE(
        run_openssl({"req", "-new", "-key", m.key, "-subj", "/CN=req.ca.test", "-out", csr}).ok());
    r = run_cli({"sign", csr, "--ca-dir", ca, "--ca-passphrase-file", m.passphrase, "--cert-out",
                 signed_cert});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(run_openssl({"verify", "-CAfile", ca + "/ca.crt", signed_cert}).ok());
}

} // namespace
