#pragma once
// The CA's memory: one row for every certificate it signs, the CA's own
// certificate and its CRL numbers, in SQLite (ca.db in the CA folder, the
// default) or in PostgreSQL (a CA shared by several machines or servers).
//
// The store parses no certificate: callers hand it the fields of the record
// they already read. It holds no secret either; the CA key stays a file.
//
// A store that opens is at the program's schema version: older schemas are
// migrated in one transaction on open; a newer one, a damaged file or a
// database of something else is refused before anything is written.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The SQLite database in a CA folder, and the folder's settings file.
inline constexpr char kStoreFileName[] = "ca.db";
inline constexpr char kCaConfName[] = "ca.conf";

// The environment variable naming the database when no --db is given.
inline constexpr char kStoreUrlVariable[] = "CERTIVANE_DB";

// The schema this program reads and writes.
inline constexpr std::int32_t kStoreSchemaVersion = 3;

// Why a call failed (ca/result_codes.h) and what it is about: the file or
// folder, the server's host:port, the serial.
struct store_status {
    std::int32_t code = 0;
    std::string subject;
    bool ok() const { return code == 0; }
};

// One line for the user: "<subject>: <text>" (or the text alone).
std::string store_message(const store_status& status);

enum class certificate_state : std::uint8_t { issued, revoked };

// One certificate the CA signed.
struct stored_certificate {
    std::string serial; // hex, as store_serial() writes it
    std::vector<std::uint8_t> subject_der;
    std::string subject_text;       // RFC 4514
    std::vector<std::string> names; // the alternative names, in certificate order
    std::int64_t not_before = 0;    // unix seconds
    std::int64_t not_after = 0;
    std::string key_algorithm; // "RSA 2048", "EC P-256"
    std::string profile;       // server, client, both, ca
    std::string fingerprint;   // SHA-256 of the DER, lower-case hex
    std::vector<std::uint8_t> der;
    std::string made_by;          // cli-issue, cli-sign, window, acme:<account>
    std::string key_path;         // written for it, when issued here; may be empty
    std::string certificate_path; // likewise
    certificate_state state = certificate_state::issued;
    std::optional<std::int64_t> revoked_at;
    std::string revocation_reason;
    std::optional<std::string> renews; // the serial this one replaces
    std::int64_t issued_at = 0;        // 0: the time it is inserted
};

// A serial number as the store keeps it: lower-case hex without colons or
// leading zeros. Empty for a text that is not hex.
std::string store_serial(const std::string& text);

// What list() returns. Every condition given must hold; newest first.
struct store_filter {
    std::optional<std::int32_t> expiring_within_days; // not revoked, not_after in [now, now + days]
    bool only_revoked = false;
    bool only_valid = false;  // not revoked and now within its validity
    std::string name_pattern; // "*" matches any run of characters; case does not matter
    std::int64_t now = 0;     // 0: the current time
    std::optional<std::int64_t> limit;
};

// One revoked certificate, as a CRL lists it.
struct stored_revocation {
    std::string serial; // hex, as store_serial() writes it
    std::int64_t revoked_at = 0;
    std::string reason; // RFC 5280's spelling ("keyCompromise"), empty when none was given
};

struct store_counts {
    std::int64_t issued = 0; // every certificate recorded
    std::int64_t valid = 0;  // not revoked and within its validity
    std::int64_t revoked = 0;
    std::int64_t expiring = 0; // valid and ending within 30 days
};

// One object of the ACME server (an account, order or authorization) as the
// store keeps it: the server's JSON document, with the account that owns it
// and one text it is looked up by (an account's key thumbprint). The store
// reads none of the document, so that the protocol's rules stay in one room.
struct acme_object {
    std::string kind; // "account", "order", "authz"
    std::string id;
    std::string owner;  // the account's id; empty for an account
    std::string lookup; // may be empty
    std::string body;   // JSON
    std::int64_t updated_at = 0;
};

class certificate_store {
  public:
    virtual ~certificate_store() = default;

    // Records one certificate. A serial already recorded for another
    // certificate: kStoreDuplicateSerial; the very same certificate again
    // (same fingerprint): kStoreAlreadyRecorded, nothing changed. A row
    // renewing a serial that another row renews already:
    // kStoreAlreadyRenewed (a certificate is renewed once).
    virtual store_status insert_certificate(const stored_certificate& row) = 0;
    // kStoreNotFound when no row has the serial.
    virtual store_status find_by_serial(const std::string& serial, stored_certificate& out) = 0;
    // Every certificate naming `name` (an alternative name, case ignored),
    // newest first.
    virtual store_status find_by_name(const std::string& name,
                                      std::vector<stored_certificate>& out) = 0;
    virtual store_status list(const store_filter& filter, std::vector<stored_certificate>& out) = 0;
    virtual store_status counts(std::int64_t now, store_counts& out) = 0;
    // kStoreNotFound, or kStoreAlreadyRevoked leaving the first revocation.
    virtual store_status mark_revoked(const std::string& serial, std::int64_t when,
                                      const std::string& reason) = 0;
    // Every revoked certificate, oldest revocation first: only what a CRL needs.
    virtual store_status revocations(std::vector<stored_revocation>& out) = 0;
    // Takes back a revocation on hold (reason certificateHold): the row is
    // issued again. kStoreNotFound, or kStoreNotOnHold leaving it as it is.
    virtual store_status release_hold(const std::string& serial) = 0;
    // The next CRL number: 1 first, then strictly increasing, never handed
    // out twice even to processes asking at once.
    virtual store_status next_crl_number(std::int64_t& out) = 0;
    virtual store_status set_ca_certificate(const std::vector<std::uint8_t>& der) = 0;
    // Empty when none is recorded.
    virtual store_status ca_certificate(std::vector<std::uint8_t>& der) = 0;
    // Writes the object, replacing the one of the same kind and id.
    virtual store_status acme_put(const acme_object& object) = 0;
    // kStoreNotFound when there is none.
    virtual store_status acme_get(const std::string& kind, const std::string& id,
                                  acme_object& out) = 0;
    virtual store_status acme_find(const std::string& kind, const std::string& lookup,
                                   acme_object& out) = 0;
    // How many objects of a kind an account owns that were written since `since`.
    virtual store_status acme_count(const std::string& kind, const std::string& owner,
                                    std::int64_t since, std::int64_t& out) = 0;
    // Replay nonces: each is taken once, by any server sharing the store.
    // Adding one also drops those expired before `now`.
    virtual store_status acme_add_nonce(const std::string& nonce, std::int64_t expires_at,
                                        std::int64_t now) = 0;
    // `taken` is true when the nonce was issued, unexpired and not yet used.
    virtual store_status acme_take_nonce(const std::string& nonce, std::int64_t now,
                                         bool& taken) = 0;
    // SQLite's integrity check; the server's own consistency on PostgreSQL.
    virtual bool integrity_ok() = 0;
    // "ca.db at /path" or "postgres at host:port", for messages.
    virtual std::string where() const = 0;
};

struct store_open_options {
    // Only the migration tests build an older schema.
    std::int32_t schema_version = kStoreSchemaVersion;
};

struct opened_store {
    store_status status;
    std::unique_ptr<certificate_store> store; // set when status is ok
};

// Opens the CA's store: `db_url` empty means ca.db in `ca_folder` (made on
// first use, owner-only); postgresql:// or postgres:// a server.
opened_store open_store(const std::string& ca_folder, const std::string& db_url,
                        const store_open_options& options = {});

// The database a CA command uses: `explicit_url` (--db) when given, else
// $CERTIVANE_DB, else the "db = ..." line of the folder's ca.conf, else
// empty (ca.db in the folder).
std::string store_url_for(const std::string& ca_folder, const std::string& explicit_url);

// The value of a "<key> = ..." line of the folder's ca.conf (db, crl_url,
// ocsp_url); empty when there is none.
std::string ca_conf_value(const std::string& ca_folder, std::string_view key);

// Writes (or replaces, or with an empty value removes) the "<key> = value"
// line of the folder's ca.conf, keeping its other lines; replaced whole.
store_status write_ca_conf_value(const std::string& ca_folder, std::string_view key,
                                 const std::string& value);

// Writes (or replaces) the "db = URL" line of the folder's ca.conf, keeping
// its other lines; the file is replaced whole. An empty URL removes the line.
store_status write_store_url(const std::string& ca_folder, const std::string& url);
