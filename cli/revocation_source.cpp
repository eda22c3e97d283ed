/*
 * Opens a folder's CA for the revocation commands, either with its signing key or with only its
 * certificate, then its store and a revocation source over that store. open_revoking_ca fills a
 * caller-owned RevokingCa step by step and stops at the first failure, after the error line. Also
 * turns a CRL number's bytes into decimal text.
 */
#include "cli/revocation_source.h"

#include <optional>
#include <vector>

#include <CLI/CLI.hpp>

#include "ca/folder.h"
#include "ca/result_codes.h"
#include "ca/store_url.h"
#include "cli/ca_job.h"
#include "cli/diagnostics.h"
#include "x509/read/cert_files.h"

int report_store(const store_status& status) {
    return report_error(store_message(status),
                        status.code == kStoreReadOnlyFolder ? kExitFailed : kExitUsage);
}

int open_revoking_ca(const std::string& folder, const std::string& passphrase_file,
                     const std::string& db, bool with_key, RevokingCa* out) {
    // With the key, the passphrase is obtained first and passphrase_in_use is set from it before
    // ca_load_signing_key uses it; both live in `out`.
    if (with_key) {
        if (const int status = ca_key_passphrase(folder, passphrase_file, &out->passphrase,
                                                 &out->passphrase_in_use);
            status != kExitDone)
            return status;
        if (const ca_outcome loaded = ca_load_signing_key(folder, out->passphrase_in_use, &out->ca);
            !loaded.ok())
            return report_ca_outcome(loaded);
    } else {
        // Without the key, only the CA certificate is read, and of the certificates in that file
        // the first is taken.
        out->ca.folder = resolve_ca_folder(folder);
        if (out->ca.folder.empty())
            return report_error("--ca-dir", result_text(kCaFolderUnknown));
        const std::string cert = ca_folder_file(out->ca.folder, kCaCertificateName);
        if (!path_exists(cert))
            return report_error(out->ca.folder, result_text(kCaMissing));
        std::vector<x509::Certificate> certs;
        if (const std::int32_t rc = x509::read_certificate_file(cert, &certs); rc != 0)
            return report_error(cert, result_text(rc));
        out->ca.certificate = std::move(certs.front());
    }
    // The store is opened from the folder resolved in either branch, so both paths use the same
    // folder.
    out->store = open_store(out->ca.folder, store_url_for(out->ca.folder, db));
    if (!out->store.status.ok())
        return report_store(out->store.status);
    out->source = std::make_unique<server::StoreRevocations>(*out->store.store);
    return kExitDone;
}

// Divides the whole big-endian number by ten on each pass, carrying remainders from high bytes to
// low, and prepends each remainder. {0x01, 0x00} (256) gives 6, then 5, then 2: "256". An empty
// span yields "0".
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
