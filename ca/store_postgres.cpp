// The PostgreSQL engine, for a CA that several machines or servers share.
//
// Writers take one advisory lock for their transaction: the check for a
// serial already recorded and the insert after it, and the CRL counter,
// stay right however many processes write at once, with no retry loop for
// serialization failures.

#include <cstring>
#include <libpq-fe.h>
#include <string_view>

#include "ca/result_codes.h"
#include "ca/store_schema.h"
#include "ca/store_sql.h"
#include "ca/store_url.h"

namespace {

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
    void operator()(PGresult* result) const { PQclear(result); }
};
using result_ptr = std::unique_ptr<PGresult, result_deleter>;

class postgres_connection final : public sql_connection {
  public:
    explicit postgres_connection(postgres_target target) : target_(std::move(target)) {}
    ~postgres_connection() override { PQfinish(conn_); }
    postgres_connection(const postgres_connection&) = delete;
    postgres_connection& operator=(const postgres_connection&) = delete;

    void connect(const std::string& url) {
        const char* keys[] = {"dbname", "connect_timeout", "application_name", nullptr};
        const char* values[] = {url.c_str(), kConnectTimeout, "certivane", nullptr};
        conn_ = PQconnectdbParams(keys, values, 1);
        if (conn_ == nullptr)
            store_fail(kStoreFailed, "out of memory");
        if (PQstatus(conn_) != CONNECTION_OK) {
            // The server answered and said no (a role, a password, a
            // database it does not have), or nothing answered at all.
            const bool answered = std::strstr(PQerrorMessage(conn_), "FATAL") != nullptr;
            store_fail(answered ? kStoreLoginRefused : kStoreUnreachable, target_.where());
        }
        PQsetNoticeProcessor(conn_, quiet, nullptr);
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
        result_ptr result(PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()),
                                       nullptr, values.data(), lengths.data(), formats.data(), 0));
        const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            fail(result.get());
        std::vector<sql_row> rows;
        const int columns = PQnfields(result.get());
        for (int r = 0; r < PQntuples(result.get()); ++r) {
            sql_row row;
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(result.get(), r, c)) {
                    row.emplace_back();
                    continue;
                }
                const char* cell = PQgetvalue(result.get(), r, c);
                const auto size = static_cast<std::size_t>(PQgetlength(result.get(), r, c));
                row.emplace_back(PQftype(result.get(), c) == kByteaOid ? from_bytea(cell, size)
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
    void rollback() noexcept override { PQclear(PQexec(conn_, "ROLLBACK")); }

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
        if (PQstatus(conn_) != CONNECTION_OK)
            store_fail(kStoreUnreachable, target_.where());
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        if (state != nullptr && std::strcmp(state, "23505") == 0) // unique_violation
            store_fail(kStoreDuplicateSerial, target_.where());
        const char* text = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        store_fail(kStoreFailed,
                   target_.where() + " (" + (text != nullptr ? text : PQerrorMessage(conn_)) + ")");
    }

    postgres_target target_;
    PGconn* conn_ = nullptr;
};

} // namespace

std::unique_ptr<sql_connection> open_postgres_connection(const std::string& url) {
    postgres_target target;
    if (const store_status read = read_postgres_url(url, target); !read.ok())
        throw store_failure{read};
    auto db = std::make_unique<postgres_connection>(target);
    db->connect(url);
    return db;
}
