// What only the SQLite file has: its mode, damaged and foreign files, a
// folder the user cannot write, many processes writing at once, and the
// query plan of the expiring query.

#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ca/result_codes.h"
#include "ca/store.h"
#include "ca/store_kit.h"
#include "ca/store_sql.h"

namespace fs = std::filesystem;

namespace {

unsigned mode_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xffff;
}

// A store of some pages, closed (its log folded back into the file).
void fill(const TempFolder& folder, int rows) {
    opened_store opened = open_store(folder.path(), {});
    ASSERT_TRUE(opened.status.ok()) << store_message(opened.status);
    for (int n = 1; n <= rows; ++n) {
        stored_certificate row = sample_row(n);
        row.der.resize(1500, 0x5a);
        ASSERT_EQ(opened.store->insert_certificate(row).code, 0);
    }
}

TEST(StoreFile, OwnerOnlyWhateverTheUmask) {
    TempFolder folder;
    const mode_t old = umask(0);
    opened_store opened = open_store(folder.path(), {});
    umask(old);
    ASSERT_TRUE(opened.status.ok()) << store_message(opened.status);
    ASSERT_EQ(opened.store->insert_certificate(sample_row(1)).code, 0);
    EXPECT_EQ(mode_of(folder / kStoreFileName), 0600u);
    for (const char* beside : {"-wal", "-shm"})
        if (fs::exists(folder / (std::string(kStoreFileName) + beside))) {
            EXPECT_EQ(mode_of(folder / (std::string(kStoreFileName) + beside)), 0600u) << beside;
        }
    std::vector<std::string> mode;
    EXPECT_EQ(sqlite_exec(folder / kStoreFileName, "PRAGMA journal_mode", &mode), "");
    EXPECT_EQ(mode, std::vector<std::string>{"wal"});
}

// Each damage gets one error naming the file, and the file stays as it was.
TEST(StoreFile, DamagedFilesAreRefusedUntouched) {
    struct Case {
        const char* what;
        void (*damage)(const std::string& path, std::uintmax_t size);
    };
    const Case cases[] = {
        {"text",
         [](const std::string& p, std::uintmax_t) { std::ofstream(p) << "db = nothing\n"; }},
        {"shorter than a header",
         [](const std::string& p, std::uintmax_t) { fs::resize_file(p, 40); }},
        {"cut inside a page",
         [](const std::string& p, std::uintmax_t s) { fs::resize_file(p, s / 2 + 100); }},
        // The schema's pages survive, some rows' do not: only the header's
        // page count tells.
        {"last pages cut off",
         [](const std::string& p, std::uintmax_t s) { fs::resize_file(p, s - 3 * 4096); }},
        {"header bytes scrambled",
         [](const std::string& p, std::uintmax_t) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(16);
             f.write("\x03\x00", 2); // a page size no database has
         }},
        {"pages scrambled",
         [](const std::string& p, std::uintmax_t) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(100);
             f << std::string(4000, '\x7f');
         }},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        fill(folder, 40);
        const std::string path = folder / kStoreFileName;
        ASSERT_FALSE(fs::exists(path + "-wal")) << c.what;
        const std::uintmax_t size = fs::file_size(path);
        ASSERT_GT(size, 8u * 4096) << c.what;
        c.damage(path, size);
        const std::string before = file_bytes(path);
        const opened_store opened = open_store(folder.path(), {});
        EXPECT_FALSE(opened.store) << c.what;
        EXPECT_EQ(opened.status.code, kStoreDamaged)
            << c.what << ": " << store_message(opened.status);
        EXPECT_EQ(store_message(opened.status), path + ": the file is damaged or not a database")
            << c.what;
        EXPECT_EQ(file_bytes(path), before) << c.what;
    }
}

TEST(StoreFile, MissingFolderOrNoFileIsNamed) {
    TempFolder folder;
    const opened_store opened = open_store(folder / "absent", {});
    EXPECT_EQ(opened.status.code, kStoreNoFolder);
    EXPECT_EQ(opened.status.subject, folder / "absent");
    ASSERT_TRUE(fs::create_directory(folder / kStoreFileName));
    const opened_store folder_named_db = open_store(folder.path(), {});
    EXPECT_EQ(folder_named_db.status.code, kStoreDamaged);
    EXPECT_EQ(folder_named_db.status.subject, folder / kStoreFileName);
}

// As root the check runs in a child that is nobody, since root writes
// anywhere. Both a folder without a store and one with a store.
TEST(StoreFile, ReadOnlyFolderHasItsOwnError) {
    for (const bool with_store : {false, true}) {
        TempFolder parent;
        const std::string folder = parent / "ca";
        ASSERT_TRUE(fs::create_directory(folder));
        if (with_store) {
            TempFolder scratch;
            fill(scratch, 1);
            fs::copy_file(scratch / kStoreFileName, folder + "/" + kStoreFileName);
        }
        fs::permissions(parent.path(), fs::perms::owner_all | fs::perms::others_exec);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        if (with_store)
            fs::permissions(folder + "/" + kStoreFileName,
                            fs::perms::owner_read | fs::perms::others_read);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                 setresuid(65534, 65534, 65534) != 0))
                _exit(10);
            const opened_store opened = open_store(folder, {});
            if (opened.status.code != kStoreReadOnlyFolder)
                _exit(11);
            if (store_message(opened.status) != folder + ": the folder is read-only")
                _exit(12);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "with store " << with_store << ": exit " << WEXITSTATUS(status);
        EXPECT_EQ(fs::exists(folder + "/" + kStoreFileName), with_store);
        fs::permissions(folder, fs::perms::owner_all);
    }
}

// Twenty processes issuing into one ca.db at once: every row recorded once.
TEST(StoreFile, ParallelWritersRecordEveryRowOnce) {
    TempFolder folder;
    constexpr int kProcesses = 20;
    constexpr int kEach = 10;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            opened_store opened = open_store(folder.path(), {});
            if (!opened.store) {
                std::fprintf(stderr, "%s\n", store_message(opened.status).c_str());
                _exit(2);
            }
            for (int i = 0; i < kEach; ++i)
                if (!opened.store->insert_certificate(sample_row(p * kEach + i)).ok())
                    _exit(3);
            _exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    opened_store opened = open_store(folder.path(), {});
    ASSERT_TRUE(opened.store);
    std::vector<stored_certificate> rows;
    ASSERT_EQ(opened.store->list({}, rows).code, 0);
    const std::vector<std::string> serials = serials_of(rows);
    EXPECT_EQ(serials.size(), std::size_t{kProcesses * kEach});
    EXPECT_EQ(std::set<std::string>(serials.begin(), serials.end()).size(), serials.size());
    EXPECT_TRUE(opened.store->integrity_ok());
    std::vector<std::string> check;
    EXPECT_EQ(sqlite_exec(folder / kStoreFileName, "PRAGMA integrity_check", &check), "");
    EXPECT_EQ(check, std::vector<std::string>{"ok"});
}

// The expiring query reads an index range, so that its time grows with the
// answer and not with the table.
TEST(StoreFile, ExpiringQueryUsesAnIndex) {
    TempFolder folder;
    fill(folder, 3);
    store_filter filter;
    filter.expiring_within_days = 30;
    filter.now = 1'750'000'000;
    std::vector<sql_value> params;
    const std::string sql = "EXPLAIN QUERY PLAN " + list_statement(filter, params);
    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2((folder / kStoreFileName).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    for (std::size_t i = 0; i < params.size(); ++i)
        ASSERT_EQ(sqlite3_bind_int64(st, static_cast<int>(i + 1), params[i].integer), SQLITE_OK);
    std::string plan;
    while (sqlite3_step(st) == SQLITE_ROW)
        plan += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + "\n";
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_NE(plan.find("SEARCH certificates USING INDEX certificates_"), std::string::npos)
        << plan;
    EXPECT_NE(plan.find("not_after>?"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("SCAN certificates"), std::string::npos) << plan;
}

} // namespace
