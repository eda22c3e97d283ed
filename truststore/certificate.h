#pragma once
// The certificates the trust stores hold: a CA certificate read from a file
// to install, and those read back from each store to list or compare. A
// store entry is matched by its exact DER bytes, never by its name alone.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trust {

// What the stores and their listings need to know of one certificate.
struct CertificateFacts {
    std::vector<std::uint8_t> der;
    std::string common_name;    // the subject's common name; empty when it has none
    std::string subject_text;   // the subject's attribute values joined, for one without
    std::int64_t not_after = 0; // seconds since 1970-01-01 00:00:00 UTC
    bool is_ca = false;         // basic constraints with CA:TRUE
    std::array<std::uint8_t, 32> sha256{};

    // The SHA-256 fingerprint as 64 upper-case hex digits.
    std::string fingerprint() const;
    // The CA's name in every store: "Certivane <common name> <first 8 hex
    // digits of the fingerprint>".
    std::string unique_name() const;
    // That name as a file name: only [A-Za-z0-9._-], anything else '_'.
    std::string file_name() const;
    // The PEM text: header, 64-column Base64 lines, footer, final newline.
    std::string pem() const;
};

// Reads one DER certificate; 0, or kTrustBadCertificate.
std::int32_t read_certificate_facts(std::span<const std::uint8_t> der, CertificateFacts* out);

// One "-----BEGIN <label>-----" ... "-----END <label>-----" block of a text.
struct PemBlock {
    std::string label;
    std::vector<std::uint8_t> bytes;
};

// Every well-formed block in the text, in order; a block whose Base64 is
// broken is left out.
std::vector<PemBlock> pem_blocks(std::string_view text);

// Every certificate in a PEM text (bundles, tool listings), read into facts;
// blocks that are not readable certificates are left out.
std::vector<CertificateFacts> pem_certificates(std::string_view text);

// Reads the CA certificate to install from a PEM or DER file. 0, or
// kTrustCannotRead, kTrustNoCertificate, kTrustPrivateKey (a key file
// given instead), kTrustBadCertificate or kTrustNotCa.
std::int32_t load_ca_certificate(const std::string& path, CertificateFacts* out);

// "2031-05-04" for the seconds since 1970 (UTC).
std::string date_text(std::int64_t seconds);

// File names and store names: the text with every byte outside
// [A-Za-z0-9._-] replaced by '_'.
std::string file_safe(std::string_view text);

} // namespace trust
