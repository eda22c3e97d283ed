/*
 * Implements certificate_store over one sql_connection, SQLite or PostgreSQL: open_store picks the
 * connection from db_url, migrates its schema and wraps it in sql_store. Every sql_store method
 * runs its work inside guarded, which turns the store_failure thrown by store_fail (and bad_alloc)
 * into the returned store_status. Writes that check a row and then change it run inside a
 * write_transaction and commit as their last step, so a failure thrown earlier skips the commit.
 * Serials pass through store_serial on every lookup and write, so "00:1A" and "1a" reach the same
 * row.
 */
#include "ca/store.h"

#include <ctime>
#include <span>
#include <string_view>
#include <utility>

#include "ca/result_codes.h"
#include "ca/store_schema.h"
#include "ca/store_sql.h"
#include "ca/store_url.h"

namespace {

// The order here is the contract between decode_row, which reads columns by index 0 to 17, and
// insert, which binds $1 to $18 in the same order; adding a column means changing both and the
// width check in decode_row.
constexpr std::string_view kColumns =
    "serial, subject_der, subject_text, names, not_before, not_after, key_algorithm, profile,"
    " fingerprint, der, made_by, key_path, certificate_path, status, revoked_at,"
    " revocation_reason, renews, issued_at";

// Seconds in a day, used for the 30-day window in counts and for expiring_within_days in
// list_statement.
constexpr std::int64_t kDay = 86400;

// Packs the names into one column separated by newlines, e.g. {"a.example", "b.example"} gives
// "a.example\nb.example" and an empty list gives ""; insert refuses any name holding a newline, so
// the separator stays unambiguous.
std::string join_names(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) {
        if (!joined.empty())
            joined += '\n';
        joined += name;
    }
    return joined;
}

// A NULL cell becomes an empty byte vector rather than an error.
std::vector<std::uint8_t> bytes_of(const sql_cell& cell) {
    return cell ? std::vector<std::uint8_t>(cell->begin(), cell->end())
                : std::vector<std::uint8_t>{};
}

// A NULL cell becomes nullopt, so each caller picks its own default with value_or or keeps the
// absence (revoked_at).
std::optional<std::int64_t> integer_of(const sql_cell& cell) {
    if (!cell)
        return std::nullopt;
    return parse_integer(*cell);
}

// Refuses a row whose width is not 18, the count of kColumns. NULL text columns become empty
// strings and NULL times become 0, while revoked_at and renews keep NULL as nullopt.
stored_certificate decode_row(const sql_row& row) {
    if (row.size() != 18)
        store_fail(kStoreFailed, "a row of the wrong width");
    stored_certificate out;
    out.serial = row[0].value_or("");
    out.subject_der = bytes_of(row[1]);
    out.subject_text = row[2].value_or("");
    out.names = split_names(row[3].value_or(""));
    out.not_before = integer_of(row[4]).value_or(0);
    out.not_after = integer_of(row[5]).value_or(0);
    out.key_algorithm = row[6].value_or("");
    out.profile = row[7].value_or("");
    out.fingerprint = row[8].value_or("");
    out.der = bytes_of(row[9]);
    out.made_by = row[10].value_or("");
    out.key_path = row[11].value_or("");
    out.certificate_path = row[12].value_or("");
    // Any status other than "revoked", NULL included, reads back as issued.
    out.state = row[13] == "revoked" ? certificate_state::revoked : certificate_state::issued;
    out.revoked_at = integer_of(row[14]);
    out.revocation_reason = row[15].value_or("");
    out.renews = row[16];
    out.issued_at = integer_of(row[17]).value_or(0);
    return out;
}

// A glob ("*" any run of characters) as a LIKE pattern with "\" escaping.
std::string like_pattern(const std::string& glob) {
    // Lower-cased to match lower(subject_text) in list_statement. Example: "*.Ex_ample" becomes
    // "%.ex\_ample", so "_" matches only itself rather than any one character.
    std::string out;
    for (const char c : lower_ascii(glob)) {
        if (c == '*')
            out += '%';
        else {
            if (c == '%' || c == '_' || c == '\\')
                out += '\\';
            out += c;
        }
    }
    return out;
}

// Lower-cases and drops colons, e.g. "AB:CD" gives "abcd", so either spelling is stored and
// compared the same way.
std::string normal_fingerprint(const std::string& text) {
    std::string out;
    for (const char c : lower_ascii(text))
        if (c != ':')
            out += c;
    return out;
}

// The only certificate_store implementation here; version_ is the schema version migrate_store
// reported, and it decides whether name rows are written.
class sql_store final : public certificate_store {
  public:
    sql_store(std::unique_ptr<sql_connection> db, std::int32_t version)
        : db_(std::move(db)), version_(version) {}

    store_status insert_certificate(const stored_certificate& row) override {
        return guarded([&] { insert(row); });
    }

    // A text that is not hex normalizes to "", which matches no row because insert refuses empty
    // serials, so it ends as kStoreNotFound. insert also refuses a second row with the same
    // serial, so at most one row comes back.
    store_status find_by_serial(const std::string& serial, stored_certificate& out) override {
        return guarded([&] {
            const std::vector<sql_row> rows =
                db_->run("SELECT " + std::string(kColumns) + " FROM certificates WHERE serial = $1",
                         {sql_value::of(store_serial(serial))});
            if (rows.empty())
                store_fail(kStoreNotFound, serial);
            out = decode_row(rows[0]);
        });
    }

    store_status find_by_name(const std::string& name,
                              std::vector<stored_certificate>& out) override {
        return guarded([&] {
            out.clear();
            // Looks the name up in certificate_names, lower-cased, newest issue first with id
            // breaking ties.
            for (const sql_row& row :
                 db_->run("SELECT " + std::string(kColumns) +
                              " FROM certificates WHERE id IN"
                              " (SELECT certificate_id FROM certificate_names WHERE name = $1)"
                              " ORDER BY issued_at DESC, id DESC",
                          {sql_value::of(lower_ascii(name))}))
                out.push_back(decode_row(row));
        });
    }

    store_status list(const store_filter& filter, std::vector<stored_certificate>& out) override {
        return guarded([&] {
            // A failure partway leaves out cleared and partly filled; the caller should trust it
            // only when the status is ok.
            out.clear();
            std::vector<sql_value> params;
            const std::string sql = list_statement(filter, params);
            for (const sql_row& row : db_->run(sql, params))
                out.push_back(decode_row(row));
        });
    }

    store_status counts(std::int64_t now, store_counts& out) override {
        return guarded([&] {
            // One aggregate row with both bounds inclusive. Example: with now = 1000 the second
            // parameter is 1000 + 2592000, and a valid row whose not_after is 2000000 counts as
            // expiring.
            const std::vector<sql_row> rows =
                db_->run("SELECT count(*),"
                         " sum(CASE WHEN status = 'revoked' THEN 1 ELSE 0 END),"
                         " sum(CASE WHEN status = 'issued' AND not_before <= $1 AND not_after >= $1"
                         " THEN 1 ELSE 0 END),"
                         " sum(CASE WHEN status = 'issued' AND not_before <= $1 AND not_after >= $1"
                         " AND not_after <= $2 THEN 1 ELSE 0 END)"
                         " FROM certificates",
                         {sql_value::of(now), sql_value::of(now + 30 * kDay)});
            // Cleared first, and sum() over an empty table yields NULL, which integer_of turns
            // into 0, so an empty store reports all zeros.
            out = {};
            if (rows.empty())
                return;
            out.issued = integer_of(rows[0][0]).value_or(0);
            out.revoked = integer_of(rows[0][1]).value_or(0);
            out.valid = integer_of(rows[0][2]).value_or(0);
            out.expiring = integer_of(rows[0][3]).value_or(0);
        });
    }

    store_status mark_revoked(const std::string& serial, std::int64_t when,
                              const std::string& reason) override {
        return guarded([&] {
            // The status check and the update share one write transaction, as in insert, so a
            // second revocation of the same serial sees the first and fails with
            // kStoreAlreadyRevoked.
            write_transaction transaction(*db_);
            const std::string key = store_serial(serial);
            const std::vector<sql_row> rows =
                db_->run("SELECT status FROM certificates WHERE serial = $1", {sql_value::of(key)});
            if (rows.empty())
                store_fail(kStoreNotFound, serial);
            if (rows[0][0] == "revoked")
                store_fail(kStoreAlreadyRevoked, serial);
            db_->run("UPDATE certificates SET status = 'revoked', revoked_at = $2,"
                     " revocation_reason = $3 WHERE serial = $1",
                     {sql_value::of(key), sql_value::of(when), sql_value::of(reason)});
            transaction.commit();
        });
    }

    store_status revocations(std::vector<stored_revocation>& out) override {
        return guarded([&] {
            out.clear();
            // NULL revoked_at reads as 0 and NULL reason as "". Ties on revoked_at are broken by
            // id, so the CRL order is stable between runs.
            for (const sql_row& row :
                 db_->run("SELECT serial, revoked_at, revocation_reason FROM certificates"
                          " WHERE status = 'revoked' ORDER BY revoked_at, id",
                          {}))
                out.push_back(
                    {row[0].value_or(""), integer_of(row[1]).value_or(0), row[2].value_or("")});
        });
    }

    store_status release_hold(const std::string& serial) override {
        return guarded([&] {
            write_transaction transaction(*db_);
            const std::string key = store_serial(serial);
            const std::vector<sql_row> rows =
                db_->run("SELECT status, revocation_reason FROM certificates WHERE serial = $1",
                         {sql_value::of(key)});
            if (rows.empty())
                store_fail(kStoreNotFound, serial);
            // Only a revoked row whose reason is exactly "certificateHold" can be released;
            // anything else, an issued row included, is kStoreNotOnHold.
            if (rows[0][0] != "revoked" || rows[0][1] != "certificateHold")
                store_fail(kStoreNotOnHold, serial);
            // Clearing both columns to NULL makes decode_row read revoked_at as nullopt and the
            // reason as "", as for a row never revoked.
            db_->run("UPDATE certificates SET status = 'issued', revoked_at = NULL,"
                     " revocation_reason = NULL WHERE serial = $1",
                     {sql_value::of(key)});
            transaction.commit();
        });
    }

    store_status next_crl_number(std::int64_t& out) override {
        return guarded([&] {
            write_transaction transaction(*db_);
            // Increment and read happen in one statement inside a write transaction, so two
            // processes cannot get the same number. A missing id 1 row is reported as
            // kStoreDamaged with the database's location.
            const std::vector<sql_row> rows =
                db_->run("UPDATE crl_state SET last_number = last_number + 1 WHERE id = 1"
                         " RETURNING last_number",
                         {});
            if (rows.empty() || !rows[0][0])
                store_fail(kStoreDamaged, db_->where());
            out = parse_integer(*rows[0][0]);
            transaction.commit();
        });
    }

    store_status set_ca_certificate(const std::vector<std::uint8_t>& der) override {
        return guarded([&] {
            write_transaction transaction(*db_);
            // At most one CA certificate row, id 1; a second call overwrites its DER.
            db_->run("INSERT INTO ca_certificate (id, der) VALUES (1, $1)"
                     " ON CONFLICT (id) DO UPDATE SET der = excluded.der",
                     {sql_value::of(der)});
            transaction.commit();
        });
    }

    store_status ca_certificate(std::vector<std::uint8_t>& der) override {
        return guarded([&] {
            const std::vector<sql_row> rows =
                db_->run("SELECT der FROM ca_certificate WHERE id = 1", {});
            // No row gives an empty vector with an ok status, not kStoreNotFound.
            der = rows.empty() ? std::vector<std::uint8_t>{} : bytes_of(rows[0][0]);
        });
    }

    store_status acme_put(const acme_object& o) override {
        return guarded([&] {
            // A single upsert keyed by (kind, id), so it needs no explicit transaction; updated_at
            // is overwritten too, which is what acme_count reads.
            db_->run("INSERT INTO acme_objects (kind, id, owner, lookup, body, updated_at)"
                     " VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (kind, id) DO UPDATE SET"
                     " owner = excluded.owner, lookup = excluded.lookup, body = excluded.body,"
                     " updated_at = excluded.updated_at",
                     {sql_value::of(o.kind), sql_value::of(o.id), sql_value::of(o.owner),
                      sql_value::of(o.lookup), sql_value::of(o.body), sql_value::of(o.updated_at)});
        });
    }

    store_status acme_get(const std::string& kind, const std::string& id,
                          acme_object& out) override {
        // acme_get and acme_find share acme_select and differ only in the column compared.
        return acme_select("id", kind, id, out);
    }

    store_status acme_find(const std::string& kind, const std::string& lookup,
                           acme_object& out) override {
        return acme_select("lookup", kind, lookup, out);
    }

    store_status acme_count(const std::string& kind, const std::string& owner, std::int64_t since,
                            std::int64_t& out) override {
        return guarded([&] {
            const std::vector<sql_row> rows =
                db_->run("SELECT count(*) FROM acme_objects WHERE kind = $1 AND owner = $2"
                         " AND updated_at >= $3",
                         {sql_value::of(kind), sql_value::of(owner), sql_value::of(since)});
            // Counts rows of one kind and owner whose updated_at is at or after since; a rewritten
            // object counts again because acme_put refreshes updated_at.
            out = rows.empty() ? 0 : integer_of(rows[0][0]).value_or(0);
        });
    }

    store_status acme_add_nonce(const std::string& nonce, std::int64_t expires_at,
                                std::int64_t now) override {
        return guarded([&] {
            // Expired nonces are dropped before each insert. The cut is expires_at < now, so a
            // nonce expiring exactly at now stays, matching the >= test in acme_take_nonce.
            db_->run("DELETE FROM acme_nonces WHERE expires_at < $1", {sql_value::of(now)});
            db_->run("INSERT INTO acme_nonces (nonce, expires_at) VALUES ($1, $2)",
                     {sql_value::of(nonce), sql_value::of(expires_at)});
        });
    }

    store_status acme_take_nonce(const std::string& nonce, std::int64_t now, bool& taken) override {
        return guarded([&] {
            // One statement: of two servers taking the same nonce at once,
            // only one sees its row.
            taken = !db_->run("DELETE FROM acme_nonces WHERE nonce = $1 AND expires_at >= $2"
                              " RETURNING nonce",
                              {sql_value::of(nonce), sql_value::of(now)})
                         .empty();
        });
    }

    bool integrity_ok() override {
        bool ok = false;
        // False both when the check reports a problem and when running it fails.
        return guarded([&] { ok = db_->integrity_ok(); }).ok() && ok;
    }

    std::string where() const override { return db_->where(); }

  private:
    // Only store_failure and bad_alloc are caught; any other exception leaves the method. The work
    // lambdas capture by reference and write out parameters directly, so outputs may be partly
    // written when the status is not ok.
    template <typename Work> store_status guarded(Work work) {
        try {
            work();
            return {};
        } catch (const store_failure& failure) {
            return failure.status;
        } catch (const std::bad_alloc&) {
            return {kStoreFailed, "out of memory"};
        }
    }

    // column is always one of the two literals passed by acme_get and acme_find. The newest match
    // by updated_at wins, and the not-found subject keeps only the first 64 characters of the key.
    store_status acme_select(const char* column, const std::string& kind, const std::string& key,
                             acme_object& out) {
        return guarded([&] {
            const std::vector<sql_row> rows =
                db_->run("SELECT kind, id, owner, lookup, body, updated_at FROM acme_objects"
                         " WHERE kind = $1 AND " +
                             std::string(column) + " = $2 ORDER BY updated_at DESC LIMIT 1",
                         {sql_value::of(kind), sql_value::of(key)});
            if (rows.empty())
                store_fail(kStoreNotFound, kind + " " + key.substr(0, 64));
            const sql_row& r = rows[0];
            out = {r[0].value_or(""), r[1].value_or(""), r[2].value_or(""),
                   r[3].value_or(""), r[4].value_or(""), integer_of(r[5]).value_or(0)};
        });
    }

    void insert(const stored_certificate& row) {
        // Validation runs before the transaction opens: an empty serial (not hex), an empty
        // fingerprint, empty DER, or an empty or newline-holding name is kStoreBadRecord.
        const std::string serial = store_serial(row.serial);
        const std::string fingerprint = normal_fingerprint(row.fingerprint);
        if (serial.empty() || fingerprint.empty() || row.der.empty())
            store_fail(kStoreBadRecord, row.serial);
        for (const std::string& name : row.names)
            if (name.empty() || name.find('\n') != std::string::npos)
                store_fail(kStoreBadRecord, row.serial);
        write_transaction transaction(*db_);
        // Any matching row ends the insert: a row with the same fingerprint is
        // kStoreAlreadyRecorded, otherwise the serial belongs to another certificate, e.g. serial
        // "1a" stored with fingerprint "ab.." against a new "cd.." gives kStoreDuplicateSerial.
        for (const sql_row& found :
             db_->run("SELECT fingerprint FROM certificates WHERE serial = $1 OR fingerprint = $2",
                      {sql_value::of(serial), sql_value::of(fingerprint)}))
            store_fail(found[0] == fingerprint ? kStoreAlreadyRecorded : kStoreDuplicateSerial,
                       serial);
        // A certificate is renewed once: of two renewals running at once,
        // the one whose row comes second is refused here, under the
        // writers' lock, before its files appear.
        if (row.renews && !db_->run("SELECT 1 FROM certificates WHERE renews = $1",
                                    {sql_value::of(store_serial(*row.renews))})
                               .empty())
            store_fail(kStoreAlreadyRenewed, *row.renews);
        // issued_at 0 becomes the current time; renews is stored normalized so the renewal check
        // above compares like with like. RETURNING id gives the key the name rows point to.
        const std::vector<sql_row> id = db_->run(
            "INSERT INTO certificates (" + std::string(kColumns) +
                ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16,"
                " $17, $18) RETURNING id",
            {sql_value::of(serial), sql_value::of(row.subject_der), sql_value::of(row.subject_text),
             sql_value::of(join_names(row.names)), sql_value::of(row.not_before),
             sql_value::of(row.not_after), sql_value::of(row.key_algorithm),
             sql_value::of(row.profile), sql_value::of(fingerprint), sql_value::of(row.der),
             sql_value::of(row.made_by), sql_value::of(row.key_path),
             sql_value::of(row.certificate_path),
             sql_value::of(
                 std::string(row.state == certificate_state::revoked ? "revoked" : "issued")),
             sql_value::of(row.revoked_at), sql_value::of(row.revocation_reason),
             sql_value::of(row.renews ? std::optional(store_serial(*row.renews)) : std::nullopt),
             sql_value::of(row.issued_at != 0 ? row.issued_at
                                              : static_cast<std::int64_t>(std::time(nullptr)))});
        if (id.empty() || !id[0][0])
            store_fail(kStoreFailed, "no id for the new row");
        // Rows in certificate_names, which find_by_name and the name pattern in list read, are
        // written only when the opened schema is version 2 or later.
        if (version_ >= 2)
            add_name_rows(*db_, parse_integer(*id[0][0]), row.names);
        // Commit comes last, after the name rows, so the certificate and its names are written
        // together.
        transaction.commit();
    }

    std::unique_ptr<sql_connection> db_;
    std::int32_t version_;
};

} // namespace

// Each value is appended to params and referenced by the name parameter_name gives for its 1-based
// position, so the SQL text and params stay in step. Example: only_valid, a name pattern and a
// limit bind now first (used twice), the pattern second and the limit third. "WHERE 1 = 1" lets
// every condition start with AND.
std::string list_statement(const store_filter& filter, std::vector<sql_value>& params) {
    // A filter time of 0 means the current time.
    const std::int64_t now = filter.now != 0 ? filter.now : std::time(nullptr);
    params.clear();
    const auto param = [&](sql_value value) {
        params.push_back(std::move(value));
        return parameter_name(params.size());
    };
    std::string sql = "SELECT " + std::string(kColumns) + " FROM certificates WHERE 1 = 1";
    // Expiring rows must be issued with not_after in [now, now + days]; not_before is not checked
    // here, unlike only_valid.
    if (filter.expiring_within_days) {
        sql +=
            " AND status = 'issued' AND not_after >= " + param(sql_value::of(now)) +
            " AND not_after <= " + param(sql_value::of(now + *filter.expiring_within_days * kDay));
    }
    if (filter.only_revoked)
        sql += " AND status = 'revoked'";
    if (filter.only_valid) {
        const std::string at = param(sql_value::of(now));
        sql += " AND status = 'issued' AND not_before <= " + at + " AND not_after >= " + at;
    }
    if (!filter.name_pattern.empty()) {
        // The one pattern parameter is used twice: a match on any name row or on the lower-cased
        // subject text selects the certificate.
        const std::string like = param(sql_value::of(like_pattern(filter.name_pattern)));
        sql += " AND (id IN (SELECT certificate_id FROM certificate_names WHERE name LIKE " + like +
               " ESCAPE '\\') OR lower(subject_text) LIKE " + like + " ESCAPE '\\')";
    }
    sql += " ORDER BY issued_at DESC, id DESC";
    if (filter.limit)
        sql += " LIMIT " + param(sql_value::of(*filter.limit));
    return sql;
}

// Throws; each caller in this document runs inside guarded or the try in open_store, which turns
// it back into a store_status.
void store_fail(std::int32_t code, std::string subject) {
    throw store_failure{{code, std::move(subject)}};
}

// Example: subject "1a" and a not-found code give "1a: " followed by that code's text; an empty
// subject gives the text alone.
std::string store_message(const store_status& status) {
    const std::string_view text = result_text(status.code);
    return status.subject.empty() ? std::string(text) : status.subject + ": " + std::string(text);
}

// Drops colons and leading zeros and lower-cases: "00:1A:ff" gives "1aff". Any non-hex character
// makes the whole result "", e.g. "0x1a". An all-zero text such as "00" or "0:0" gives "0", while
// "" stays "".
std::string store_serial(const std::string& text) {
    std::string out;
    for (const char c : lower_ascii(text)) {
        if (c == ':')
            continue;
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return {};
        if (out.empty() && c == '0')
            continue;
        out += c;
    }
    if (out.empty() && !text.empty() && text.find_first_not_of("0:") == std::string::npos)
        out = "0";
    return out;
}

// An empty db_url opens SQLite in the CA folder, any other opens PostgreSQL. When opening or
// migrating fails, status carries the failure and store stays null.
opened_store open_store(const std::string& ca_folder, const std::string& db_url,
                        const store_open_options& options) {
    opened_store out;
    try {
        std::unique_ptr<sql_connection> db;
        if (db_url.empty())
            db = open_sqlite_connection(ca_folder);
        else
            db = open_postgres_connection(db_url);
        const std::int32_t version = migrate_store(*db, options.schema_version);
        out.store = std::make_unique<sql_store>(std::move(db), version);
    } catch (const store_failure& failure) {
        out.status = failure.status;
    } catch (const std::bad_alloc&) {
        out.status = {kStoreFailed, "out of memory"};
    }
    return out;
}
