// The SQLite engine: ca.db in the CA folder.
//
// Checked before it is written: the file must be SQLite's, whole, and hold
// either nothing or our schema at a version this program knows; only then is
// it opened for writing (WAL, full synchronous commits, a busy timeout so
// that processes issuing at once wait for each other instead of failing).

#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "ca/result_codes.h"
#include "ca/store_schema.h"
#include "ca/store_sql.h"

namespace {

// A writer holding the lock longer than this is stuck, not busy.
constexpr int kBusyTimeoutMs = 10000;
constexpr int kWalRetryMs = 20;

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

class statement {
  public:
    statement(sqlite3* db, std::string_view sql) {
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
            SQLITE_OK)
            stmt_ = nullptr;
    }
    ~statement() { sqlite3_finalize(stmt_); }
    statement(const statement&) = delete;
    statement& operator=(const statement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

class sqlite_connection final : public sql_connection {
  public:
    sqlite_connection(std::string folder, std::string path)
        : folder_(std::move(folder)), path_(std::move(path)) {}
    ~sqlite_connection() override { sqlite3_close(db_); }
    sqlite_connection(const sqlite_connection&) = delete;
    sqlite_connection& operator=(const sqlite_connection&) = delete;

    // The last call's extended result code.
    int last_error() const { return db_ != nullptr ? sqlite3_extended_errcode(db_) : 0; }

    void open(int flags) {
        if (sqlite3_open_v2(path_.c_str(), &db_, flags | SQLITE_OPEN_NOFOLLOW, nullptr) !=
            SQLITE_OK)
            fail(db_ != nullptr ? sqlite3_extended_errcode(db_) : SQLITE_CANTOPEN);
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    }

    std::vector<sql_row> run(std::string_view sql, const std::vector<sql_value>& params) override {
        statement st(db_, sql);
        if (st.get() == nullptr)
            fail(sqlite3_extended_errcode(db_));
        for (std::size_t i = 0; i < params.size(); ++i) {
            const std::string name = parameter_name(i + 1);
            const int index = sqlite3_bind_parameter_index(st.get(), name.c_str());
            if (index != 0 && bind(st.get(), index, params[i]) != SQLITE_OK)
                fail(sqlite3_extended_errcode(db_));
        }
        std::vector<sql_row> rows;
        for (;;) {
            const int step = sqlite3_step(st.get());
            if (step == SQLITE_DONE)
                break;
            if (step != SQLITE_ROW)
                fail(sqlite3_extended_errcode(db_));
            sql_row row;
            for (int c = 0; c < sqlite3_column_count(st.get()); ++c)
                row.push_back(cell(st.get(), c));
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void begin_write() override { run("BEGIN IMMEDIATE", {}); }
    void commit() override { run("COMMIT", {}); }
    void rollback() noexcept override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

    std::vector<std::string> table_names() override {
        std::vector<std::string> names;
        for (const sql_row& row : run("SELECT name FROM sqlite_master WHERE type = 'table'"
                                      " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                                      {}))
            names.push_back(row[0].value_or(""));
        return names;
    }

    bool integrity_ok() override {
        const std::vector<sql_row> rows = run("PRAGMA integrity_check", {});
        return rows.size() == 1 && rows[0][0] == "ok";
    }

    std::string dialect(std::string_view sql) const override {
        return replace_types(sql, "INTEGER PRIMARY KEY", "BLOB");
    }

    std::string where() const override { return path_; }

  private:
    [[noreturn]] void fail(int code) const {
        switch (code & 0xff) {
        case SQLITE_CONSTRAINT:
            if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
                store_fail(kStoreDuplicateSerial, path_);
            break;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            store_fail(kStoreDamaged, path_);
        case SQLITE_READONLY:
        case SQLITE_PERM:
            store_fail(kStoreReadOnlyFolder, folder_);
        default:
            break;
        }
        const char* text = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        store_fail(kStoreFailed, path_ + " (" + text + ")");
    }

    static int bind(sqlite3_stmt* st, int index, const sql_value& value) {
        switch (value.type) {
        case sql_value::kind::integer:
            return sqlite3_bind_int64(st, index, value.integer);
        case sql_value::kind::text:
            return sqlite3_bind_text64(st, index, value.bytes.data(), value.bytes.size(),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
        case sql_value::kind::blob:
            return sqlite3_bind_blob64(st, index, value.bytes.data(), value.bytes.size(),
                                       SQLITE_TRANSIENT);
        case sql_value::kind::null:
            break;
        }
        return sqlite3_bind_null(st, index);
    }

    static sql_cell cell(sqlite3_stmt* st, int c) {
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_NULL:
            return std::nullopt;
        case SQLITE_INTEGER:
            return std::to_string(sqlite3_column_int64(st, c));
        default: {
            const void* data = sqlite3_column_blob(st, c);
            const int size = sqlite3_column_bytes(st, c);
            return data == nullptr ? std::string()
                                   : std::string(static_cast<const char*>(data),
                                                 static_cast<std::size_t>(size));
        }
        }
    }

    std::string folder_;
    std::string path_;
    sqlite3* db_ = nullptr;
};

// A database this program cannot use is refused through a read-only look,
// so that refusing it changes nothing. SQLite's own checks on reading find
// a file that is not a database or is shorter than its header says.
void check_readable(const std::string& folder, const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        store_fail(kStoreDamaged, path);
    sqlite_connection look(folder, path);
    look.open(SQLITE_OPEN_READONLY);
    std::vector<std::string> tables;
    try {
        tables = look.table_names();
    } catch (const store_failure&) {
        // A disk that refuses to write (the index beside the log) says
        // nothing of the file, which a short read does.
        if (const int error = look.last_error();
            (error & 0xff) == SQLITE_IOERR && error != SQLITE_IOERR_SHORT_READ)
            throw;
        store_fail(kStoreDamaged, path);
    }
    bool ours = false;
    for (const std::string& table : tables)
        ours = ours || table == "schema_version";
    if (!ours && !tables.empty())
        store_fail(kStoreForeign, path);
    if (!ours)
        return;
    const std::vector<sql_row> rows = look.run("SELECT max(version) FROM schema_version", {});
    if (!rows.empty() && rows[0][0] && parse_integer(*rows[0][0]) > kStoreSchemaVersion)
        store_fail(kStoreTooNew, path);
}

} // namespace

std::unique_ptr<sql_connection> open_sqlite_connection(const std::string& ca_folder) {
    struct stat st {};
    if (ca_folder.empty() || ::stat(ca_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        store_fail(kStoreNoFolder, ca_folder);
    // The log and its index are written beside the database even to read it.
    if (::faccessat(AT_FDCWD, ca_folder.c_str(), W_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EROFS || errno == EPERM))
        store_fail(kStoreReadOnlyFolder, ca_folder);
    const std::string path = ca_folder + "/" + kStoreFileName;
    if (exists(path)) {
        check_readable(ca_folder, path);
    } else {
        // Owner-only from its first byte: SQLite would make it with the umask.
        const int fd =
            ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST)
            store_fail(errno == EACCES || errno == EROFS || errno == EPERM ? kStoreReadOnlyFolder
                                                                           : kStoreFailed,
                       errno == EACCES || errno == EROFS || errno == EPERM ? ca_folder : path);
        if (fd >= 0)
            ::close(fd);
    }
    auto db = std::make_unique<sqlite_connection>(ca_folder, path);
    db->open(SQLITE_OPEN_READWRITE);
    // SQLite's log files take the database's mode, so they are owner-only too.
    // Turning a new database to WAL takes it whole for a moment, and a second
    // process asking just then is told "locked" at once, without the busy
    // handler: it waits here as the busy timeout would have.
    for (int waited = 0;; waited += kWalRetryMs) {
        try {
            if (db->run("PRAGMA journal_mode = WAL", {}).empty())
                store_fail(kStoreFailed, path);
            break;
        } catch (const store_failure&) {
            if ((db->last_error() & 0xff) != SQLITE_BUSY || waited >= kBusyTimeoutMs)
                throw;
        }
        ::usleep(kWalRetryMs * 1000);
    }
    db->run("PRAGMA synchronous = FULL", {});
    db->run("PRAGMA foreign_keys = ON", {});
    return db;
}
