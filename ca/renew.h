#pragma once
// Renewal: a certificate the CA issued made again with a new serial and a
// new validity, for the same names, subject and profile, recorded as
// renewing the old one. Its files are written where the old ones were and
// the old ones kept beside them as NAME.crt.1 and NAME.key.1, all in one
// publish step.
//
// The order of a renewal: sign; write every file under its temporary name;
// record the new row (refused when another process renewed the same
// certificate first); only then put the files in place. A folder that
// cannot be written therefore records nothing and leaves the old files as
// they were, and a certificate whose files appear is always recorded.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ca/issuance.h"
#include "ca/store.h"
#include "keys/passphrase.h"

struct ca_renew_params {
    std::string folder; // empty: default_ca_folder()
    // What to renew: a recorded serial, or else a certificate file (with its
    // key file; empty: the certificate's path with ".key" for its extension).
    std::string serial;
    std::string cert_path;
    std::string key_path;
    bool reuse_key = false;                    // keep the key (its public half is taken again)
    std::optional<std::int32_t> validity_days; // none: the old certificate's lifetime
    std::string made_by = "cli-renew";
    const keys::Passphrase* ca_passphrase = nullptr;
    const std::atomic<bool>* cancel = nullptr;
};

struct ca_renew_outcome {
    ca_outcome outcome; // the paths written, names, not_after, or where it stopped
    std::string old_serial;
    std::string new_serial;
};

// Renews one certificate, recording it in `store`.
ca_renew_outcome ca_renew(const ca_renew_params& params, certificate_store& store);

// Whether a recorded certificate is due at `now`: not revoked, not renewed
// already, issued here (its files' paths recorded, not through ACME), and
// with less than a third of its lifetime left (or less than `within_days`
// days, when given).
struct renewal_candidate {
    stored_certificate row;
    bool acme = false; // made through ACME: its client renews it, we do not
};
store_status due_for_renewal(certificate_store& store, std::int64_t now,
                             std::optional<std::int32_t> within_days,
                             std::vector<renewal_candidate>& out);

// True for a certificate obtained through the ACME server.
bool made_through_acme(const stored_certificate& row);
