// `trust` on a throwaway world: input that cannot be used is refused before
// any store changes, the NSS databases of every Firefox layout are found and
// a broken one is reported while the others are still done, and `status`
// lists what was added.

#include <filesystem>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "trust_support.h"

namespace fs = std::filesystem;

namespace {

// Resolved through tool() on each use, so a missing package is named in the failure.
const std::string kCertutil = "/usr/bin/certutil";

// message is a substring that stderr must contain for that row.
struct BadInputRow {
    const char* label;
    std::vector<std::string> args; // after "trust"; {world} paths filled in below
    std::string message;
};

// certutil -L of one database: whether it holds the nickname with SSL trust.
bool database_trusts(const std::string& folder, const std::string& nickname) {
    const ProcessResult r =
        run_process({tool(kCertutil.c_str(), "libnss3-tools"), "-L", "-d", "sql:" + folder});
    return line_says(r.out, nickname, "C,");
}

// Creates an empty, passwordless SQLite database such as a Firefox profile would hold.
void make_database(const std::string& folder) {
    fs::create_directories(folder);
    const ProcessResult r = run_process({tool(kCertutil.c_str(), "libnss3-tools"), "-N",
                                         "--empty-password", "-d", "sql:" + folder});
    ASSERT_TRUE(r.ok()) << r.err;
}

// Only the system store is queried, which keeps this cheap. The name is read from the report's
// "ca" object.
std::string ca_name(const TrustWorld& world) {
    const ProcessResult r =
        world.cli({"trust", "status", "--cert", world.ca_cert(), "--store", "system", "--json"});
    return nlohmann::json::parse(r.out)["ca"]["name"].get<std::string>();
}

} // namespace

// Each row must exit 2 with exactly one line on stderr containing its message and nothing on
// stdout. After all rows, the anchors folder is still empty and no ~/.pki exists, so no refusal
// changed a store.
TEST(CliTrust, UnusableInputIsRefusedAndChangesNothing) {
    const TrustWorld world;
    const std::string key = world.leaf_key();
    const std::vector<BadInputRow> rows = {
        {"leaf, not a CA", {"install", "--cert", world.leaf_cert()}, "not a CA certificate"},
        {"key file", {"install", "--cert", key}, "private key, not a certificate"},
        {"missing CA folder",
         {"install", "--ca-dir", world.path("no-such-ca")},
         "the CA folder does not exist"},
        {"CA folder without ca.crt", {"install", "--ca-dir", world.home()}, "holds no ca.crt"},
        {"no CA at all", {"install"}, "ca init"},
        {"unknown store",
         {"install", "--cert", world.ca_cert(), "--store", "nss,keychain"},
         "--store: unknown store \"keychain\""},
        {"both sources",
         {"install", "--cert", world.ca_cert(), "--ca-dir", world.ca_dir()},
         "excludes"},
        {"unknown action", {"add", "--cert", world.ca_cert()}, "ACTION"},
    };
    for (const BadInputRow& row : rows) {
        std::vector<std::string> args = {"trust"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const ProcessResult r = world.cli(args);
        EXPECT_EQ(r.status, 2) << row.label << ": " << r.out << r.err;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << row.label << ": " << r.err;
        // Counting newlines checks that the refusal is a single line and not a usage dump.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << row.label << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << row.label << ": " << r.out;
    }
    EXPECT_TRUE(fs::is_empty(world.anchors()));
    EXPECT_FALSE(fs::exists(world.home() + "/.pki"));
}

TEST(CliTrust, EveryFirefoxProfileIsFoundAndABrokenOneDoesNotStopTheOthers) {
    const TrustWorld world;
    const std::string h = world.home();
    const std::string firefox = h + "/.mozilla/firefox";
    const std::string snap = h + "/snap/firefox/common/.mozilla/firefox";
    const std::string flatpak = h + "/.var/app/org.mozilla.firefox/.mozilla/firefox";
    const std::string elsewhere = world.path("elsewhere/work.profile");
    make_database(firefox + "/rel.default");
    make_database(elsewhere);
    make_database(firefox + "/unlisted.profile");
    make_database(snap + "/snap.default");
    make_database(flatpak + "/flat.default-release");
    fs::create_directories(firefox + "/empty.profile");
    fs::create_directories(firefox + "/broken.profile");
    // Not a database: certutil cannot open it, even as root.
    write_file(firefox + "/broken.profile/cert9.db", "this is not an SQLite database\n");
    write_file(firefox + "/profiles.ini",
               "[General]\nStartWithLastProfile=1\n\n"
               "[Profile0]\nName=default\nIsRelative=1\nPath=rel.default\nDefault=1\n\n"
               "[Profile1]\nName=work\nIsRelative=0\nPath=" +
                   elsewhere +
                   "\n\n"
                   "[Profile2]\nName=empty\nIsRelative=1\nPath=empty.profile\n\n"
                   "[Profile3]\nName=broken\nIsRelative=1\nPath=broken.profile\n");
    write_file(snap + "/profiles.ini", "[Profile0]\r\nName=snap\r\nIsRelative=1\r\n"
                                       "Path=snap.default\r\n");
    write_file(flatpak + "/profiles.ini",
               "[Install4F96D1932A9F858E]\nDefault=flat.default-release\n"
               "Locked=1\n");

    // No Chromium: its database goes to the new place.
    const ProcessResult r =
        world.cli({"trust", "install", "--store", "nss", "--cert", world.ca_cert()}, {},
                  {"CERTIVANE_CHROMIUM=none"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_FALSE(fs::exists(h + "/.pki/nssdb"));
    const std::string name = ca_name(world);
    // Every real database must be reported installed and must actually trust the CA, checked
    // through certutil.
    for (const std::string& db : {h + "/.local/share/pki/nssdb", firefox + "/rel.default",
                                  elsewhere, firefox + "/unlisted.profile", snap + "/snap.default",
                                  flatpak + "/flat.default-release"}) {
        EXPECT_TRUE(line_says(r.out, db + ":", ": installed")) << db << "\n" << r.out;
        EXPECT_TRUE(database_trusts(db, name)) << db;
    }
    // The empty profile is skipped, and no cert9.db is created in it.
    EXPECT_TRUE(line_says(r.out, "/empty.profile:", "skipped")) << r.out;
    EXPECT_TRUE(line_says(r.out, "/empty.profile:", "no cert9.db")) << r.out;
    EXPECT_FALSE(fs::exists(firefox + "/empty.profile/cert9.db"));
    EXPECT_TRUE(line_says(r.out, "/broken.profile:", "failed")) << r.out;

    // Removal: from every database, the broken one still said.
    const ProcessResult gone =
        world.cli({"trust", "uninstall", "--store", "nss", "--cert", world.ca_cert()});
    // Still exit 1, since the broken profile fails again; the listed databases must lose the CA.
    EXPECT_EQ(gone.status, 1) << gone.out << gone.err;
    for (const std::string& db : {h + "/.local/share/pki/nssdb", firefox + "/rel.default",
                                  elsewhere, snap + "/snap.default"}) {
        EXPECT_TRUE(line_says(gone.out, db + ":", ": removed")) << db << "\n" << gone.out;
        EXPECT_FALSE(database_trusts(db, name)) << db;
    }
    EXPECT_TRUE(line_says(gone.out, "/broken.profile:", "failed")) << gone.out;
}

TEST(CliTrust, StatusListsTheLocalRootsOfEachStore) {
    const TrustWorld world;
    const ProcessResult before = world.cli(
        {"trust", "status", "--cert", world.ca_cert(), "--store", "system,nss", "--json"});
    // Status exits 1 while the CA is not yet held by the stores asked for.
    EXPECT_EQ(before.status, 1) << before.out << before.err; // not held yet
    // Every store found: the system tree, Chromium's database, Java's copy.
    const ProcessResult install = world.cli({"trust", "install", "--ca-dir", world.ca_dir()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    const ProcessResult after =
        world.cli({"trust", "status", "--ca-dir", world.ca_dir(), "--json"});
    EXPECT_EQ(after.status, 0) << after.out << after.err;
    const nlohmann::json report = nlohmann::json::parse(after.out);
    const std::string fingerprint = report["ca"]["fingerprint"];
    const ProcessResult oracle =
        run_openssl({"x509", "-in", world.ca_cert(), "-noout", "-fingerprint", "-sha256"});
    // openssl prints "<digest> Fingerprint=AB:CD:...\n". Taking the text after '=', removing the
    // colons and trimming the newline gives e.g. "ABCD", the form the report uses.
    std::string expected = oracle.out.substr(oracle.out.find('=') + 1);
    expected.erase(std::remove(expected.begin(), expected.end(), ':'), expected.end());
    expected.erase(expected.find_last_not_of("\n") + 1);
    EXPECT_EQ(fingerprint, expected);
    // The name ends with the first 8 hex digits of the fingerprint; the anchor file uses the same
    // name with spaces turned into underscores.
    EXPECT_EQ(report["ca"]["name"], "Certivane Certivane Test Root " + expected.substr(0, 8));
    int ours = 0;
    for (const nlohmann::json& store : report["stores"]) {
        for (const nlohmann::json& root : store["roots"]) {
            if (root["ours"] == true) {
                ++ours;
                EXPECT_EQ(root["fingerprint"], fingerprint);
                EXPECT_EQ(root["subject"], "Certivane Test Root");
                EXPECT_EQ(root["certivane"], true);
            }
        }
        EXPECT_EQ(store["holds"], true) << store.dump();
    }
    // One root of ours per store: the anchors file, Chromium's database and Java's copy.
    EXPECT_EQ(ours, 3) << after.out; // the anchors file, Chromium's database, Java's copy
    EXPECT_TRUE(fs::exists(world.anchors() + "/Certivane_Certivane_Test_Root_" +
                           expected.substr(0, 8) + ".crt"));
}

// Not root and the store's folder not ours: the command line says what it
// runs through sudo, runs exactly that, and believes only the bundle.
TEST(CliTrust, WithoutRootTheSystemStoreGoesThroughSudo) {
    // Switching to uid 65534 through setpriv requires root.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the command as another user";
    const TrustWorld world;
    fs::create_directories(world.path("bin"));
    // The fake sudo writes its arguments one per line and installs nothing, so the bundle never
    // gains the CA and the run must fail.
    write_file(world.path("bin/sudo"),
               "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + world.path("sudo-args") + "'\n");
    // A copy that the other user may run wherever the build is.
    const std::string cli = world.path("bin/certivane-cli");
    // The build tree may be unreadable for uid 65534, so a copy inside the world is run instead.
    // open_to_all comes after the copy so that the copy is covered too.
    fs::copy_file(CERTIVANE_CLI, cli);
    world.open_to_all();
    // Only after opening everything is the anchors folder made root's alone again, which is what
    // forces the CLI to use sudo.
    fs::permissions(world.anchors(), fs::perms::owner_all); // root's alone
    // The PATH given here puts the fake sudo first. setpriv drops to uid and gid 65534 with no
    // extra groups.
    const ProcessResult r =
        world.cli({"trust", "install", "--store", "system", "--cert", world.ca_cert()},
                  {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
                  {"PATH=" + world.path("bin") + ":/usr/bin:/bin"}, cli);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // The fake sudo must have received the CLI copy's path followed by the original trust
    // arguments, unchanged.
    const std::string expected_args =
        cli + "\ntrust\ninstall\n--store\nsystem\n--cert\n" + world.ca_cert() + "\n";
    EXPECT_EQ(read_file(world.path("sudo-args")), expected_args);
    EXPECT_NE(r.err.find("certivane-cli: running: sudo " + cli +
                         " trust install --store system --cert " + world.ca_cert()),
              std::string::npos)
        << r.err;
    // sudo said yes, but the bundle does not hold the CA: a failure.
    EXPECT_TRUE(line_says(r.out, "system ", "failed")) << r.out;
    EXPECT_TRUE(fs::is_empty(world.anchors()));
}

// PATH holds only an empty folder, so certutil cannot be found; the nss line must name the
// package, and no database may be created.
TEST(CliTrust, WithoutCertutilTheMessageNamesThePackage) {
    const TrustWorld world;
    fs::create_directories(world.path("empty-bin"));
    const ProcessResult r =
        world.cli({"trust", "install", "--store", "nss", "--cert", world.ca_cert()}, {},
                  {"PATH=" + world.path("empty-bin")});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(line_says(r.out, "nss ", "install the package libnss3-tools")) << r.out;
    EXPECT_FALSE(fs::exists(world.home() + "/.pki"));
}
