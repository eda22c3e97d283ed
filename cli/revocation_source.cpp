#include "cli/revocation_source.h"

#include <optional>

#include "cli/ca_job.h"
#include "cli/diagnostics.h"
#include "jobs/ca_revocation.h"

server::SerialStatus CaRevocations::status(std::span<const std::uint8_t>) {
    // Without a record of what the CA issued, no serial is known to be good.
    return {};
}

std::vector<crl_entry> CaRevocations::revoked() {
    return {};
}

std::uint64_t CaRevocations::revision() {
    return 0;
}

std::vector<std::uint8_t> CaRevocations::next_crl_number() {
    const std::lock_guard lock(mutex_);
    return ca_next_crl_number(folder_);
}

int open_revoking_ca(const std::string& folder, const std::string& passphrase_file,
                     ca_signing_key* ca, std::unique_ptr<CaRevocations>* revocations) {
    std::optional<keys::Passphrase> passphrase;
    const keys::Passphrase* use = nullptr;
    if (const int status = ca_key_passphrase(folder, passphrase_file, &passphrase, &use);
        status != kExitDone)
        return status;
    if (const ca_outcome loaded = ca_load_signing_key(folder, use, ca); !loaded.ok())
        return report_ca_outcome(loaded);
    *revocations = std::make_unique<CaRevocations>(ca->folder);
    return kExitDone;
}

std::string crl_number_text(std::span<const std::uint8_t> number) {
    // Decimal of a big-endian magnitude, by repeated division by ten.
    std::vector<std::uint8_t> value(number.begin(), number.end());
    std::string digits;
    bool nonzero = true;
    while (nonzero) {
        nonzero = false;
        unsigned remainder = 0;
        for (std::uint8_t& byte : value) {
            const unsigned current = remainder * 256 + byte;
            byte = static_cast<std::uint8_t>(current / 10);
            remainder = current % 10;
            nonzero = nonzero || byte != 0;
        }
        digits.insert(digits.begin(), static_cast<char>('0' + remainder));
    }
    return digits;
}
