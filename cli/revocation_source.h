#pragma once
// What `revoke`, `unrevoke`, `crl` and `serve` share: the --db option, the
// CA of the folder with its store, and how a store that cannot be used is
// told.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "ca/issuance.h"
#include "ca/store.h"
#include "cli/ca_job.h"
#include "server/store_source.h"

namespace CLI {
class App;
}

struct RevokingCa {
    ca_signing_key ca; // the key only when asked for
    // ca.key's passphrase when it has one and the key was asked for, kept
    // for what signs later (the ACME server); `passphrase_in_use` points at
    // it then.
    std::optional<keys::Passphrase> passphrase;
    const keys::Passphrase* passphrase_in_use = nullptr;
    opened_store store;
    std::unique_ptr<server::StoreRevocations> source;
};

// The CA of the folder, its key when `with_key` (its passphrase asked for
// when it has one), and its store. 0, or the exit status after the error
// line: 2 for a store that cannot be read or reached, 3 for a read-only one.
int open_revoking_ca(const std::string& folder, const std::string& passphrase_file,
                     const std::string& db, bool with_key, RevokingCa* out);

// The error line of a store failure, and its exit status.
int report_store(const store_status& status);

// A CRL number's INTEGER content in decimal.
std::string crl_number_text(std::span<const std::uint8_t> number);
