#pragma once
// Revocation in the CA's store, for both front ends: revoking certificates
// (by serial or by file, refusing by name one this CA did not issue), taking
// back a hold, and the CA's revocation list: signed with the CA's key,
// numbered from the store (strictly increasing, also across machines that
// share a PostgreSQL store), kept in the CA folder as crl.pem (the latest)
// and written to the file asked for.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ca/issuance.h"
#include "ca/store.h"
#include "der/revocation_reason.h"
#include "x509/write/crl_writer.h"

inline constexpr char kCaCrlName[] = "crl.pem";
inline constexpr std::int32_t kCrlDefaultDays = 7;
inline constexpr std::int32_t kCrlMaxDays = 366;

// One certificate named to `revoke` or `unrevoke`: a serial in hex (colons
// allowed) or a certificate file.
struct revocation_target {
    std::string given;
    std::string serial;    // store_serial() form, once known
    std::string subject;   // RFC 4514, when read from a file or the store
    std::int32_t code = 0; // 0 done; kStoreAlreadyRevoked, kStoreNotFound, kStoreNotOnHold,
                           // kCaNotIssuedHere, kCaNotSerialOrFile or a reader's code
};

// Revokes each target at `at` for the reason (none: no reason code). A file
// whose certificate the store does not know yet is checked against the CA
// and recorded first. The targets come back with their codes; a store that
// cannot be used is the returned status.
store_status ca_revoke(certificate_store& store, const x509::Certificate& ca,
                       std::optional<der::RevocationReason> reason, std::int64_t at,
                       std::vector<revocation_target>* targets);

// Takes back the holds of the targets (certificateHold only).
store_status ca_unrevoke(certificate_store& store, const x509::Certificate& ca,
                         std::vector<revocation_target>* targets);

// The CRL entries of the store's revocations.
store_status crl_entries(certificate_store& store, std::vector<crl_entry>* out);

// The INTEGER content of the store's next CRL number.
store_status next_crl_number(certificate_store& store, std::vector<std::uint8_t>* out);

struct ca_crl_params {
    std::optional<std::int32_t> days; // none: kCrlDefaultDays
    std::string out_path;             // empty: crl.pem in the folder only
    bool der = false;                 // out_path as DER instead of PEM
};

struct ca_crl_outcome {
    ca_outcome outcome;
    std::string crl_path;             // the folder's crl.pem
    std::vector<std::uint8_t> number; // the CRL number's INTEGER content
    std::size_t entries = 0;
    std::int64_t this_update = 0;
    std::int64_t next_update = 0;
};

// The CRL of the entries, numbered `number`, signed by the CA.
ca_crl_outcome ca_crl(const ca_crl_params& params, const ca_signing_key& ca,
                      std::span<const crl_entry> entries, std::span<const std::uint8_t> number);

// A serial's hex (store form) as INTEGER content, and back.
std::vector<std::uint8_t> serial_integer(const std::string& hex);
std::string serial_hex(std::span<const std::uint8_t> integer);
