#pragma once
// The CA's certificates as its store records them: the store of a folder
// opened (holding the CA's own certificate from first use), a row made from
// the record of a certificate, and the jobs on recorded certificates that
// both front ends share: list, export again, import earlier ones.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ca/store.h"
#include "x509/read/cert_record.h"

// The store a CA folder uses (store_url_for: --db, $CERTIVANE_DB, ca.conf,
// else ca.db in the folder). A store without the CA's certificate is given
// the folder's ca.crt, so that a CA made before the store has one at once.
opened_store open_ca_store(const std::string& folder, const std::string& db_url);

// Whether the certificate's extended key usage lists the purpose (OBJECT
// IDENTIFIER content).
bool has_purpose(const x509::Certificate& cert, std::span<const std::uint8_t> purpose);

// What a certificate is for, as the store's profile column says it: "ca",
// "ocsp" (a delegated OCSP responder), "both" (server and client),
// "client", else "server".
std::string certificate_profile(const x509::Certificate& cert);

// "RSA 2048", "EC P-256".
std::string key_algorithm_text(const x509::Certificate& cert);

// The row of a certificate the CA signed, from the record read of it.
stored_certificate certificate_row(const x509::Certificate& cert, std::string made_by,
                                   std::string key_path = {}, std::string certificate_path = {});

// The lower-case hex serial of a record.
std::string serial_text(const x509::Certificate& cert);

// A recorded certificate by serial or, failing that, by name (the newest
// certificate with the name). kStoreNotFound when neither finds one.
store_status find_recorded(certificate_store& store, const std::string& serial_or_name,
                           stored_certificate& out);

// Writes a recorded certificate again as PEM, replacing the file whole.
// 0, or the writer's code with the file in *subject.
std::int32_t export_recorded(const stored_certificate& row, const std::string& path);

// What import made of one certificate in a file.
struct import_result {
    std::string file;
    std::string serial;    // set once the certificate was read
    std::int32_t code = 0; // 0 recorded, kStoreAlreadyRecorded, a reader's or verifier's code
};

// Records the certificates of each file that this CA signed (each one's
// signature checked against the CA's certificate), one result each; a
// certificate already recorded is reported, not recorded twice.
std::vector<import_result> import_certificates(certificate_store& store,
                                               const x509::Certificate& ca,
                                               const std::vector<std::string>& files);

// Days from `now` to `not_after`, rounded down (negative once ended).
std::int64_t days_left(std::int64_t not_after, std::int64_t now);

// How a recorded certificate stands at `now`; expiring: valid and ending
// within kExpiringDays.
enum class recorded_state : std::uint8_t { valid, expiring, expired, not_yet_valid, revoked };
inline constexpr std::int32_t kExpiringDays = 30;
recorded_state state_of(const stored_certificate& row, std::int64_t now);
// "valid", "expiring", "expired", "not yet valid", "revoked".
const char* state_text(recorded_state state);
