#pragma once
// What the store asks of a database engine: statements with numbered
// parameters ($1, $2, ...) that both SQLite and PostgreSQL accept, rows as
// texts and bytes, and write transactions. The store's logic is written once
// above it; each engine maps its faults to store codes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ca/store.h"

// A fault of the engine, carried out of the store's internals to the
// public call that catches it.
struct store_failure {
    store_status status;
};

struct sql_value {
    enum class kind : std::uint8_t { null, integer, text, blob } type = kind::null;
    std::int64_t integer = 0;
    std::string bytes; // the text, or the blob's bytes

    static sql_value of(std::int64_t value) { return {kind::integer, value, {}}; }
    static sql_value of(std::string value) { return {kind::text, 0, std::move(value)}; }
    static sql_value of(const std::vector<std::uint8_t>& value) {
        return {kind::blob, 0, std::string(value.begin(), value.end())};
    }
    static sql_value of(const std::optional<std::int64_t>& value) {
        return value ? of(*value) : sql_value{};
    }
    static sql_value of(const std::optional<std::string>& value) {
        return value ? of(*value) : sql_value{};
    }
};

// A column's value: integers as decimal text, blobs as their bytes.
using sql_cell = std::optional<std::string>;
using sql_row = std::vector<sql_cell>;

class sql_connection {
  public:
    virtual ~sql_connection() = default;
    // Runs one statement; throws store_failure. A unique constraint broken
    // throws kStoreDuplicateSerial.
    virtual std::vector<sql_row> run(std::string_view sql,
                                     const std::vector<sql_value>& params) = 0;
    // A transaction that holds the writers' lock from its start, so that a
    // read inside it decides what it writes.
    virtual void begin_write() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
    // The table names of the schema the store lives in.
    virtual std::vector<std::string> table_names() = 0;
    virtual bool integrity_ok() = 0;
    // The engine's spelling of the schema's column types: "{id}" an
    // auto-numbered key, "{blob}" bytes.
    virtual std::string dialect(std::string_view sql) const = 0;
    virtual std::string where() const = 0;
};

// Each engine's connection, opened and checked but not yet migrated.
// Throws store_failure.
std::unique_ptr<sql_connection> open_sqlite_connection(const std::string& ca_folder);
std::unique_ptr<sql_connection> open_postgres_connection(const std::string& url);

// "{id}" and "{blob}" replaced in one schema text.
std::string replace_types(std::string_view sql, std::string_view id, std::string_view blob);

// The statement list() runs, with its parameters (the query plan test
// reads it).
std::string list_statement(const store_filter& filter, std::vector<sql_value>& params);

// "$1", "$2", ...: the numbered parameters both engines read.
std::string parameter_name(std::size_t number);

[[noreturn]] void store_fail(std::int32_t code, std::string subject);
