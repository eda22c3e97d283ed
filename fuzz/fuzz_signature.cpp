// The signature check as the viewer runs it after the walk. The first input
// byte chooses what the rest is:
//   0: the certificate, checked against the genuine issuer "Fuzz Root" in a
//      temporary root store;
//   1: the issuer's certificate (DER, stored as the PEM file the store wants),
//      against which a genuine certificate it signed is checked;
//   2: the issuer file's raw contents, likewise.
// Its next bit picks the genuine certificate of modes 1 and 2: PKCS#1 v1.5 or
// PSS.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/base64.h"
#include "temp_dir.h"
#include "x509/read/cert_cursor.h"
#include "x509/read/cert_walk.h"
#include "x509/read/signature_check.h"
#include "x509/read/string_fields.h"

namespace {

struct Fixtures {
    std::string issuer_pem;
    std::vector<std::uint8_t> leaf[2];
    std::filesystem::path store;
    std::filesystem::path issuer_path;
    bool issuer_replaced = false;
};

Fixtures& fixtures() {
    static Fixtures f;
    return f;
}

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

void put_issuer(const void* data, std::size_t size) {
    if (!certivane_fuzz::write_file(fixtures().issuer_path, data, size))
        std::abort();
}

// The DER as a PEM file with 64-character lines.
std::string pem_of(const std::uint8_t* der, std::size_t size) {
    std::string base64(4 * ((size + 2) / 3), '\0');
    if (CharToBase64(der, static_cast<std::uint32_t>(size), base64.data()) != 0)
        std::abort();
    std::string pem = "-----BEGIN CERTIFICATE-----\n";
    for (std::size_t i = 0; i < base64.size(); i += 64)
        pem += base64.substr(i, 64) + "\n";
    return pem + "-----END CERTIFICATE-----\n";
}

// The viewer's sequence: walk, then the check from the TBSCertificate's tag
// found as the window finds it.
void check(CertView cert) {
    Shown shown;
    CertWalk walk;
    if (walk_certificate(shown.fields(), cert, &walk) != 0)
        return;
    std::uint64_t cursor = 1;
    pos_update(cert, &cursor);
    cursor -= 1;
    const SignatureVerdict verdict =
        signature_verdict(fixtures().store, shown.issuer[5].value, shown.algorithm.value,
                          walk.tbs_length, walk.alg_length, cert, cursor);
    const std::string_view text = signature_verdict_text(verdict);
    if (text.empty())
        __builtin_trap(); // every check ends in a verdict with its text
    // Replaying seeds with CERTIVANE_FUZZ_VERBOSE set shows their verdicts.
    static const bool verbose = std::getenv("CERTIVANE_FUZZ_VERBOSE") != nullptr;
    if (verbose)
        std::fprintf(stderr, "verdict: %.*s\n", static_cast<int>(text.size()), text.data());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fixtures& f = fixtures();
    const std::string dir = CERTIVANE_FUZZ_DIR "/fixtures/";
    f.issuer_pem = certivane_fuzz::read_file(dir + "issuer.pem");
    f.leaf[0] = bytes_of(certivane_fuzz::read_file(dir + "leaf_pkcs1.der"));
    f.leaf[1] = bytes_of(certivane_fuzz::read_file(dir + "leaf_pss.der"));
    if (f.issuer_pem.empty() || f.leaf[0].empty() || f.leaf[1].empty())
        std::abort();
    f.store = certivane_fuzz::temp_dir() / "RootCA";
    std::filesystem::create_directory(f.store);
    f.issuer_path = f.store / "Fuzz Root.crt";
    put_issuer(f.issuer_pem.data(), f.issuer_pem.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    Fixtures& f = fixtures();
    const std::uint8_t* rest = data + 1;
    const std::size_t rest_size = size - 1;
    switch (data[0] % 3) {
    case 0:
        if (f.issuer_replaced) {
            put_issuer(f.issuer_pem.data(), f.issuer_pem.size());
            f.issuer_replaced = false;
        }
        check(CertView{rest, rest_size});
        return 0;
    case 1: {
        const std::string pem = pem_of(rest, rest_size);
        put_issuer(pem.data(), pem.size());
        break;
    }
    default:
        put_issuer(rest, rest_size);
    }
    f.issuer_replaced = true;
    // The vector's block is exactly the certificate's size, so that reads
    // past it are reported.
    const std::vector<std::uint8_t>& leaf = f.leaf[(data[0] / 3) % 2];
    check(CertView{leaf.data(), leaf.size()});
    return 0;
}
