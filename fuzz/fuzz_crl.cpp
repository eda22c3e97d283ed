// CRL reading: arbitrary bytes as a DER CRL or a PEM file of them, and, when
// read, a lookup of each entry's serial and the signature check under a
// fixed issuer (which must refuse whatever it was not signed by).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "x509/read/cert_files.h"
#include "x509/read/crl_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    std::vector<x509::Crl> crls;
    if (x509::crls_from_bytes(bytes, &crls) != 0)
        return 0;
    static const x509::Certificate issuer = [] {
        x509::Certificate cert;
        std::vector<x509::Certificate> read;
        if (x509::read_certificate_file(CERTIVANE_FUZZ_DIR "/fixtures/crl_issuer.pem", &read) == 0)
            cert = read.front();
        return cert;
    }();
    for (const x509::Crl& crl : crls) {
        for (const x509::RevokedEntry& e : crl.entries)
            if (crl.find(crl.bytes(e.serial)) == nullptr)
                __builtin_trap();
        if (crl.next_update && *crl.next_update < crl.this_update)
            __builtin_trap();
        x509::verify_crl_signature(crl, issuer);
    }
    return 0;
}
