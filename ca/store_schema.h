#pragma once
// The store's schema, one for both engines, and its migrations: each
// version's step runs once, in the transaction that records the new version.

#include <cstdint>
#include <string>
#include <vector>

#include "ca/store_sql.h"

// Brings the database to `target` (older versions only for the migration
// tests) and returns the version it is at. Refuses a database of something
// else (kStoreForeign) and one newer than this program (kStoreTooNew)
// before writing anything. Throws store_failure.
std::int32_t migrate_store(sql_connection& db, std::int32_t target);

// The rows of the names table for one certificate (version 2 on).
void add_name_rows(sql_connection& db, std::int64_t certificate_id,
                   const std::vector<std::string>& names);

// The names column holds one name a line.
std::vector<std::string> split_names(const std::string& joined);
std::string lower_ascii(std::string text);
// A number the database returned; kStoreFailed for anything else.
std::int64_t parse_integer(const std::string& text);

// A write transaction rolled back unless committed.
class write_transaction {
  public:
    explicit write_transaction(sql_connection& db);
    ~write_transaction();
    write_transaction(const write_transaction&) = delete;
    write_transaction& operator=(const write_transaction&) = delete;
    void commit();

  private:
    sql_connection& db_;
    bool done_ = false;
};
