#pragma once
// Where `crl` and `serve` read the CA's revocations: the CA folder's
// records, behind the server room's RevocationSource.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "jobs/ca.h"
#include "server/responder.h"

class CaRevocations : public server::RevocationSource {
  public:
    explicit CaRevocations(std::string folder) : folder_(std::move(folder)) {}
    server::SerialStatus status(std::span<const std::uint8_t> serial) override;
    std::vector<crl_entry> revoked() override;
    std::uint64_t revision() override;
    std::vector<std::uint8_t> next_crl_number() override;

  private:
    std::string folder_;
    std::mutex mutex_;
};

// The CA of the folder (its key's passphrase asked for when it has one)
// and its revocations. 0, or the exit status after the error line.
int open_revoking_ca(const std::string& folder, const std::string& passphrase_file,
                     ca_signing_key* ca, std::unique_ptr<CaRevocations>* revocations);

// A CRL number's INTEGER content in decimal.
std::string crl_number_text(std::span<const std::uint8_t> number);
