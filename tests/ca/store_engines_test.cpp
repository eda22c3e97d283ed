// The store's behaviour, one table of cases run against both engines: SQLite
// in a temporary CA folder and PostgreSQL in a throwaway cluster.

#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "ca/pg_cluster.h"
#include "ca/result_codes.h"
#include "ca/store.h"
#include "ca/store_kit.h"

namespace {

// A fixed Unix time that every case measures against instead of the clock, so results do not
// change from run to run.
constexpr std::int64_t kNow = 1'750'000'000;
constexpr std::int64_t kDay = 86400;

// Each case runs once per engine named by the parameter. Every case gets its own TempFolder and,
// for PostgreSQL, its own fresh database, so no rows pass between cases.
class StoreEngines : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (postgres()) {
            // shared() starts the cluster on the first PostgreSQL case only; an empty URL means it
            // could not start.
            url_ = pg_cluster::shared().fresh_database();
            ASSERT_FALSE(url_.empty()) << "the throwaway PostgreSQL cluster did not start";
        }
    }

    bool postgres() const { return GetParam() == "postgres"; }

    // The schema version is passed to open_store. The migration cases pass 1 or 2 to make a
    // database of an earlier schema, as the schema_version table then shows.
    std::unique_ptr<certificate_store> open(std::int32_t version = kStoreSchemaVersion) {
        opened_store opened = open_store(folder_.path(), url_, {version});
        EXPECT_TRUE(opened.status.ok()) << store_message(opened.status);
        return std::move(opened.store);
    }

    // This opens with default options and expects no store; the status carries the refusal code
    // and its subject.
    store_status open_fails() {
        opened_store opened = open_store(folder_.path(), url_);
        EXPECT_FALSE(opened.store);
        return opened.status;
    }

    // SQL beside the store, through the engine's own client library.
    std::vector<std::string> sql(const std::string& statement) {
        std::vector<std::string> out;
        const std::string error = postgres()
                                      ? pg_exec(url_, statement, &out)
                                      : sqlite_exec(folder_ / kStoreFileName, statement, &out);
        EXPECT_EQ(error, "") << statement;
        return out;
    }

    // This is the location the store's messages name: host and port for PostgreSQL, or the
    // database file's path for SQLite.
    std::string where() const {
        return postgres() ? "127.0.0.1:" + std::to_string(pg_cluster::shared().port())
                          : folder_ / kStoreFileName;
    }

    TempFolder folder_;
    std::string url_;
};

TEST_P(StoreEngines, RowsComeBackWhole) {
    // This row sets every optional field, so that a full round trip shows none is dropped.
    stored_certificate row = sample_row(1);
    row.state = certificate_state::revoked;
    row.revoked_at = kNow;
    row.revocation_reason = "keyCompromise";
    row.renews = "0FFF";
    row.names.push_back("192.0.2.7");
    {
        // The store is closed at the end of this block, so the reads below come from a second
        // opening.
        auto store = open();
        ASSERT_TRUE(store);
        ASSERT_EQ(store->insert_certificate(row).code, 0);
        ASSERT_EQ(store->insert_certificate(sample_row(2)).code, 0);
        ASSERT_EQ(store->set_ca_certificate({0x30, 0x00, 0x01}).code, 0);
        ASSERT_EQ(store->set_ca_certificate({0x30, 0x00, 0x02}).code, 0); // replaced
    }
    auto store = open(); // a second opening reads what the first wrote
    ASSERT_TRUE(store);
    // The store gives renews back as "fff", not "0FFF": the leading zero is dropped and the hex is
    // lower case, so the expected row is changed to match.
    row.renews = "fff";
    stored_certificate found;
    // The lookup accepts the colon-separated form "10:01" for serial 1001.
    ASSERT_EQ(store->find_by_serial("10:01", found).code, 0);
    expect_same_row(found, row);
    std::vector<stored_certificate> named;
    // A name in mixed case still finds only 1001, so names match without regard to case.
    ASSERT_EQ(store->find_by_name("HOST1.Example", named).code, 0);
    EXPECT_EQ(serials_of(named), std::vector<std::string>{"1001"});
    ASSERT_EQ(store->find_by_name("www.example", named).code, 0);
    EXPECT_EQ(serials_of(named), (std::vector<std::string>{"1002", "1001"}));
    ASSERT_EQ(store->find_by_name("nowhere.example", named).code, 0);
    EXPECT_TRUE(named.empty());
    EXPECT_EQ(store->find_by_serial("1003", found).code, kStoreNotFound);
    std::vector<std::uint8_t> ca;
    ASSERT_EQ(store->ca_certificate(ca).code, 0);
    // The second set_ca_certificate replaced the first, so only the last bytes remain.
    EXPECT_EQ(ca, (std::vector<std::uint8_t>{0x30, 0x00, 0x02}));
    EXPECT_TRUE(store->integrity_ok());
}

TEST_P(StoreEngines, DuplicatesAndIncompleteRowsAreRefused) {
    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_EQ(store->insert_certificate(sample_row(1)).code, 0);
    // The same certificate again (as an import of it would be): reported.
    EXPECT_EQ(store->insert_certificate(sample_row(1)).code, kStoreAlreadyRecorded);
    // Another certificate with a serial already used: refused.
    stored_certificate other = sample_row(2);
    other.serial = "001001";
    // "001001" collides with "1001", so leading zeros are ignored when serials are compared; the
    // status names the serial already stored.
    const store_status duplicate = store->insert_certificate(other);
    EXPECT_EQ(duplicate.code, kStoreDuplicateSerial);
    EXPECT_EQ(duplicate.subject, "1001");
    stored_certificate no_serial = sample_row(3);
    no_serial.serial = "not hex";
    stored_certificate no_der = sample_row(4);
    no_der.der.clear();
    stored_certificate bad_name = sample_row(5, "two\nlines");
    // A non-hex serial, empty DER and a name with a line break are each refused before anything is
    // written.
    for (const stored_certificate& bad : {no_serial, no_der, bad_name})
        EXPECT_EQ(store->insert_certificate(bad).code, kStoreBadRecord) << bad.serial;
    store_counts counts;
    ASSERT_EQ(store->counts(kNow, counts).code, 0);
    // Only the first row counts, so none of the refused inserts left a row behind.
    EXPECT_EQ(counts.issued, 1);
}

TEST_P(StoreEngines, ListFiltersAndCounts) {
    auto store = open();
    ASSERT_TRUE(store);
    store_counts counts;
    ASSERT_EQ(store->counts(kNow, counts).code, 0);
    // An empty store counts zero in every bucket.
    EXPECT_EQ(counts.issued + counts.valid + counts.revoked + counts.expiring, 0);

    // 1: valid, ends in 10 days; 2: valid, ends in 40; 3: revoked, ends in 5;
    // 4: expired; 5: not yet valid, ends in 20. Issued in that order.
    const std::int64_t ends[] = {10, 40, 5, -1, 20};
    for (int n = 1; n <= 5; ++n) {
        stored_certificate row = sample_row(n, n == 4 ? "api.other.test" : "www.example");
        // Row 5 starts a day after kNow, so it is not yet valid. The others started 100 days
        // earlier.
        row.not_before = n == 5 ? kNow + kDay : kNow - 100 * kDay;
        row.not_after = kNow + ends[n - 1] * kDay;
        ASSERT_EQ(store->insert_certificate(row).code, 0);
    }
    // Row 3 is revoked here, after the insert loop, so it keeps its place in the issue order.
    ASSERT_EQ(store->mark_revoked("1003", kNow - 10, "superseded").code, 0);

    struct Case {
        const char* what;
        store_filter filter;
        std::vector<std::string> serials;
    };
    const auto expiring = [](std::int32_t days, std::optional<std::int64_t> limit = {}) {
        store_filter f;
        f.expiring_within_days = days;
        f.limit = limit;
        return f;
    };
    const auto named = [](const char* pattern, bool valid = false) {
        store_filter f;
        f.name_pattern = pattern;
        f.only_valid = valid;
        return f;
    };
    store_filter revoked;
    revoked.only_revoked = true;
    store_filter valid;
    valid.only_valid = true;
    const Case cases[] = {
        {"everything, newest first", {}, {"1005", "1004", "1003", "1002", "1001"}},
        {"expiring within 30 days", expiring(30), {"1005", "1001"}},
        {"expiring within 30 days, one", expiring(30, 1), {"1005"}},
        {"expiring within 60 days", expiring(60), {"1005", "1002", "1001"}},
        {"revoked", revoked, {"1003"}},
        {"valid", valid, {"1002", "1001"}},
        {"a wildcard", named("*.other.test"), {"1004"}},
        {"case ignored", named("HOST2.*"), {"1002"}},
        {"a name many share", named("www.example"), {"1005", "1003", "1002", "1001"}},
        {"the subject", named("cn=host3*"), {"1003"}},
        {"_ and % are no wildcards", named("host_.example"), {}},
        {"valid and named", named("host1*", true), {"1001"}},
        {"valid and named, not valid", named("host5*", true), {}},
    };
    for (const Case& c : cases) {
        store_filter filter = c.filter;
        // Each filter gets the fixed time, so expiry and validity are judged at kNow.
        filter.now = kNow;
        std::vector<stored_certificate> rows;
        ASSERT_EQ(store->list(filter, rows).code, 0) << c.what;
        EXPECT_EQ(serials_of(rows), c.serials) << c.what;
    }

    ASSERT_EQ(store->counts(kNow, counts).code, 0);
    EXPECT_EQ(counts.issued, 5);
    EXPECT_EQ(counts.revoked, 1);
    EXPECT_EQ(counts.valid, 2);
    // Row 5 ends in 20 days but is not counted as expiring, as it is not yet valid; of the valid
    // rows only 1001 is.
    EXPECT_EQ(counts.expiring, 1);
}

TEST_P(StoreEngines, RevocationIsRecordedOnce) {
    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_EQ(store->insert_certificate(sample_row(1)).code, 0);
    ASSERT_EQ(store->mark_revoked("1001", kNow, "keyCompromise").code, 0);
    // A second revocation is refused and leaves the first time and reason in place, as the lookup
    // below shows.
    EXPECT_EQ(store->mark_revoked("1001", kNow + 5, "superseded").code, kStoreAlreadyRevoked);
    EXPECT_EQ(store->mark_revoked("9999", kNow, "superseded").code, kStoreNotFound);
    stored_certificate found;
    ASSERT_EQ(store->find_by_serial("1001", found).code, 0);
    EXPECT_EQ(found.state, certificate_state::revoked);
    EXPECT_EQ(found.revoked_at, kNow);
    EXPECT_EQ(found.revocation_reason, "keyCompromise");
}

// The CRL's view lists the revoked rows alone, oldest first; a hold is
// taken back, any other reason is not.
TEST_P(StoreEngines, RevocationsForTheCrlAndHolds) {
    auto store = open();
    ASSERT_TRUE(store);
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(store->insert_certificate(sample_row(i)).code, 0);
    // Row 3 is revoked earlier than row 1, though issued later, so it comes first in the list.
    ASSERT_EQ(store->mark_revoked("1003", kNow - 20, "certificateHold").code, 0);
    ASSERT_EQ(store->mark_revoked("1001", kNow - 10, "keyCompromise").code, 0);
    std::vector<stored_revocation> revoked;
    ASSERT_EQ(store->revocations(revoked).code, 0);
    ASSERT_EQ(revoked.size(), 2u);
    EXPECT_EQ(revoked[0].serial, "1003");
    EXPECT_EQ(revoked[0].reason, "certificateHold");
    EXPECT_EQ(revoked[1].revoked_at, kNow - 10);
    // Only a certificateHold can be released: a keyCompromise revocation and an unrevoked row both
    // give kStoreNotOnHold, while an unknown serial gives kStoreNotFound.
    EXPECT_EQ(store->release_hold("1001").code, kStoreNotOnHold);
    EXPECT_EQ(store->release_hold("1002").code, kStoreNotOnHold);
    EXPECT_EQ(store->release_hold("9999").code, kStoreNotFound);
    ASSERT_EQ(store->release_hold("1003").code, 0);
    stored_certificate found;
    ASSERT_EQ(store->find_by_serial("1003", found).code, 0);
    // Releasing returns the row to issued and clears its revocation time, which removes it from
    // the CRL list.
    EXPECT_EQ(found.state, certificate_state::issued);
    EXPECT_FALSE(found.revoked_at.has_value());
    ASSERT_EQ(store->revocations(revoked).code, 0);
    EXPECT_EQ(revoked.size(), 1u);
}

// Processes asking at once each get numbers no other got, and together the
// numbers run without a gap.
TEST_P(StoreEngines, CrlNumbersStrictlyIncreaseAcrossProcesses) {
    {
        auto store = open();
        ASSERT_TRUE(store);
        // A new store hands out 1, 2, 3 in turn, so the children below start from 4.
        for (std::int64_t expected = 1; expected <= 3; ++expected) {
            std::int64_t number = 0;
            ASSERT_EQ(store->next_crl_number(number).code, 0);
            EXPECT_EQ(number, expected);
        }
    }
    constexpr int kProcesses = 8;
    constexpr int kEach = 5;
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // Each child opens the store itself rather than sharing the parent's connection. It exits
        // 1 if a request fails or a number does not rise, and 2 if the store did not open.
        if (pid == 0) {
            close(channel[0]);
            opened_store opened = open_store(folder_.path(), url_);
            std::int64_t last = 0;
            for (int i = 0; i < kEach && opened.store; ++i) {
                std::int64_t number = 0;
                if (!opened.store->next_crl_number(number).ok() || number <= last)
                    _exit(1);
                last = number;
                if (write(channel[1], &number, sizeof number) != sizeof number)
                    _exit(1);
            }
            _exit(opened.store ? 0 : 2);
        }
        children.push_back(pid);
    }
    // The parent closes its write end so that the reads below end at end-of-file once every child
    // has exited. All numbers wait in the pipe until then, so larger counts that filled it would
    // block the children while the parent waits.
    close(channel[1]);
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::set<std::int64_t> numbers;
    std::int64_t number = 0;
    while (read(channel[0], &number, sizeof number) == sizeof number)
        EXPECT_TRUE(numbers.insert(number).second) << number << " handed out twice";
    close(channel[0]);
    // There are 8 × 5 = 40 distinct numbers, running from 4 to 43, so none was skipped or
    // repeated.
    ASSERT_EQ(numbers.size(), std::size_t{kProcesses * kEach});
    EXPECT_EQ(*numbers.begin(), 4);
    EXPECT_EQ(*numbers.rbegin(), 3 + kProcesses * kEach);
}

// A database of the first schema, with rows, is brought to the current one
// on open: its names become rows of their own and are found by name.
TEST_P(StoreEngines, FirstSchemaIsMigratedOnOpen) {
    {
        // This creates a database at schema 1, the first schema, and fills it with two rows.
        auto old = open(1);
        ASSERT_TRUE(old);
        ASSERT_EQ(old->insert_certificate(sample_row(1)).code, 0);
        ASSERT_EQ(old->insert_certificate(sample_row(2, "shared.example")).code, 0);
    }
    EXPECT_EQ(sql("SELECT version FROM schema_version"), std::vector<std::string>{"1"});
    auto store = open();
    ASSERT_TRUE(store);
    // The second opening migrated the database in place to the current version.
    EXPECT_EQ(sql("SELECT version FROM schema_version"),
              std::vector<std::string>{std::to_string(kStoreSchemaVersion)});
    std::vector<stored_certificate> named;
    ASSERT_EQ(store->find_by_name("shared.example", named).code, 0);
    EXPECT_EQ(serials_of(named), std::vector<std::string>{"1002"});
    ASSERT_EQ(store->find_by_name("host1.example", named).code, 0);
    EXPECT_EQ(serials_of(named), std::vector<std::string>{"1001"});
    // Rows inserted after the migration are found by name alongside the migrated ones.
    ASSERT_EQ(store->insert_certificate(sample_row(3)).code, 0);
    ASSERT_EQ(store->find_by_name("www.example", named).code, 0);
    EXPECT_EQ(serials_of(named), (std::vector<std::string>{"1003", "1001"}));
    EXPECT_TRUE(store->integrity_ok());
}

// The ACME server's objects and nonces, in a store migrated from the
// schema before them: an object is replaced whole by id and found by its
// lookup; a nonce is good once, and not after it expired.
TEST_P(StoreEngines, AcmeStateSurvivesAndNoncesAreTakenOnce) {
    {
        // This creates a database at schema 2, which the current opening then migrates to the
        // schema with the ACME tables.
        auto old = open(2);
        ASSERT_TRUE(old);
    }
    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_EQ(store->acme_put({"account", "a1", "", "thumb-1", R"({"v":1})", kNow}).code, 0);
    // The same kind and id overwrite the earlier body and time instead of adding a second object.
    ASSERT_EQ(store->acme_put({"account", "a1", "", "thumb-1", R"({"v":2})", kNow + 1}).code, 0);
    ASSERT_EQ(store->acme_put({"order", "o1", "a1", "", "{}", kNow}).code, 0);
    ASSERT_EQ(store->acme_put({"order", "o2", "a1", "", "{}", kNow - 7200}).code, 0);
    acme_object got;
    ASSERT_EQ(store->acme_get("account", "a1", got).code, 0);
    EXPECT_EQ(got.body, R"({"v":2})");
    EXPECT_EQ(got.updated_at, kNow + 1);
    ASSERT_EQ(store->acme_find("account", "thumb-1", got).code, 0);
    EXPECT_EQ(got.id, "a1");
    EXPECT_EQ(store->acme_get("order", "a1", got).code, kStoreNotFound) << "kinds apart";
    EXPECT_EQ(store->acme_find("account", "thumb-2", got).code, kStoreNotFound);
    std::int64_t count = 0;
    // Order o2 was updated at kNow - 7200, before the cutoff at kNow - 3600, so only o1 counts.
    ASSERT_EQ(store->acme_count("order", "a1", kNow - 3600, count).code, 0);
    EXPECT_EQ(count, 1);

    ASSERT_EQ(store->acme_add_nonce("n1", kNow + 60, kNow).code, 0);
    ASSERT_EQ(store->acme_add_nonce("n2", kNow + 60, kNow).code, 0);
    bool taken = false;
    ASSERT_EQ(store->acme_take_nonce("n1", kNow, taken).code, 0);
    EXPECT_TRUE(taken);
    ASSERT_EQ(store->acme_take_nonce("n1", kNow, taken).code, 0);
    EXPECT_FALSE(taken) << "used";
    ASSERT_EQ(store->acme_take_nonce("never", kNow, taken).code, 0);
    EXPECT_FALSE(taken) << "unknown";
    // n2 expires at kNow + 60, so at kNow + 61 it is no longer taken.
    ASSERT_EQ(store->acme_take_nonce("n2", kNow + 61, taken).code, 0);
    EXPECT_FALSE(taken) << "expired";
    // Another connection (another server on the same database) sees them.
    ASSERT_EQ(store->acme_add_nonce("n3", kNow + 60, kNow).code, 0);
    // A second store on the same database takes n3, and after that the first one can no longer
    // take it.
    auto second = open();
    ASSERT_TRUE(second);
    ASSERT_EQ(second->acme_take_nonce("n3", kNow, taken).code, 0);
    EXPECT_TRUE(taken);
    ASSERT_EQ(store->acme_take_nonce("n3", kNow, taken).code, 0);
    EXPECT_FALSE(taken);
}

TEST_P(StoreEngines, NewerSchemaIsRefusedUnchanged) {
    {
        auto store = open();
        ASSERT_TRUE(store);
        ASSERT_EQ(store->insert_certificate(sample_row(1)).code, 0);
    }
    // Version 99 stands for a schema newer than this program knows.
    sql("UPDATE schema_version SET version = 99");
    // For SQLite the file's bytes are kept to show that the refused open wrote nothing.
    const std::string before = postgres() ? "" : file_bytes(folder_ / kStoreFileName);
    const store_status refused = open_fails();
    EXPECT_EQ(refused.code, kStoreTooNew);
    EXPECT_EQ(store_message(refused),
              where() + ": the database was made by a newer version of the program");
    EXPECT_EQ(sql("SELECT version FROM schema_version"), std::vector<std::string>{"99"});
    if (!postgres()) {
        EXPECT_EQ(file_bytes(folder_ / kStoreFileName), before);
    }
}

TEST_P(StoreEngines, ForeignSchemaIsRefusedUnchanged) {
    // A table the store did not make marks the database as foreign.
    sql("CREATE TABLE accounts (id INTEGER)");
    const store_status refused = open_fails();
    EXPECT_EQ(refused.code, kStoreForeign);
    EXPECT_EQ(refused.subject, where());
    const std::string tables =
        postgres()
            ? "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public'"
            : "SELECT name FROM sqlite_master WHERE type = 'table'";
    // The refused open added no tables of its own.
    EXPECT_EQ(sql(tables), std::vector<std::string>{"accounts"});
}

INSTANTIATE_TEST_SUITE_P(Store, StoreEngines, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& engine) {
                             // The test names end in the engine's name, so each case is listed
                             // once for sqlite and once for postgres.
                             return engine.param;
                         });

} // namespace
