/*
 * Creates and upgrades the store's schema one version step at a time, with the statements for each
 * version kept as lists of text. migrate_store holds a write_transaction for its whole run, so
 * reading the tables and version, creating tables and recording the new version either all commit
 * or all roll back. Each statement goes through the connection's dialect before it runs, so one
 * schema text serves both engines. The name helpers serve both the version 2 backfill and later
 * inserts of certificate names.
 */
#include "ca/store_schema.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <span>
#include <utility>

#include "ca/result_codes.h"

namespace {

// Version 1: every certificate in one table, its alternative names as one
// text of lines; the CA's certificate; the last CRL number handed out.
constexpr std::string_view kVersion1[] = {
    "CREATE TABLE schema_version (version INTEGER NOT NULL)",
    "CREATE TABLE certificates ("
    " id {id},"
    " serial TEXT NOT NULL UNIQUE,"
    " subject_der {blob} NOT NULL,"
    " subject_text TEXT NOT NULL,"
    " names TEXT NOT NULL,"
    " not_before BIGINT NOT NULL,"
    " not_after BIGINT NOT NULL,"
    " key_algorithm TEXT NOT NULL,"
    " profile TEXT NOT NULL,"
    " fingerprint TEXT NOT NULL UNIQUE,"
    " der {blob} NOT NULL,"
    " made_by TEXT NOT NULL,"
    " key_path TEXT NOT NULL,"
    " certificate_path TEXT NOT NULL,"
    " status TEXT NOT NULL CHECK (status IN ('issued', 'revoked')),"
    " revoked_at BIGINT,"
    " revocation_reason TEXT,"
    " renews TEXT,"
    " issued_at BIGINT NOT NULL)",
    "CREATE INDEX certificates_not_after ON certificates (not_after)",
    // The status first: "what is still valid and ends soon" is one range.
    "CREATE INDEX certificates_status ON certificates (status, not_after, not_before)",
    "CREATE TABLE ca_certificate ("
    " id INTEGER PRIMARY KEY CHECK (id = 1),"
    " der {blob} NOT NULL)",
    "CREATE TABLE crl_state ("
    " id INTEGER PRIMARY KEY CHECK (id = 1),"
    " last_number BIGINT NOT NULL)",
    "INSERT INTO crl_state (id, last_number) VALUES (1, 0)",
};

// Version 2: the names as rows of their own, lower-case, so that a name is
// found through an index instead of a scan of every row's text.
constexpr std::string_view kVersion2[] = {
    "CREATE TABLE certificate_names ("
    " certificate_id BIGINT NOT NULL REFERENCES certificates (id),"
    " name TEXT NOT NULL)",
    "CREATE INDEX certificate_names_name ON certificate_names (name)",
    "CREATE INDEX certificate_names_certificate ON certificate_names (certificate_id)",
};

// Version 3: the ACME server's state, so that a restarted server (or a
// second one on the same PostgreSQL) continues every pending order, and its
// replay nonces, each good once for any of them.
constexpr std::string_view kVersion3[] = {
    "CREATE TABLE acme_objects ("
    " kind TEXT NOT NULL,"
    " id TEXT NOT NULL,"
    " owner TEXT NOT NULL,"
    " lookup TEXT NOT NULL,"
    " body TEXT NOT NULL,"
    " updated_at BIGINT NOT NULL,"
    " PRIMARY KEY (kind, id))",
    "CREATE INDEX acme_objects_lookup ON acme_objects (kind, lookup)",
    "CREATE INDEX acme_objects_owner ON acme_objects (kind, owner, updated_at)",
    "CREATE TABLE acme_nonces (nonce TEXT PRIMARY KEY, expires_at BIGINT NOT NULL)",
    "CREATE INDEX acme_nonces_expiry ON acme_nonces (expires_at)",
};

// Statements run in list order, because later ones refer to tables created by earlier ones.
void run_all(sql_connection& db, std::span<const std::string_view> statements) {
    for (const std::string_view statement : statements)
        db.run(db.dialect(statement), {});
}

// The rows written by version 1 get their names rows.
void fill_names(sql_connection& db) {
    // Only version 1 rows exist at this point, so the joined names text is the only source for the
    // new rows.
    for (const sql_row& row : db.run("SELECT id, names FROM certificates", {})) {
        // A row whose id or names is NULL gets no name rows, and the backfill goes on.
        if (!row[0] || !row[1])
            continue;
        add_name_rows(db, parse_integer(*row[0]), split_names(*row[1]));
    }
}

} // namespace

// The whole text must be digits with an optional leading minus: "12a", " 12", "+5" and values past
// the int64 range all fail.
std::int64_t parse_integer(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        store_fail(kStoreFailed, "not a number in the database: " + text.substr(0, 40));
    return value;
}

// A trailing newline adds no empty name, but blank lines inside do: "a\n\nb" gives {"a", "", "b"},
// and "" gives none.
std::vector<std::string> split_names(const std::string& joined) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < joined.size()) {
        // With no further newline, find returns npos and min clamps it to the size, so the last
        // name runs to the end.
        const std::size_t end = std::min(joined.find('\n', start), joined.size());
        names.push_back(joined.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Only ASCII A to Z are folded; every other byte, including UTF-8, is kept as it is.
std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

void add_name_rows(sql_connection& db, std::int64_t certificate_id,
                   const std::vector<std::string>& names) {
    // Duplicates are judged after lowering, so "Example.com" and "example.com" yield one row.
    std::set<std::string> seen;
    for (const std::string& name : names)
        if (seen.insert(lower_ascii(name)).second)
            db.run("INSERT INTO certificate_names (certificate_id, name) VALUES ($1, $2)",
                   {sql_value::of(certificate_id), sql_value::of(lower_ascii(name))});
}

std::int32_t migrate_store(sql_connection& db, std::int32_t target) {
    // The transaction starts before the table check, so the check, the version read and every step
    // after it run under the writers' lock.
    write_transaction transaction(db);
    const std::vector<std::string> tables = db.table_names();
    const bool ours = std::find(tables.begin(), tables.end(), "schema_version") != tables.end();
    // An empty database counts as version 0; tables without schema_version are refused before
    // anything is written.
    if (!ours && !tables.empty())
        store_fail(kStoreForeign, db.where());
    std::int32_t version = 0;
    if (ours) {
        const std::vector<sql_row> rows = db.run("SELECT max(version) FROM schema_version", {});
        // max() over an empty table returns one NULL row, which is treated as damage.
        if (rows.empty() || !rows[0][0])
            store_fail(kStoreDamaged, db.where());
        version = static_cast<std::int32_t>(parse_integer(*rows[0][0]));
    }
    // The bound is this program's own version, not target, so asking for an older target never
    // hides a newer database.
    if (version > kStoreSchemaVersion)
        store_fail(kStoreTooNew, db.where());
    if (version >= target)
        return version; // the transaction ends unwritten
    // The steps add up: from 0 to 3 all three run, and from 2 to 3 only the third.
    if (version < 1)
        run_all(db, kVersion1);
    if (version < 2 && target >= 2) {
        run_all(db, kVersion2);
        // On a new database the certificates table is still empty, so this adds nothing.
        fill_names(db);
    }
    if (version < 3 && target >= 3)
        run_all(db, kVersion3);
    // The table is cleared first so it keeps a single row holding the current version.
    db.run("DELETE FROM schema_version", {});
    db.run("INSERT INTO schema_version (version) VALUES ($1)",
           {sql_value::of(std::int64_t{target})});
    transaction.commit();
    return target;
}

write_transaction::write_transaction(sql_connection& db) : db_(db) {
    db_.begin_write();
}

write_transaction::~write_transaction() {
    if (!done_)
        db_.rollback();
}

// done_ is set only after commit returns, so a failed commit still leads the destructor to roll
// back.
void write_transaction::commit() {
    db_.commit();
    done_ = true;
}

// Every "{id}" is replaced before any "{blob}".
std::string replace_types(std::string_view sql, std::string_view id, std::string_view blob) {
    std::string out(sql);
    for (const auto& [from, to] :
         {std::pair{std::string_view("{id}"), id}, std::pair{std::string_view("{blob}"), blob}})
        for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at))
            out.replace(at, from.size(), to);
    return out;
}

// For example, 3 gives "$3".
std::string parameter_name(std::size_t number) {
    // Appended rather than "$" + ...: GCC 12 warns falsely about the sum.
    std::string name(1, '$');
    name += std::to_string(number);
    return name;
}
