/*
 * Adapts the CA's certificate_store to RevocationSource. Each method takes mutex_, so the
 * responder's threads and work passed to exclusive use the store one at a time. A failed store
 * read is recorded in failure_ for last_failure instead of aborting, and the method then returns
 * its empty or default value.
 */
#include "server/store_source.h"

#include <functional>
#include <string>

#include "ca/result_codes.h"
#include "ca/revocation.h"

namespace server {

SerialStatus StoreRevocations::status(std::span<const std::uint8_t> serial) {
    const std::lock_guard lock(mutex_);
    stored_certificate row;
    // The store is searched by the serial's hex form from serial_hex.
    const store_status found = store_.find_by_serial(serial_hex(serial), row);
    if (!found.ok()) {
        // Not found is an answer (unknown); anything else is a failure the
        // responder cannot hide behind "good".
        if (found.code != kStoreNotFound)
            failure_ = found;
        // The default SerialStatus is unknown, with no time or reason.
        return {};
    }
    // Any state other than revoked counts as good.
    if (row.state != certificate_state::revoked)
        return {ocsp_cert_status::good, 0, std::nullopt};
    SerialStatus s{ocsp_cert_status::revoked, row.revoked_at.value_or(0), std::nullopt};
    // Reason text that does not parse leaves the reason empty.
    if (const auto reason = der::revocation_reason_from_text(row.revocation_reason))
        s.reason = reason;
    return s;
}

std::vector<crl_entry> StoreRevocations::revoked() {
    const std::lock_guard lock(mutex_);
    std::vector<crl_entry> entries;
    if (const store_status s = crl_entries(store_, &entries); !s.ok())
        failure_ = s;
    return entries;
}

std::uint64_t StoreRevocations::revision() {
    const std::lock_guard lock(mutex_);
    // The revoked rows' count and latest time change with every revocation
    // and every hold taken back (which lowers the count).
    store_counts counts;
    // On failure the revision is 0.
    if (const store_status s = store_.counts(0, counts); !s.ok()) {
        failure_ = s;
        return 0;
    }
    // Example: 5 revoked rows, whose first listed row was revoked at T, give 5 × 1000003 + T + the
    // hash of its serial; the unsigned arithmetic wraps on overflow.
    std::uint64_t revision = static_cast<std::uint64_t>(counts.revoked);
    store_filter filter;
    filter.only_revoked = true;
    filter.limit = 1;
    std::vector<stored_certificate> newest;
    // If listing fails or returns no row, the revision is the count alone.
    if (store_.list(filter, newest).ok() && !newest.empty())
        revision = revision * 1000003u +
                   static_cast<std::uint64_t>(newest[0].revoked_at.value_or(0)) +
                   std::hash<std::string>{}(newest[0].serial);
    return revision;
}

std::vector<std::uint8_t> StoreRevocations::next_crl_number() {
    const std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> number;
    if (const store_status s = ::next_crl_number(store_, &number); !s.ok())
        failure_ = s;
    return number;
}

// The work runs while mutex_ is held, so it never overlaps the responder's reads.
void StoreRevocations::exclusive(const std::function<void(certificate_store&)>& work) {
    const std::lock_guard lock(mutex_);
    work(store_);
}

// failure_ is assigned only on failed reads; none of these methods sets it back.
store_status StoreRevocations::last_failure() {
    const std::lock_guard lock(mutex_);
    return failure_;
}

} // namespace server
