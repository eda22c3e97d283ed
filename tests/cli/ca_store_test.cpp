// The local CA's memory from the command line: what `issue`, `sign` and
// `ca init` record, and `ca list`, `ca show`, `ca export` and `ca import`
// over it, one table of cases against SQLite (ca.db in the folder) and a
// throwaway PostgreSQL cluster; then the refusals (damaged, read-only,
// unreachable) and many processes issuing at once. Each CA here is made
// fresh with an ECDSA key, so that it costs no RSA key generation.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ca/pg_cluster.h"
#include "ca/store_kit.h"
#include "cli_support.h"

namespace fs = std::filesystem;

namespace {

// "p<i>.test" (built in steps: GCC 12 warns falsely of overlap in the one-line sum).
std::string parallel_name(int i) {
    std::string name = "p";
    name += std::to_string(i);
    name += ".test";
    return name;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

int lines_of(const std::string& text) {
    int n = 0;
    for (const char c : text)
        n += c == '\n';
    return n;
}

// The serial of a certificate file, as the store writes it (lower-case hex
// without leading zeros).
std::string serial_of(const std::string& file) {
    const ProcessResult r = run_openssl({"x509", "-in", file, "-noout", "-serial"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string hex = r.out.substr(r.out.find('=') + 1);
    hex.erase(hex.find_last_not_of("\n") + 1);
    for (char& c : hex)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    hex.erase(0, std::min(hex.find_first_not_of('0'), hex.size() - 1));
    return hex;
}

std::string der_of(const std::string& file) {
    const ProcessResult r = run_openssl({"x509", "-in", file, "-outform", "DER"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

class CliCaStoreEngines : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "postgres") {
            url_ = pg_cluster::shared().fresh_database();
            ASSERT_FALSE(url_.empty()) << "the throwaway PostgreSQL cluster did not start";
        }
        std::vector<std::string> init = {"ca", "init", "--ca-dir", ca(), "--ecdsa"};
        if (!url_.empty())
            init.insert(init.end(), {"--db", url_});
        const ProcessResult r = run_cli(init);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    std::string ca() const { return work_ / "ca"; }

    // A CA command on this CA; its database found as a user's would be:
    // ca.db, or the ca.conf line `ca init --db` wrote.
    ProcessResult cli(std::vector<std::string> args) {
        args.insert(args.end(), {"--ca-dir", ca()});
        return run_cli(args, work_.path());
    }

    nlohmann::json list(std::vector<std::string> filters = {}) {
        std::vector<std::string> args = {"ca", "list", "--json"};
        args.insert(args.end(), filters.begin(), filters.end());
        const ProcessResult r = cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return nlohmann::json::parse(r.out, nullptr, false);
    }

    TempFolder work_;
    std::string url_;
};

// Issued, signed and imported certificates come back whole from either
// engine: listed newest first with their names, counted by show, written
// again by serial and by name, and found by pattern.
TEST_P(CliCaStoreEngines, IssuedSignedAndImportedCertificatesRoundTrip) {
    ASSERT_EQ(fs::exists(ca() + "/ca.db"), url_.empty()) << "the database is where it was asked";
    ProcessResult r = cli({"issue", "www.round.test", "10.0.0.7", "--ecdsa", "--cert-out",
                           work_ / "www.crt", "--key-out", work_ / "www.key"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = cli({"issue", "api.round.test", "--ecdsa", "--client", "--cert-out", work_ / "api.crt",
             "--key-out", work_ / "api.key"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(
        run_openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                     "-nodes", "-keyout", work_ / "req.key", "-subj", "/CN=req.round.test",
                     "-addext", "subjectAltName=DNS:req.round.test", "-out", work_ / "req.csr"})
            .status,
        0);
    r = cli({"sign", work_ / "req.csr", "--cert-out", work_ / "req.crt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // One the CA signed outside this program, as openssl's own CA tools would.
    ASSERT_EQ(run_openssl({"x509", "-req", "-in", work_ / "req.csr", "-CA", ca() + "/ca.crt",
                           "-CAkey", ca() + "/ca.key", "-set_serial", "0x7e57", "-days", "10",
                           "-out", work_ / "openssl.crt"})
                  .status,
              0);
    r = cli({"ca", "import", work_ / "openssl.crt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Recorded 7e57")) << r.out;

    const nlohmann::json rows = list();
    ASSERT_TRUE(rows.is_array() && rows.size() == 4) << rows;
    const std::vector<std::string> files = {"openssl.crt", "req.crt", "api.crt", "www.crt"};
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(rows[i]["serial"], serial_of(work_ / files[i])) << "newest first: " << files[i];
    EXPECT_EQ(rows[3]["names"], nlohmann::json({"www.round.test", "10.0.0.7"}));
    EXPECT_EQ(rows[3]["made_by"], "cli-issue");
    EXPECT_EQ(rows[2]["profile"], "both");
    EXPECT_EQ(rows[1]["made_by"], "cli-sign");
    EXPECT_EQ(rows[0]["made_by"], "import");
    EXPECT_EQ(rows[0]["status"], "expiring");
    EXPECT_EQ(rows[3]["status"], "valid");
    EXPECT_GE(rows[3]["days_left"].get<int>(), 395);

    EXPECT_EQ(list({"--name", "*.ROUND.test"}).size(), 4u);
    EXPECT_EQ(list({"--name", "api*"}).size(), 1u);
    EXPECT_EQ(list({"--expiring", "30"}).size(), 1u);
    EXPECT_EQ(list({"--valid"}).size(), 4u);
    EXPECT_EQ(list({"--revoked"}).size(), 0u);

    r = cli({"ca", "show"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Issued:      4 (4 valid, 0 revoked, 1 expiring within 30 days)"))
        << r.out;

    r = cli(
        {"ca", "export", rows[3]["serial"].get<std::string>(), "--cert-out", work_ / "again.crt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(der_of(work_ / "again.crt"), der_of(work_ / "www.crt"));
    r = cli({"ca", "export", "api.round.test", "--cert-out", work_ / "again.crt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(der_of(work_ / "again.crt"), der_of(work_ / "api.crt"));
    r = cli({"ca", "export", "nothing.round.test", "--cert-out", work_ / "none.crt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(fs::exists(work_ / "none.crt"));

    // Text lines: a header and one line a certificate.
    r = cli({"ca", "list"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(r.out), 5) << r.out;
    EXPECT_TRUE(contains(r.out, "www.round.test, 10.0.0.7")) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Store, CliCaStoreEngines, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& engine) {
                             return engine.param;
                         });

// A CA folder from before the store: its first command gives it a ca.db
// holding the CA's certificate; its loose files are imported once, a
// certificate of another CA not at all.
TEST(CliCaStore, EarlierFilesAreImportedOnce) {
    TempFolder work;
    const std::string ca = work / "ca";
    ASSERT_EQ(run_cli({"ca", "init", "--ca-dir", ca, "--ecdsa"}).status, 0);
    ASSERT_EQ(run_cli({"issue", "old.test", "--ecdsa", "--ca-dir", ca}, work.path()).status, 0);
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(ca + "/ca.db" + suffix);

    ProcessResult r = run_cli({"ca", "list", "--ca-dir", ca});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::vector<std::string> recorded;
    EXPECT_EQ(sqlite_exec(ca + "/ca.db", "SELECT count(*) FROM ca_certificate", &recorded), "");
    EXPECT_EQ(recorded, std::vector<std::string>{"1"}) << "the CA's own certificate";

    TempFolder other;
    ASSERT_EQ(run_cli({"ca", "init", "--ca-dir", other / "ca", "--ecdsa"}).status, 0);
    r = run_cli({"ca", "import", "--ca-dir", ca, work / "old.test.crt", other / "ca/ca.crt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.out, "Recorded " + serial_of(work / "old.test.crt"))) << r.out;
    EXPECT_TRUE(contains(r.err, "the certificate was not issued by this CA")) << r.err;
    r = run_cli({"ca", "import", "--ca-dir", ca, work / "old.test.crt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Already recorded")) << r.out;
    r = run_cli({"ca", "list", "--ca-dir", ca, "--json"});
    EXPECT_EQ(nlohmann::json::parse(r.out).size(), 1u) << r.out;
}

// A damaged ca.db stops every command with one line naming it, exit 2,
// and stays as it was; an issue refused so writes no file.
TEST(CliCaStore, DamagedDatabaseIsNamedAndUntouched) {
    TempFolder work;
    const std::string ca = work / "ca";
    ASSERT_EQ(run_cli({"ca", "init", "--ca-dir", ca, "--ecdsa"}).status, 0);
    struct Damage {
        const char* name;
        std::string bytes;
    };
    const std::string header = file_bytes(ca + "/ca.db").substr(0, 100);
    for (const Damage& damage : {Damage{"not a database", std::string(4096, 'x')},
                                 Damage{"truncated", header + std::string(50, '\0')}}) {
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(ca + "/ca.db" + suffix);
        write_file(ca + "/ca.db", damage.bytes);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"ca", "list"},
              {"ca", "show"},
              {"issue", "x.test", "--ecdsa", "--cert-out", work / "x.crt"}}) {
            std::vector<std::string> full = args;
            full.insert(full.end(), {"--ca-dir", ca});
            const ProcessResult r = run_cli(full, work.path());
            EXPECT_EQ(r.status, 2) << damage.name << ": " << args[1] << r.err;
            EXPECT_EQ(lines_of(r.err), 1) << r.err;
            EXPECT_TRUE(contains(r.err, ca + "/ca.db")) << r.err;
            EXPECT_EQ(file_bytes(ca + "/ca.db"), damage.bytes) << damage.name;
        }
        EXPECT_FALSE(fs::exists(work / "x.crt"));
        EXPECT_FALSE(fs::exists(work / "x.test.key"));
    }
}

// A folder the user cannot write (root writes anywhere, so the command runs
// as nobody): exit 3 naming the folder. A server that is not there: one
// line naming host and port, exit 2, nothing written.
TEST(CliCaStore, ReadOnlyFolderAndUnreachableServer) {
    TempFolder work;
    const std::string ca = work / "ca";
    ASSERT_EQ(run_cli({"ca", "init", "--ca-dir", ca, "--ecdsa"}).status, 0);
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(ca + "/ca.db" + suffix);
    fs::permissions(work.path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(ca, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                            fs::perms::others_exec);
    fs::permissions(ca + "/ca.crt", fs::perms::owner_read | fs::perms::others_read);
    ProcessResult r = run_process({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                   "--clear-groups", CERTIVANE_CLI, "ca", "list", "--ca-dir", ca});
    fs::permissions(ca, fs::perms::owner_all);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.err, "certivane-cli: " + ca + ": the folder is read-only\n");

    const std::string port = std::to_string(free_port());
    r = run_cli({"issue", "x.test", "--ecdsa", "--ca-dir", ca, "--db",
                 "postgresql://nobody@127.0.0.1:" + port + "/ca"},
                work.path());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(lines_of(r.err), 1) << r.err;
    EXPECT_TRUE(contains(r.err, "127.0.0.1:" + port)) << r.err;
    EXPECT_FALSE(fs::exists(work / "x.test.crt"));
    EXPECT_FALSE(fs::exists(work / "x.test.key"));
}

// Twenty processes issuing from one CA at once: every certificate recorded
// once, serials unique, and the database whole.
TEST(CliCaStore, ParallelIssuesAreEachRecordedOnce) {
    TempFolder work;
    const std::string ca = work / "ca";
    ASSERT_EQ(run_cli({"ca", "init", "--ca-dir", ca, "--ecdsa"}).status, 0);
    constexpr int kProcesses = 20;
    std::vector<std::unique_ptr<Process>> running;
    for (int i = 0; i < kProcesses; ++i)
        running.push_back(std::make_unique<Process>(
            std::vector<std::string>{CERTIVANE_CLI, "issue", parallel_name(i), "--ecdsa",
                                     "--ca-dir", ca},
            work.path()));
    for (const std::unique_ptr<Process>& p : running) {
        const ProcessResult& r = p->finish(std::chrono::seconds(120));
        EXPECT_EQ(r.status, 0) << r.err;
    }
    const ProcessResult r = run_cli({"ca", "list", "--json", "--ca-dir", ca});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json rows = nlohmann::json::parse(r.out);
    std::set<std::string> serials, names;
    for (const nlohmann::json& row : rows) {
        serials.insert(row["serial"].get<std::string>());
        names.insert(row["names"][0].get<std::string>());
    }
    EXPECT_EQ(rows.size(), std::size_t{kProcesses});
    EXPECT_EQ(serials.size(), std::size_t{kProcesses});
    EXPECT_EQ(names.size(), std::size_t{kProcesses});
    for (int i = 0; i < kProcesses; ++i)
        EXPECT_EQ(serials.count(serial_of(work / (parallel_name(i) + ".crt"))), 1u);
    std::vector<std::string> check;
    EXPECT_EQ(sqlite_exec(ca + "/ca.db", "PRAGMA integrity_check", &check), "");
    EXPECT_EQ(check, std::vector<std::string>{"ok"});
}

} // namespace
