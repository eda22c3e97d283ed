// An issuer whose common name is not UTF-8 (a TeletexString holding the
// ISO 8859-1 byte E9): the one-level check that `show` prints last looks for
// the same store file as the window, "<the name as UTF-8>.crt"
// (tests/app/test_issuer_name.cpp); `verify` finds the issuer by its name's
// bytes whatever the file is called.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli_support.h"

namespace fs = std::filesystem;

TEST(CliOutputs, VerifyFindsAnIssuerWhoseNameIsNotUtf8) {
    TempFolder t;
    write_file(t / "t61.cnf", "[req]\ndistinguished_name=dn\nstring_mask=nombstr\n[dn]\n");
    ASSERT_EQ(
        run_openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", t / "ca.key",
                     "-out", t / "ca.pem", "-config", t / "t61.cnf", "-subj", "/CN=Caf\xE9 Root",
                     "-days", "3", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                     "subjectKeyIdentifier=hash"})
            .status,
        0);
    ASSERT_EQ(run_openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout",
                           t / "leaf.key", "-out", t / "leaf.csr", "-subj", "/CN=leaf"})
                  .status,
              0);
    write_file(t / "leaf.ext", "basicConstraints=CA:FALSE\nauthorityKeyIdentifier=keyid\n");
    ASSERT_EQ(run_openssl({"x509", "-req", "-in", t / "leaf.csr", "-CA", t / "ca.pem", "-CAkey",
                           t / "ca.key", "-set_serial", "5", "-days", "3", "-extfile",
                           t / "leaf.ext", "-out", t / "leaf.pem"})
                  .status,
              0);
    fs::create_directory(t / "roots");
    // Under the byte the certificate holds, the file is not found.
    fs::copy_file(t / "ca.pem", t / "roots/Caf\xE9 Root.crt");
    // The verdict of show is its one unindented "Signature: " line (the
    // details below the fields hold the signature's bytes, indented); that of
    // verify its last line.
    const auto verdict_line = [](const std::string& out) {
        if (const std::size_t at = out.find("\nSignature: "); at != std::string::npos)
            return out.substr(at + 1, out.find('\n', at + 1) - at);
        const std::size_t start = out.rfind('\n', out.size() - 2);
        return out.substr(start == std::string::npos ? 0 : start + 1);
    };
    const ProcessResult raw = run_cli({"show", t / "leaf.pem", "--roots", t / "roots"});
    EXPECT_EQ(raw.status, 0);
    EXPECT_EQ(verdict_line(raw.out), "Signature: CA file doesn't exist, has an incorrect name, or "
                                     "the certificate is self signed\n");
    const ProcessResult trusted = run_cli({"verify", t / "leaf.pem", "--roots", t / "roots"});
    EXPECT_EQ(trusted.status, 0) << trusted.out;
    EXPECT_EQ(verdict_line(trusted.out), "Trusted\n");
    fs::copy_file(t / "ca.pem", t / "roots/Caf\xC3\xA9 Root.crt");
    const ProcessResult valid = run_cli({"show", t / "leaf.pem", "--roots", t / "roots"});
    EXPECT_EQ(valid.status, 0) << valid.err;
    EXPECT_EQ(verdict_line(valid.out), "Signature: Valid\n");
}
