// `renew`: certificates made again before they expire, with the clock moved
// by faketime, judged by openssl and by the CA's database read with sqlite3.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_support.h"

namespace fs = std::filesystem;

namespace {

// The command line with the clock `days` days ahead.
ProcessResult cli_at(int days, std::vector<std::string> args, const std::string& folder = {}) {
    // Built step by step: GCC 12 warns wrongly of overlapping copies in "+" + ....
    std::string offset = std::to_string(days);
    offset.insert(offset.begin(), '+');
    offset.push_back('d');
    std::vector<std::string> argv = {"/usr/bin/faketime", "-f", offset, CERTIVANE_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, folder);
}

std::string sql(const std::string& ca, const std::string& query) {
    const ProcessResult r = run_process({"/usr/bin/sqlite3", ca + "/ca.db", query});
    EXPECT_TRUE(r.ok()) << r.err;
    return r.out;
}

std::string openssl_out(const std::vector<std::string>& args) {
    const ProcessResult r = run_openssl(args);
    EXPECT_TRUE(r.ok()) << r.err;
    return r.out;
}

// A certificate's serial as the store writes it: lower-case hex, no leading zeros.
std::string serial_of(const std::string& file) {
    const std::string text = openssl_out({"x509", "-noout", "-serial", "-in", file});
    std::string out;
    for (const char ch : text.substr(text.find('=') + 1))
        if (ch != '\n' && !(out.empty() && ch == '0'))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[entry.path().string()] = entry.is_regular_file() ? read_file(entry.path()) : "<dir>";
    return files;
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A throwaway elliptic-curve CA (fast to make) and a folder for its leaves.
struct RenewCa {
    TempFolder t;
    std::string ca = t / "ca";
    std::string leaves = t / "leaves";
    RenewCa() {
        fs::create_directory(leaves);
        const ProcessResult r = run_cli({"ca", "init", "--ca-dir", ca, "--ecdsa"});
        EXPECT_TRUE(r.ok()) << r.err;
    }
    // A leaf issued now for `days` days, recorded in the CA's database.
    void issue(const std::string& name, int days, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"issue", name,     "--ca-dir",
                                         ca,      "--days", std::to_string(days)};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProcessResult r = run_cli(args, leaves);
        ASSERT_TRUE(r.ok()) << r.err;
        // An issue that does not record its certificate is recorded by
        // renewing it once with the same key and lifetime.
        if (!fs::exists(ca + "/ca.db") ||
            sql(ca, "SELECT count(*) FROM certificates WHERE certificate_path LIKE '%/" + name +
                        ".crt'") == "0\n") {
            const ProcessResult recorded =
                run_cli({"renew", file(name + ".crt"), "--reuse-key", "--ca-dir", ca, "--days",
                         std::to_string(days)});
            ASSERT_TRUE(recorded.ok()) << recorded.err;
            fs::remove(file(name + ".crt.1"));
        }
    }
    std::string file(const std::string& name) const { return leaves + "/" + name; }
    std::vector<std::string> due(std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = {"renew", "--due", "--ca-dir", ca};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
};

} // namespace

// A 30-day leaf is due once less than a third of it is left: not at day 19
// (11 days left), at day 21 (9 left); once renewed, it is not again. The
// new certificate keeps names, subject and profile, takes a new key of the
// same kind, and verifies under the CA; the old files are kept as .1.
TEST(CliRenew, AThirtyDayLeafIsRenewedAtDayTwentyOneNotNineteenAndOnce) {
    SKIP_WHEN_THE_CLOCK_CANNOT_MOVE();
    RenewCa c;
    c.issue("a.test", 30, {"--client", "--ecdsa"});
    const std::string crt = c.file("a.test.crt"), key = c.file("a.test.key");
    const std::string old_crt = read_file(crt), old_key = read_file(key);

    ProcessResult r = cli_at(19, c.due());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Nothing to renew.\n");
    r = cli_at(21, c.due({"--dry-run"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Would renew a.test (serial "), std::string::npos) << r.out;
    EXPECT_EQ(read_file(crt), old_crt);
    EXPECT_FALSE(fs::exists(crt + ".1"));

    r = cli_at(21, c.due());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Renewed a.test (serial "), std::string::npos) << r.out;
    EXPECT_EQ(read_file(crt + ".1"), old_crt);
    EXPECT_EQ(read_file(key + ".1"), old_key);
    EXPECT_NE(read_file(crt), old_crt);
    EXPECT_NE(read_file(key), old_key);
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // openssl: same subject, names and purposes; a new serial; the new key
    // (P-256 like the old one) is the certificate's; it verifies under the CA.
    for (const char* field : {"-subject", "-ext"}) {
        std::vector<std::string> args = {"x509", "-noout", field};
        if (std::string(field) == "-ext")
            args.push_back("subjectAltName,extendedKeyUsage");
        std::vector<std::string> old_args = args, new_args = args;
        old_args.insert(old_args.end(), {"-in", crt + ".1"});
        new_args.insert(new_args.end(), {"-in", crt});
        EXPECT_EQ(openssl_out(new_args), openssl_out(old_args)) << field;
    }
    EXPECT_NE(openssl_out({"x509", "-noout", "-serial", "-in", crt}),
              openssl_out({"x509", "-noout", "-serial", "-in", crt + ".1"}));
    EXPECT_EQ(openssl_out({"pkey", "-in", key, "-pubout"}),
              openssl_out({"x509", "-in", crt, "-noout", "-pubkey"}));
    EXPECT_NE(openssl_out({"pkey", "-in", key, "-text_pub", "-noout"}).find("P-256"),
              std::string::npos);
    const std::int64_t day21 = static_cast<std::int64_t>(time(nullptr)) + 21 * 86400 + 3600;
    EXPECT_EQ(
        openssl_out({"verify", "-attime", std::to_string(day21), "-CAfile", c.ca + "/ca.crt", crt}),
        crt + ": OK\n");
    // Recorded as renewing the old one, with the same profile.
    EXPECT_EQ(
        sql(c.ca, "SELECT renews, profile, certificate_path FROM certificates WHERE serial = '" +
                      serial_of(crt) + "'"),
        serial_of(crt + ".1") + "|both|" + crt + "\n");

    const std::string renewed = read_file(crt);
    r = cli_at(22, c.due());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Nothing to renew.\n");
    EXPECT_EQ(read_file(crt), renewed);
}

// --within DAYS renews what ends within that many days, whatever its
// lifetime.
TEST(CliRenew, WithinRenewsWhatEndsWithinThatManyDays) {
    RenewCa c;
    c.issue("b.test", 30);
    const std::string before = read_file(c.file("b.test.crt"));
    ProcessResult r = run_cli(c.due({"--within", "29"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Nothing to renew.\n");
    EXPECT_EQ(read_file(c.file("b.test.crt")), before);
    r = run_cli(c.due({"--within", "31"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.out, "Renewed b.test"), 1) << r.out;
    EXPECT_EQ(read_file(c.file("b.test.crt.1")), before);
}

// The deploy hook runs through sh -c after each renewal and finds what was
// renewed in its environment; a failing one is told and sets exit status
// 4, and the new files stay.
TEST(CliRenew, TheDeployHookSeesTheRenewalAndItsFailureIsTold) {
    SKIP_WHEN_THE_CLOCK_CANNOT_MOVE();
    RenewCa c;
    c.issue("c.test", 30);
    c.issue("d.test", 30, {"--ecdsa"});
    const std::string env = c.t / "hook.env";
    ProcessResult r =
        cli_at(25, c.due({"--deploy-hook", "env | grep ^CERTIVANE_ | sort >> '" + env + "'"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string lower = serial_of(c.file("c.test.crt"));
    const std::string hook = read_file(env);
    EXPECT_NE(hook.find("CERTIVANE_CERT=" + c.file("c.test.crt") +
                        "\nCERTIVANE_KEY=" + c.file("c.test.key") +
                        "\nCERTIVANE_NAMES=c.test\nCERTIVANE_SERIAL=" + lower + "\n"),
              std::string::npos)
        << hook;
    EXPECT_EQ(count(hook, "CERTIVANE_CERT="), 2) << hook;

    RenewCa f;
    f.issue("e.test", 30);
    const std::string old = read_file(f.file("e.test.crt"));
    r = cli_at(25, f.due({"--deploy-hook", "echo reloading >&2; exit 7"}));
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("reloading"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("certivane-cli: deploy hook: failed with exit status 7; the new files "
                         "stay in place\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(f.file("e.test.crt.1")), old);
    EXPECT_NE(read_file(f.file("e.test.crt")), old);
}

// A renewal that cannot write leaves the old certificate and key exactly as
// they were and records nothing; the next run renews cleanly.
TEST(CliRenew, ARenewalThatCannotWriteChangesAndRecordsNothing) {
    RenewCa c;
    c.issue("g.test", 30);
    const auto before = snapshot(c.leaves);
    const std::string rows = sql(c.ca, "SELECT count(*) FROM certificates");
    // A full disk (every file limited to one block): the database cannot
    // take the row either, so the run stops at the first write, whichever.
    std::vector<std::string> args = c.due({"--within", "31"});
    ProcessResult r = run_cli_with_file_limit(args, c.leaves);
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("Renewed"), std::string::npos) << r.out;
    EXPECT_EQ(snapshot(c.leaves), before);
    EXPECT_EQ(sql(c.ca, "SELECT count(*) FROM certificates"), rows);

    // A read-only folder: root writes anywhere, so the run drops to nobody
    // with the files given to it.
    const bool root = ::geteuid() == 0;
    std::vector<std::string> argv = {CERTIVANE_CLI};
    if (root) {
        ASSERT_TRUE(run_process({"/usr/bin/chown", "-R", "65534:65534", c.t.path()}).ok());
        argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                CERTIVANE_CLI};
    }
    argv.insert(argv.end(), args.begin(), args.end());
    ::chmod(c.leaves.c_str(), 0555);
    r = run_process(argv, c.t.path());
    ::chmod(c.leaves.c_str(), 0755);
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.err.find(c.file("g.test")), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(c.leaves), before);
    EXPECT_EQ(sql(c.ca, "SELECT count(*) FROM certificates"), rows);

    r = run_process(argv, c.t.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.out, "Renewed g.test"), 1);
    EXPECT_EQ(sql(c.ca, "SELECT count(*) FROM certificates WHERE renews = '" +
                            serial_of(c.file("g.test.crt.1")) + "'"),
              "1\n");
}

// Runs started at once renew each certificate once: the store refuses a
// second renewal of the same serial before its files appear.
TEST(CliRenew, ConcurrentRunsRenewEachCertificateOnce) {
    RenewCa c;
    for (const char* name : {"h1.test", "h2.test", "h3.test"})
        c.issue(name, 30);
    const std::string renewals = "SELECT count(*), count(DISTINCT renews) FROM certificates WHERE "
                                 "renews IS NOT NULL";
    const std::string before = sql(c.ca, renewals);
    std::vector<std::unique_ptr<Process>> runs;
    for (int i = 0; i < 4; ++i) {
        std::vector<std::string> argv = {CERTIVANE_CLI};
        const std::vector<std::string> args = c.due({"--within", "31"});
        argv.insert(argv.end(), args.begin(), args.end());
        runs.push_back(std::make_unique<Process>(argv));
    }
    std::string out;
    for (auto& run : runs) {
        const ProcessResult& r = run->finish(kOracleTimeout);
        EXPECT_EQ(r.status, 0) << r.err;
        out += r.out;
    }
    EXPECT_EQ(count(out, "Renewed "), 3) << out;
    const int done = std::stoi(before) + 3;
    EXPECT_EQ(sql(c.ca, renewals), std::to_string(done) + "|" + std::to_string(done) + "\n");
    for (const char* name : {"h1.test", "h2.test", "h3.test"}) {
        const std::string crt = c.file(std::string(name) + ".crt");
        EXPECT_EQ(openssl_out({"pkey", "-in", c.file(std::string(name) + ".key"), "-pubout"}),
                  openssl_out({"x509", "-in", crt, "-noout", "-pubkey"}))
            << name;
    }
    EXPECT_EQ(sql(c.ca, "PRAGMA integrity_check"), "ok\n");
}

// --reuse-key certifies the same key again: the key file is untouched and
// openssl finds the same public key in both certificates.
TEST(CliRenew, ReuseKeyKeepsTheKey) {
    RenewCa c;
    c.issue("k.test", 30, {"--bits", "2048"});
    const std::string crt = c.file("k.test.crt"), key = c.file("k.test.key");
    const std::string old_key = read_file(key);
    const ProcessResult r =
        run_cli({"renew", crt, "--reuse-key", "--ca-dir", c.ca, "--days", "60"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(key), old_key);
    EXPECT_FALSE(fs::exists(key + ".1"));
    EXPECT_EQ(openssl_out({"x509", "-in", crt, "-noout", "-pubkey"}),
              openssl_out({"x509", "-in", crt + ".1", "-noout", "-pubkey"}));
    EXPECT_EQ(openssl_out({"x509", "-in", crt, "-noout", "-pubkey"}),
              openssl_out({"pkey", "-in", key, "-pubout"}));
    EXPECT_NE(openssl_out({"x509", "-in", crt, "-noout", "-serial"}),
              openssl_out({"x509", "-in", crt + ".1", "-noout", "-serial"}));
    // A new key by default: RSA of the same size.
    const ProcessResult again = run_cli({"renew", crt, "--ca-dir", c.ca});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(read_file(key), old_key);
    EXPECT_EQ(read_file(key + ".1"), old_key);
    EXPECT_NE(openssl_out({"pkey", "-in", key, "-text_pub", "-noout"}).find("2048 bit"),
              std::string::npos);
}

// What renew leaves alone: a certificate of another CA, and one made through
// ACME, which its ACME client renews.
TEST(CliRenew, ForeignAndAcmeCertificatesAreLeftAlone) {
    SKIP_WHEN_THE_CLOCK_CANNOT_MOVE();
    RenewCa c, other;
    other.issue("x.test", 30);
    const auto before = snapshot(other.leaves);
    ProcessResult r = run_cli({"renew", other.file("x.test.crt"), "--ca-dir", c.ca});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "certivane-cli: " + other.file("x.test.crt") +
                         ": the certificate was not issued by this CA\n");
    EXPECT_EQ(snapshot(other.leaves), before);

    sql(other.ca, "UPDATE certificates SET made_by = 'acme:account-1'");
    r = cli_at(25, other.due());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Left alone: x.test (serial "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("obtained through ACME, its ACME client renews it"), std::string::npos);
    EXPECT_EQ(snapshot(other.leaves), before);
}

// The timer: the units the package installs pass systemd-analyze verify;
// without a user systemd, --install-timer says so plainly.
TEST(CliRenew, TheTimerUnitsVerifyAndNoUserSystemdIsToldPlainly) {
    TempFolder t;
    std::string service = read_file(CERTIVANE_SOURCE_DIR "/packaging/certivane-renew.service.in");
    const std::string marker = "@CERTIVANE_PACKAGE_CLI@";
    ASSERT_NE(service.find(marker), std::string::npos);
    service.replace(service.find(marker), marker.size(), CERTIVANE_CLI);
    write_file(t / "certivane-renew.service", service);
    const std::string timer = read_file(CERTIVANE_SOURCE_DIR "/packaging/certivane-renew.timer");
    EXPECT_NE(timer.find("RandomizedDelaySec="), std::string::npos);
    write_file(t / "certivane-renew.timer", timer);
    const ProcessResult v =
        run_process({"/usr/bin/systemd-analyze", "verify", "--man=no",
                     t / "certivane-renew.service", t / "certivane-renew.timer"});
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    EXPECT_EQ(v.err, "");

    // A systemctl that finds no user manager, as in a container.
    fs::create_directory(t / "bin");
    write_file(t / "bin/systemctl",
               "#!/bin/sh\necho \"$@\" >> '" + t.path() +
                   "/calls'\necho 'Failed to connect to bus: No medium found' >&2\nexit 1\n");
    fs::permissions(t / "bin/systemctl", fs::perms::owner_all);
    const ProcessResult r = run_process({"/usr/bin/env", "PATH=" + t.path() + "/bin:/usr/bin:/bin",
                                         CERTIVANE_CLI, "renew", "--install-timer"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("this machine has no user systemd"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(t / "calls"), "--user show-environment\n");

    // One that answers: the timer is enabled and started.
    write_file(t / "bin/systemctl", "#!/bin/sh\necho \"$@\" >> '" + t.path() + "/calls'\n");
    fs::remove(t / "calls");
    const ProcessResult ok = run_process({"/usr/bin/env", "PATH=" + t.path() + "/bin:/usr/bin:/bin",
                                          CERTIVANE_CLI, "renew", "--install-timer"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(read_file(t / "calls"), "--user show-environment\n--user daemon-reload\n--user "
                                      "enable --now certivane-renew.timer\n");
}
