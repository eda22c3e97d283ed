#pragma once
// The CA's store as the responder's source of revocation facts: a serial
// the store knows is good or revoked, one it does not is unknown.

#include <functional>
#include <mutex>

#include "ca/store.h"
#include "server/responder.h"

namespace server {

class StoreRevocations : public RevocationSource {
  public:
    explicit StoreRevocations(certificate_store& store) : store_(store) {}
    SerialStatus status(std::span<const std::uint8_t> serial) override;
    std::vector<crl_entry> revoked() override;
    std::uint64_t revision() override;
    std::vector<std::uint8_t> next_crl_number() override;

    // Why the last call could not read the store (ok when it could).
    store_status last_failure();

    // Other work on the same store (the server recording its renewed
    // responder), in turn with the responder's reads.
    void exclusive(const std::function<void(certificate_store&)>& work);

  private:
    certificate_store& store_;
    // The store's connection is one per process: calls take turns.
    std::mutex mutex_;
    store_status failure_;
};

} // namespace server
