// The PostgreSQL engine, for a CA that several machines or servers share.
//
// Writers take one advisory lock for their transaction: the check for a
// serial already recorded and the insert after it, and the CRL counter,
// stay right however many processes write at once, with no retry loop for
// serialization failures.

#include <cstring>
#include <dlfcn.h>
#include <libpq-fe.h>
#include <mutex>
#include <string_view>

#include "ca/result_codes.h"
#include "ca/store_schema.h"
#include "ca/store_sql.h"
#include "ca/store_url.h"

namespace {

// libpq is loaded when a PostgreSQL store is opened, not when the program
// starts: with the libraries it brings (Kerberos, LDAP, GnuTLS and more) it
// cost every run of the command line, on SQLite too, more time than issuing
// a certificate.
#define CERTIVANE_LIBPQ_FUNCTIONS(X)                                                               \
    X(PQclear)                                                                                     \
    X(PQconnectdbParams)                                                                           \
    X(PQerrorMessage)                                                                              \
    X(PQexec)                                                                                      \
    X(PQexecParams)                                                                                \
    X(PQfinish)                                                                                    \
    X(PQftype)                                                                                     \
    X(PQgetisnull)                                                                                 \
    X(PQgetlength)                                                                                 \
    X(PQgetvalue)                                                                                  \
    X(PQnfields)                                                                                   \
    X(PQntuples)                                                                                   \
    X(PQresultErrorField)                                                                          \
    X(PQresultStatus)                                                                              \
    X(PQsetNoticeProcessor)                                                                        \
    X(PQstatus)

struct libpq_functions {
#define CERTIVANE_LIBPQ_POINTER(name) decltype(&::name) name = nullptr;
    CERTIVANE_LIBPQ_FUNCTIONS(CERTIVANE_LIBPQ_POINTER)
#undef CERTIVANE_LIBPQ_POINTER
};

// Filled once by load_libpq(); read only after it succeeded.
libpq_functions pq;

constexpr char kLibpq[] = "libpq.so.5";

// Throws store_failure naming the library when it or one of its functions
// is missing.
void load_libpq() {
    static std::once_flag once;
    static std::string missing;
    std::call_once(once, [] {
        void* lib = ::dlopen(kLibpq, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            missing = kLibpq;
            return;
        }
#define CERTIVANE_LIBPQ_LOAD(name)                                                                 \
    pq.name = reinterpret_cast<decltype(&::name)>(::dlsym(lib, #name));                            \
    if (pq.name == nullptr && missing.empty())                                                     \
        missing = std::string(kLibpq) + " " + #name;
        CERTIVANE_LIBPQ_FUNCTIONS(CERTIVANE_LIBPQ_LOAD)
#undef CERTIVANE_LIBPQ_LOAD
    });
    if (!missing.empty())
        store_fail(kStoreFailed, "the PostgreSQL client library (" + missing + ") is not there");
}

// Any number of our own choosing: the lock is ours alone by convention.
constexpr std::string_view kWriterLock = "SELECT pg_advisory_xact_lock(7462953104)";

// The connection attempt gives up after this many seconds.
constexpr char kConnectTimeout[] = "10";

constexpr Oid kByteaOid = 17;

// The server's notices ("table exists, skipping") are not for the user.
void quiet(void*, const char*) {}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// bytea in text form: "\x" and two hex digits a byte.
std::string from_bytea(const char* text, std::size_t size) {
    if (size < 2 || text[0] != '\\' || text[1] != 'x' || size % 2 != 0)
        store_fail(kStoreFailed, "bytea not in hex form");
    std::string out;
    out.reserve(size / 2 - 1);
    for (std::size_t i = 2; i < size; i += 2) {
        const int high = hex_value(text[i]);
        const int low = hex_value(text[i + 1]);
        if (high < 0 || low < 0)
            store_fail(kStoreFailed, "bytea not in hex form");
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

struct result_deleter {
    void operator()(PGresult* result) const { pq.PQclear(result); }
};
using result_ptr = std::unique_ptr<PGresult, result_deleter>;

class postgres_connection final : public sql_connection {
  public:
    explicit postgres_connection(postgres_target target) : target_(std::move(target)) {}
    ~postgres_connection() override {
        if (conn_ != nullptr)
            pq.PQfinish(conn_);
    }
    postgres_connection(const postgres_connection&) = delete;
    postgres_connection& operator=(const postgres_connection&) = delete;

    void connect(const std::string& url) {
        const char* keys[] = {"dbname", "connect_timeout", "application_name", nullptr};
        const char* values[] = {url.c_str(), kConnectTimeout, "certivane", nullptr};
        conn_ = pq.PQconnectdbParams(keys, values, 1);
        if (conn_ == nullptr)
            store_fail(kStoreFailed, "out of memory");
        if (pq.PQstatus(conn_) != CONNECTION_OK) {
            // The server answered and said no (a role, a password, a
            // database it does not have), or nothing answered at all.
            const bool answered = std::strstr(pq.PQerrorMessage(conn_), "FATAL") != nullptr;
            store_fail(answered ? kStoreLoginRefused : kStoreUnreachable, target_.where());
        }
        pq.PQsetNoticeProcessor(conn_, quiet, nullptr);
    }

    std::vector<sql_row> run(std::string_view sql, const std::vector<sql_value>& params) override {
        std::vector<std::string> numbers(params.size());
        std::vector<const char*> values(params.size());
        std::vector<int> lengths(params.size());
        std::vector<int> formats(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            const sql_value& value = params[i];
            if (value.type == sql_value::kind::null)
                continue;
            if (value.type == sql_value::kind::integer) {
                numbers[i] = std::to_string(value.integer);
                values[i] = numbers[i].c_str();
            } else {
                values[i] = value.bytes.c_str();
                lengths[i] = static_cast<int>(value.bytes.size());
                formats[i] = value.type == sql_value::kind::blob ? 1 : 0;
            }
        }
        const std::string text(sql);
        result_ptr result(pq.PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()),
                                          nullptr, values.data(), lengths.data(), formats.data(),
                                          0));
        const ExecStatusType status = result ? pq.PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            fail(result.get());
        std::vector<sql_row> rows;
        const int columns = pq.PQnfields(result.get());
        for (int r = 0; r < pq.PQntuples(result.get()); ++r) {
            sql_row row;
            for (int c = 0; c < columns; ++c) {
                if (pq.PQgetisnull(result.get(), r, c)) {
                    row.emplace_back();
                    continue;
                }
                const char* cell = pq.PQgetvalue(result.get(), r, c);
                const auto size = static_cast<std::size_t>(pq.PQgetlength(result.get(), r, c));
                row.emplace_back(pq.PQftype(result.get(), c) == kByteaOid
                                     ? from_bytea(cell, size)
                                     : std::string(cell, size));
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void begin_write() override {
        run("BEGIN", {});
        try {
            run(kWriterLock, {});
        } catch (const store_failure&) {
            rollback();
            throw;
        }
    }
    void commit() override { run("COMMIT", {}); }
    void rollback() noexcept override { pq.PQclear(pq.PQexec(conn_, "ROLLBACK")); }

    std::vector<std::string> table_names() override {
        std::vector<std::string> names;
        for (const sql_row& row : run("SELECT table_name::text FROM information_schema.tables"
                                      " WHERE table_schema = current_schema()",
                                      {}))
            names.push_back(row[0].value_or(""));
        return names;
    }

    // The server keeps its own pages whole; what is ours to check is that
    // every name row belongs to a certificate.
    bool integrity_ok() override {
        const std::vector<sql_row> rows =
            run("SELECT count(*) FROM certificate_names n"
                " LEFT JOIN certificates c ON c.id = n.certificate_id WHERE c.id IS NULL",
                {});
        return rows.size() == 1 && rows[0][0] == "0";
    }

    std::string dialect(std::string_view sql) const override {
        return replace_types(sql, "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY", "BYTEA");
    }

    std::string where() const override { return target_.where(); }

  private:
    [[noreturn]] void fail(const PGresult* result) const {
        if (pq.PQstatus(conn_) != CONNECTION_OK)
            store_fail(kStoreUnreachable, target_.where());
        const char* state = result ? pq.PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        if (state != nullptr && std::strcmp(state, "23505") == 0) // unique_violation
            store_fail(kStoreDuplicateSerial, target_.where());
        const char* text =
            result ? pq.PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        store_fail(kStoreFailed, target_.where() + " (" +
                                     (text != nullptr ? text : pq.PQerrorMessage(conn_)) + ")");
    }

    postgres_target target_;
    PGconn* conn_ = nullptr;
};

} // namespace

std::unique_ptr<sql_connection> open_postgres_connection(const std::string& url) {
    postgres_target target;
    if (const store_status read = read_postgres_url(url, target); !read.ok())
        throw store_failure{read};
    load_libpq();
    auto db = std::make_unique<postgres_connection>(target);
    db->connect(url);
    return db;
}
