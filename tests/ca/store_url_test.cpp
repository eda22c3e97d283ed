// Choosing the database: URLs, the order of --db, CERTIVANE_DB and ca.conf,
// and the servers that cannot be used.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "ca/pg_cluster.h"
#include "ca/result_codes.h"
#include "ca/store.h"
#include "ca/store_kit.h"
#include "ca/store_url.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(StoreUrl, PostgresUrlsAreReadForTheirServer) {
    struct Case {
        const char* url;
        std::int32_t code;
        const char* where;
    };
    const Case cases[] = {
        {"postgresql://ca@db.example:6432/certs", 0, "db.example:6432"},
        {"postgres://ca@db.example/certs", 0, "db.example:5432"},
        {"postgresql:///certs", 0, "localhost:5432"},
        {"postgresql://ca@[2001:db8::5]:7000/certs?sslmode=require", 0, "[2001:db8::5]:7000"},
        {"postgresql://ca:secret@db.example/certs", kStorePasswordInUrl, ""},
        {"postgresql://ca@db.example:port/certs", kStoreBadUrl, ""},
        {"postgresql://ca@a.example,b.example/certs", kStoreBadUrl, ""},
        {"postgresql://ca@[2001:db8::5/certs", kStoreBadUrl, ""},
        {"mysql://ca@db.example/certs", kStoreBadUrl, ""},
        {"sqlite:ca.db", kStoreBadUrl, ""},
    };
    for (const Case& c : cases) {
        postgres_target target;
        const store_status status = read_postgres_url(c.url, target);
        EXPECT_EQ(status.code, c.code) << c.url;
        if (c.code == 0) {
            EXPECT_EQ(target.where(), c.where) << c.url;
        }
    }
    // open_store refuses the same URLs before reaching anything.
    TempFolder folder;
    EXPECT_EQ(open_store(folder.path(), "mysql://ca@db.example/certs").status.code, kStoreBadUrl);
    EXPECT_EQ(open_store(folder.path(), "postgresql://ca:secret@127.0.0.1/certs").status.code,
              kStorePasswordInUrl);
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(StoreUrl, ExplicitThenEnvironmentThenConf) {
    TempFolder folder;
    unsetenv(kStoreUrlVariable);
    EXPECT_EQ(store_url_for(folder.path(), ""), "");
    std::ofstream(folder / kCaConfName) << "# settings\ncrl-url = http://crl.example/\n";
    ASSERT_EQ(write_store_url(folder.path(), "postgresql://ca@conf.example/db").code, 0);
    ASSERT_EQ(write_store_url(folder.path(), "postgresql://ca@conf2.example/db").code, 0);
    EXPECT_EQ(file_bytes(folder / kCaConfName),
              "# settings\ncrl-url = http://crl.example/\ndb = postgresql://ca@conf2.example/db\n");
    EXPECT_EQ(store_url_for(folder.path(), ""), "postgresql://ca@conf2.example/db");
    setenv(kStoreUrlVariable, "postgresql://ca@env.example/db", 1);
    EXPECT_EQ(store_url_for(folder.path(), ""), "postgresql://ca@env.example/db");
    EXPECT_EQ(store_url_for(folder.path(), "postgresql://ca@flag.example/db"),
              "postgresql://ca@flag.example/db");
    unsetenv(kStoreUrlVariable);
    ASSERT_EQ(write_store_url(folder.path(), "").code, 0);
    EXPECT_EQ(store_url_for(folder.path(), ""), "");
    EXPECT_EQ(file_bytes(folder / kCaConfName), "# settings\ncrl-url = http://crl.example/\n");
}

TEST(StoreUrl, SerialsAreKeptOneWay) {
    EXPECT_EQ(store_serial("0A:1b:FF"), "a1bff");
    EXPECT_EQ(store_serial("00"), "0");
    EXPECT_EQ(store_serial("0x10"), "");
    EXPECT_EQ(store_serial("12 34"), "");
    EXPECT_EQ(store_serial(""), "");
}

// Nothing listens: one line naming host and port, and nothing written.
TEST(StoreServer, UnreachableServerIsNamed) {
    TempFolder folder;
    const std::string where = "127.0.0.1:" + std::to_string(free_port());
    const opened_store opened =
        open_store(folder.path(), "postgresql://postgres@" + where + "/certs");
    EXPECT_FALSE(opened.store);
    EXPECT_EQ(opened.status.code, kStoreUnreachable);
    EXPECT_EQ(store_message(opened.status), where + ": cannot reach the PostgreSQL server");
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(StoreServer, RefusedLoginIsNamed) {
    pg_cluster& cluster = pg_cluster::shared();
    ASSERT_TRUE(cluster.running()) << "the throwaway PostgreSQL cluster did not start";
    TempFolder folder;
    const std::string where = "127.0.0.1:" + std::to_string(cluster.port());
    for (const std::string& url :
         std::vector<std::string>{"postgresql://nobody_here@" + where + "/postgres",
                                  "postgresql://postgres@" + where + "/no_such_database"}) {
        const opened_store opened = open_store(folder.path(), url);
        EXPECT_EQ(opened.status.code, kStoreLoginRefused) << url;
        EXPECT_EQ(store_message(opened.status),
                  where + ": the PostgreSQL server refused the login");
    }
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

} // namespace
