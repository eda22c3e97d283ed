// Real clients judge each store: curl with the system store's rebuilt
// bundle, a Java client with the changed copy of cacerts, and headless
// Chromium with the NSS database of its HOME, each against openssl s_server
// serving a leaf issued by the CA. Each must fail before the install (or
// after the removal) and succeed while the CA is installed.

#include <filesystem>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "trust_support.h"

namespace fs = std::filesystem;

namespace {

ProcessResult curl(const TrustWorld& world, const SiteServer& server) {
    return run_process({tool("/usr/bin/curl", "curl"), "--silent", "--show-error", "--max-time",
                        "20", "--cacert", world.bundle(), "--resolve",
                        std::string(kSiteName) + ":" + std::to_string(server.port()) + ":127.0.0.1",
                        server.url()},
                       {}, std::chrono::seconds(30));
}

// Java source written into the world and compiled by javac before any fetch. It prints the page
// body to stdout. An uncaught exception, such as a failed certificate path check, ends it with a
// non-zero status and a stack trace on stderr.
const char* const kJavaClient = R"(import java.io.InputStream;
import java.net.URL;
import javax.net.ssl.HttpsURLConnection;

public class FetchPage {
    public static void main(String[] args) throws Exception {
        HttpsURLConnection connection = (HttpsURLConnection) new URL(args[0]).openConnection();
        connection.setConnectTimeout(20000);
        connection.setReadTimeout(20000);
        try (InputStream in = connection.getInputStream()) {
            System.out.print(new String(in.readAllBytes(), "UTF-8"));
        }
    }
}
)";

// The trustStore properties make the JVM trust only the world's copy of cacerts; "changeit" is the
// JDK keystore's default password. jdk.net.hosts.file resolves site.test through the hosts file
// the test wrote. The class path expects FetchPage.class to be compiled already.
ProcessResult java_fetch(const TrustWorld& world, const SiteServer& server) {
    return run_process({tool("/usr/bin/java", "default-jdk-headless"),
                        "-Djavax.net.ssl.trustStore=" + world.cacerts(),
                        "-Djavax.net.ssl.trustStorePassword=changeit",
                        "-Djdk.net.hosts.file=" + world.path("hosts"), "-cp", world.path("java"),
                        "FetchPage", server.url()},
                       {}, std::chrono::seconds(60));
}

// One headless run in a fresh profile; the page's text is in the DOM only
// when the certificate was trusted (no interstitial).
ProcessResult chromium(const TrustWorld& world, const SiteServer& server, const std::string& run) {
    // env sets HOME so that Chromium reads the NSS database the CLI wrote under the world's home.
    // Each run label gets its own user-data-dir, so no run reuses another's profile. --dump-dom
    // prints the DOM to stdout for page_arrived. The --no-sandbox insert at index 3 lands right
    // after the chromium path, so the flag is passed to Chromium and not to env.
    std::vector<std::string> argv = {"/usr/bin/env",
                                     "HOME=" + world.home(),
                                     tool("/usr/bin/chromium", "chromium"),
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + world.path("chromium-" + run),
                                     std::string("--host-resolver-rules=MAP ") + kSiteName +
                                         " 127.0.0.1",
                                     "--dump-dom",
                                     server.url()};
    // Its sandbox cannot start as root.
    if (geteuid() == 0)
        argv.insert(argv.begin() + 3, "--no-sandbox");
    return run_process(argv, {}, std::chrono::seconds(120));
}

// The s_server page text appears only when the TLS handshake was accepted; an error page never
// contains it.
bool page_arrived(const ProcessResult& r) {
    return r.out.find(kServerPageText) != std::string::npos;
}

} // namespace

// Order matters here: install, then check that curl succeeds and that the anchor file is right,
// then reinstall, uninstall, and check that curl fails. Each step relies on the state the previous
// one left.
TEST(CliTrustSystem, CurlTrustsTheRebuiltBundleAndNotAfterRemoval) {
    const TrustWorld world;
    const SiteServer server(world);
    ASSERT_TRUE(server.running());
    const ProcessResult install =
        world.cli({"trust", "install", "--store", "system", "--cert", world.ca_cert()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    // line_says fails if any line naming "system " lacks ": installed", so an extra failure line
    // for the store would also fail this check.
    EXPECT_TRUE(line_says(install.out, "system ", ": installed")) << install.out;
    const ProcessResult trusted = curl(world, server);
    EXPECT_EQ(trusted.status, 0) << trusted.err;
    EXPECT_NE(trusted.out.find(kServerPageText), std::string::npos) << trusted.out;
    // The file is PEM, 0644, in the anchors folder; the bundle holds it.
    const std::vector<std::string> anchors = [&] {
        std::vector<std::string> names;
        // The anchors folder is the CLI's system anchors override, and a single install must leave
        // exactly one file in it.
        for (const fs::directory_entry& e : fs::directory_iterator(world.anchors()))
            names.push_back(e.path().string());
        return names;
    }();
    ASSERT_EQ(anchors.size(), 1u);
    // Masking with perms::all drops the set-id and sticky bits. The expected set is rw-r--r--,
    // that is 0644.
    EXPECT_EQ(fs::status(anchors[0]).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    const std::string pem = read_file(anchors[0]);
    // The bundle is rebuilt from the anchors, so it must contain the anchor file's PEM text
    // verbatim.
    EXPECT_NE(read_file(world.bundle()).find(pem), std::string::npos);
    // Installing again changes nothing and says so.
    const ProcessResult again =
        world.cli({"trust", "install", "--store", "system", "--cert", world.ca_cert()});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_TRUE(line_says(again.out, "system ", "already installed")) << again.out;

    const ProcessResult uninstall =
        world.cli({"trust", "uninstall", "--store", "system", "--cert", world.ca_cert()});
    ASSERT_EQ(uninstall.status, 0) << uninstall.out << uninstall.err;
    EXPECT_TRUE(fs::is_empty(world.anchors()));
    // update-ca-certificates keeps the links of a removed local certificate;
    // none of ours is left pointing at nothing, and the others stay.
    std::size_t links = 0;
    // This folder is the wrapper's --etccertsdir. fs::exists follows a symlink, so a link left
    // pointing at the removed anchor reports false.
    for (const fs::directory_entry& e : fs::directory_iterator(world.path("etc"))) {
        if (!e.is_symlink())
            continue;
        ++links;
        EXPECT_TRUE(fs::exists(e.path())) << e.path() << " points at nothing";
    }
    // At least one link, for the distribution root, must survive; this shows that removal did not
    // empty the tree.
    EXPECT_GT(links, 0u);
    EXPECT_EQ(read_file(world.bundle()).find(pem), std::string::npos);
    // With the CA gone from the bundle, curl must fail to verify the leaf.
    EXPECT_NE(curl(world, server).status, 0);
}

// The update wrapper is replaced by a script that writes to stderr and exits 3. The install must
// exit 1, and the system line must carry both "failed" and the script's own message. No server is
// needed because no client runs.
TEST(CliTrustSystem, AFailingUpdateIsReportedAsAFailure) {
    const TrustWorld world;
    write_file(world.update_program(),
               "#!/bin/sh\necho 'E: cannot rebuild the bundle' >&2\nexit 3\n");
    const ProcessResult r =
        world.cli({"trust", "install", "--store", "system", "--cert", world.ca_cert()});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(line_says(r.out, "system ", "failed")) << r.out;
    EXPECT_TRUE(line_says(r.out, "system ", "E: cannot rebuild the bundle")) << r.out;
}

TEST(CliTrustJava, JavaClientTrustsTheKeystoreCopyAndNotAfterRemoval) {
    const TrustWorld world;
    // The world's constructor ignores copy errors, so a missing machine keystore surfaces here
    // with the package to install.
    ASSERT_TRUE(fs::exists(world.cacerts())) << "no /etc/ssl/certs/java/cacerts: install "
                                                "ca-certificates-java";
    fs::create_directories(world.path("java"));
    write_file(world.path("java/FetchPage.java"), kJavaClient);
    // Feeds the hosts file that java_fetch passes to the JVM, mapping site.test to loopback.
    write_file(world.path("hosts"), std::string("127.0.0.1 ") + kSiteName + "\n");
    const ProcessResult javac = run_process({tool("/usr/bin/javac", "default-jdk-headless"), "-d",
                                             world.path("java"), world.path("java/FetchPage.java")},
                                            {}, std::chrono::seconds(120));
    ASSERT_TRUE(javac.ok()) << javac.err;
    const SiteServer server(world);
    ASSERT_TRUE(server.running());

    // Before the install, the copied keystore lacks the CA, so the fetch must fail.
    const ProcessResult before = java_fetch(world, server);
    EXPECT_NE(before.status, 0) << before.out;
    const ProcessResult install =
        world.cli({"trust", "install", "--store", "java", "--cert", world.ca_cert()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    const ProcessResult trusted = java_fetch(world, server);
    EXPECT_EQ(trusted.status, 0) << trusted.err;
    EXPECT_NE(trusted.out.find(kServerPageText), std::string::npos) << trusted.out;

    const ProcessResult uninstall =
        world.cli({"trust", "uninstall", "--store", "java", "--cert", world.ca_cert()});
    ASSERT_EQ(uninstall.status, 0) << uninstall.out << uninstall.err;
    const ProcessResult after = java_fetch(world, server);
    EXPECT_NE(after.status, 0) << after.out;
    // Checks the cause of the failure as well: the path check must be what failed, not some other
    // error.
    EXPECT_NE(after.err.find("PKIX"), std::string::npos) << after.err;
}

// With the keystore deleted, one run covers two stores. Java reports the missing keystore and nss
// still installs, so one store's failure neither stops the other nor passes as success: the exit
// is 1.
TEST(CliTrustJava, AMissingKeystoreIsJavasFailureAlone) {
    const TrustWorld world;
    fs::remove(world.cacerts());
    const ProcessResult r =
        world.cli({"trust", "install", "--store", "nss,java", "--cert", world.ca_cert()});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(line_says(r.out, "java ", "keystore (cacerts) is missing")) << r.out;
    EXPECT_TRUE(line_says(r.out, "nss ", ": installed")) << r.out;
}

TEST(CliTrustBrowser, ChromiumLoadsThePageOnlyWhileTheCaIsInstalled) {
    const TrustWorld world;
    const SiteServer server(world);
    ASSERT_TRUE(server.running());

    // Run before the install to prove the page is blocked without the CA, so the later success is
    // due to the install.
    const ProcessResult before = chromium(world, server, "before");
    EXPECT_FALSE(before.timed_out);
    EXPECT_FALSE(page_arrived(before)) << before.out;

    const ProcessResult install =
        world.cli({"trust", "install", "--store", "nss", "--ca-dir", world.ca_dir()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    // Neither of Chromium's places exists: the one the installed Chromium
    // (146 or later) reads.
    EXPECT_TRUE(line_says(install.out, world.home() + "/.local/share/pki/nssdb:", ": installed"))
        << install.out;
    // The legacy place must not be created, since a new database there could change which one
    // Chromium reads.
    EXPECT_FALSE(fs::exists(world.home() + "/.pki/nssdb"));
    const ProcessResult trusted = chromium(world, server, "installed");
    EXPECT_FALSE(trusted.timed_out);
    EXPECT_TRUE(page_arrived(trusted)) << trusted.out << trusted.err;

    const ProcessResult uninstall =
        world.cli({"trust", "uninstall", "--store", "nss", "--ca-dir", world.ca_dir()});
    ASSERT_EQ(uninstall.status, 0) << uninstall.out << uninstall.err;
    const ProcessResult after = chromium(world, server, "removed");
    EXPECT_FALSE(after.timed_out);
    EXPECT_FALSE(page_arrived(after)) << after.out;
}

namespace {

// Appends "-d sql:db" after the caller's arguments; the sql: prefix selects NSS's SQLite format
// (cert9.db).
ProcessResult certutil(const std::vector<std::string>& args, const std::string& db) {
    std::vector<std::string> argv = {tool("/usr/bin/certutil", "libnss3-tools")};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"-d", "sql:" + db});
    return run_process(argv, {}, std::chrono::seconds(60));
}

// A database of the user's own, with a root the user trusts for TLS.
void users_database(const TrustWorld& world, const std::string& db) {
    // Creates a database with no password, then adds the other root as "User Root" with trust
    // "C,,", meaning trusted as a CA for TLS only.
    fs::create_directories(db);
    ASSERT_TRUE(certutil({"-N", "--empty-password"}, db).ok());
    ASSERT_TRUE(
        certutil({"-A", "-t", "C,,", "-n", "User Root", "-i", world.path("share/other-root.crt")},
                 db)
            .ok());
}

} // namespace

// Where Chromium already keeps its database, the CA goes there and nothing
// makes Chromium switch to another one: the user's root stays trusted in
// the database Chromium reads, and Chromium loads the page.
TEST(CliTrustBrowser, ChromiumsOwnDatabaseIsUsedInEachLayout) {
    // legacy stands for ~/.pki/nssdb and modern for ~/.local/share/pki/nssdb; each layout says
    // which of them exist before the install.
    struct Layout {
        const char* name;
        bool legacy, modern;
    };
    for (const Layout layout :
         {Layout{"~/.pki/nssdb", true, false}, Layout{"~/.local/share/pki/nssdb", false, true},
          Layout{"both", true, true}}) {
        SCOPED_TRACE(layout.name);
        // A new world for each layout, so databases from an earlier layout cannot leak into this
        // one.
        const TrustWorld world;
        const SiteServer server(world);
        ASSERT_TRUE(server.running());
        const std::string legacy = world.home() + "/.pki/nssdb";
        const std::string modern = world.home() + "/.local/share/pki/nssdb";
        if (layout.legacy)
            users_database(world, legacy);
        if (layout.modern)
            users_database(world, modern);
        // This is the database the test expects Chromium to read: the legacy one whenever it
        // exists, including when both exist.
        const std::string read = layout.legacy ? legacy : modern;

        const ProcessResult install =
            world.cli({"trust", "install", "--store", "nss", "--ca-dir", world.ca_dir()});
        ASSERT_EQ(install.status, 0) << install.out << install.err;
        EXPECT_TRUE(line_says(install.out, read + ":", ": installed")) << install.out;
        // The legacy folder must exist after the install exactly when it existed before, so the
        // install never creates a database Chromium would switch to.
        EXPECT_EQ(fs::exists(legacy), layout.legacy) << "a database Chromium would switch to";
        // Verifies the user's own root in the database that was read, for certutil usage L, so the
        // install did not drop or replace it.
        EXPECT_TRUE(certutil({"-V", "-u", "L", "-n", "User Root"}, read).ok());
        const ProcessResult trusted = chromium(world, server, "installed");
        EXPECT_TRUE(page_arrived(trusted)) << trusted.out << trusted.err;
        if (layout.legacy && layout.modern) {
            // With both databases present, only the one Chromium reads is changed; the other is
            // reported as skipped, and status says which is read.
            EXPECT_TRUE(line_says(install.out, modern + ":", ": skipped")) << install.out;
            const ProcessResult status = world.cli({"trust", "status", "--store", "nss"});
            EXPECT_TRUE(line_says(status.out, legacy + ":", "read by Chromium")) << status.out;
            EXPECT_TRUE(line_says(status.out, modern + ":", "not read by Chromium while"))
                << status.out;
        }
    }
}

// Plants a different certificate under the alias the CA would use, then checks that the install
// replaces it.
TEST(CliTrustJava, AStaleEntryUnderTheCasNameIsReplaced) {
    const TrustWorld world;
    const nlohmann::json before = nlohmann::json::parse(
        world.cli({"trust", "status", "--store", "java", "--cert", world.ca_cert(), "--json"}).out);
    // Takes the alias from status so the test follows whatever name the CLI derives for the CA.
    const std::string name = before["ca"]["name"];
    // Another certificate already under the name the CA is installed as.
    const ProcessResult stale =
        run_process({tool("/usr/bin/keytool", "default-jdk-headless"), "-importcert", "-noprompt",
                     "-alias", name, "-file", world.path("share/other-root.crt"), "-keystore",
                     world.cacerts(), "-storepass", "changeit"},
                    {}, std::chrono::seconds(120));
    ASSERT_TRUE(stale.ok()) << stale.err;
    const ProcessResult install =
        world.cli({"trust", "install", "--store", "java", "--cert", world.ca_cert(), "--json"});
    EXPECT_EQ(install.status, 0) << install.out << install.err;
    const nlohmann::json after = nlohmann::json::parse(
        world.cli({"trust", "status", "--store", "java", "--cert", world.ca_cert(), "--json"}).out);
    // The stale entry is gone and the CA is there once.
    int ours = 0;
    // stores[0] is the Java store, the only one asked for. Exactly one root may be marked ours,
    // and none may carry the stale subject.
    for (const nlohmann::json& root : after["stores"][0]["roots"]) {
        ours += root["ours"] == true ? 1 : 0;
        EXPECT_NE(root["subject"], "Other Root") << root.dump();
    }
    EXPECT_EQ(ours, 1) << after.dump(2);
}
