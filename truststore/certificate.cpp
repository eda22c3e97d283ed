/*
 * Turns CA certificate files and PEM text into CertificateFacts, and derives the names,
 * fingerprint and PEM form that the stores use. load_ca_certificate reads a file and tells DER
 * from PEM by its first byte. PEM text is split by pem_blocks and decode_body, and the DER goes to
 * read_certificate_facts. That function fills the subject names, expiry, CA flag and SHA-256 hash.
 * fingerprint(), unique_name() and file_name() all build on that hash, so they only mean something
 * once read_certificate_facts has filled the facts.
 */
#include "truststore/certificate.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "codec/base64.h"
#include "codec/hex.h"
#include "der/oids.h"
#include "hash/sha2.h"
#include "truststore/result_codes.h"
#include "x509/read/cert_record.h"

namespace trust {
namespace {

// A CA certificate file is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxCertificateFile = std::size_t{1} << 20;

// Every DER certificate starts with this tag byte, so load_ca_certificate uses it to tell a DER
// file from PEM text.
constexpr std::uint8_t kSequence = 0x30;

bool base64_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// Strict Base64 of a PEM body: alphabet and line breaks only, "=" only at the
// end, a whole number of groups.
bool decode_body(std::string_view body, std::vector<std::uint8_t>* out) {
    // Collects only the significant characters; the skipped whitespace does not count toward the
    // multiple-of-4 length check.
    std::string text;
    std::size_t padding = 0;
    for (const char c : body) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t')
            continue;
        if (c == '=') {
            ++padding;
        } else if (!base64_char(c) || padding > 0) {
            return false;
        }
        text.push_back(c);
    }
    // For example "TWE=" keeps 4 characters with padding 1, giving 4/4*3-1 = 2 output bytes; three
    // '=' or a length that is not a multiple of 4 is refused.
    if (text.empty() || text.size() % 4 != 0 || padding > 2)
        return false;
    out->assign(text.size() / 4 * 3 - padding, 0);
    // A nonzero return from Base64ToChar is treated as failure.
    return Base64ToChar(text.c_str(), out->data()) == 0;
}

} // namespace

std::string CertificateFacts::fingerprint() const {
    char text[64];
    CharToHexa(sha256.data(), static_cast<std::uint32_t>(sha256.size()), text);
    // Exactly sizeof text (64) characters are taken, two per byte of the 32-byte hash, so no
    // terminator is relied on.
    return std::string(text, sizeof text);
}

std::string CertificateFacts::unique_name() const {
    // Falls back from the common name to the joined subject and then to a literal "CA"; the const
    // reference extends the lifetime of the temporary that the conditional yields.
    const std::string& name = !common_name.empty()    ? common_name
                              : !subject_text.empty() ? subject_text
                                                      : std::string("CA");
    // The 8 fingerprint digits keep two CAs that share a subject name apart in every store.
    return "Certivane " + name + " " + fingerprint().substr(0, 8);
}

std::string CertificateFacts::file_name() const {
    return file_safe(unique_name());
}

std::string CertificateFacts::pem() const {
    // Four characters per started 3-byte group: 1000 DER bytes give 4*334 = 1336 characters,
    // written as 20 lines of 64 and one line of 56.
    std::string base64(4 * ((der.size() + 2) / 3), '\0');
    CharToBase64(der.data(), static_cast<std::uint32_t>(der.size()), base64.data());
    std::string text = "-----BEGIN CERTIFICATE-----\n";
    for (std::size_t at = 0; at < base64.size(); at += 64)
        text += base64.substr(at, 64) + "\n";
    return text + "-----END CERTIFICATE-----\n";
}

std::int32_t read_certificate_facts(std::span<const std::uint8_t> der, CertificateFacts* out) {
    *out = CertificateFacts{};
    x509::Certificate cert;
    // The size bound keeps the length within the 32-bit count that SHA2_BufferHash takes.
    if (der.empty() || der.size() > UINT32_MAX || x509::read_certificate(der, &cert) != 0)
        return kTrustBadCertificate;
    for (const x509::NameAttribute& attribute : cert.subject.attributes) {
        // Non-string values show as "?" in subject_text; only the first string attribute with the
        // common-name OID becomes common_name.
        const std::string text = attribute.is_string ? attribute.text : std::string("?");
        if (out->common_name.empty() && attribute.is_string &&
            oid::equals(cert.bytes(attribute.type), oid::kCommonName))
            out->common_name = text;
        if (!out->subject_text.empty())
            out->subject_text += ", ";
        out->subject_text += text;
    }
    out->not_after = cert.not_after;
    // A certificate without a basic constraints extension counts as not a CA.
    out->is_ca = cert.extensions.basic_constraints.present && cert.extensions.basic_constraints.ca;
    out->der.assign(der.begin(), der.end());
    SHA2_BufferHash(der.data(), static_cast<std::uint32_t>(der.size()), 256, out->sha256.data());
    return 0;
}

std::vector<PemBlock> pem_blocks(std::string_view text) {
    static constexpr std::string_view kBegin = "-----BEGIN ";
    static constexpr std::string_view kDashes = "-----";
    std::vector<PemBlock> blocks;
    std::size_t at = 0;
    while ((at = text.find(kBegin, at)) != std::string_view::npos) {
        const std::size_t label_start = at + kBegin.size();
        const std::size_t label_end = text.find(kDashes, label_start);
        const std::size_t line_end = text.find('\n', label_start);
        // A header whose closing dashes are missing or come after the end of its line is skipped,
        // and the search resumes just past "-----BEGIN ".
        if (label_end == std::string_view::npos || line_end == std::string_view::npos ||
            label_end > line_end) {
            at = label_start;
            continue;
        }
        const std::string label(text.substr(label_start, label_end - label_start));
        const std::string footer = "-----END " + label + "-----";
        const std::size_t end = text.find(footer, line_end);
        // A block without its matching footer ends the scan, so no later blocks are returned.
        if (end == std::string_view::npos)
            break;
        PemBlock block{label, {}};
        // The body is everything between the header line's newline and the footer; a body that
        // fails decode_body is dropped, but the scan still continues past its footer.
        if (decode_body(text.substr(line_end + 1, end - line_end - 1), &block.bytes))
            blocks.push_back(std::move(block));
        at = end + footer.size();
    }
    return blocks;
}

std::vector<CertificateFacts> pem_certificates(std::string_view text) {
    std::vector<CertificateFacts> certificates;
    for (const PemBlock& block : pem_blocks(text)) {
        CertificateFacts facts;
        if (block.label == "CERTIFICATE" && read_certificate_facts(block.bytes, &facts) == 0)
            certificates.push_back(std::move(facts));
    }
    return certificates;
}

std::int32_t load_ca_certificate(const std::string& path, CertificateFacts* out) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return kTrustCannotRead;
    std::string bytes;
    char buffer[8192];
    // The last partial read sets failbit while gcount is still positive, so those bytes are
    // appended before the loop stops.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
        // Checked after each chunk, so an oversized file is refused as not a certificate without
        // being read whole.
        if (bytes.size() > kMaxCertificateFile)
            return kTrustNoCertificate;
    }
    // bad() separates a real read error from the normal end of the file.
    if (file.bad())
        return kTrustCannotRead;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::int32_t code = kTrustNoCertificate;
    if (!bytes.empty() && data[0] == kSequence) {
        code = read_certificate_facts(std::span<const std::uint8_t>(data, bytes.size()), out);
    } else {
        bool key = false;
        // The first CERTIFICATE block decides the result even if a private key block comes before
        // it; only when no certificate block exists does a private-key label give
        // kTrustPrivateKey.
        for (const PemBlock& block : pem_blocks(bytes)) {
            if (block.label == "CERTIFICATE") {
                code = read_certificate_facts(block.bytes, out);
                key = false;
                break;
            }
            key = key || block.label.find("PRIVATE KEY") != std::string::npos;
        }
        if (key)
            code = kTrustPrivateKey;
    }
    // A readable certificate without the CA flag is refused, though *out still holds its facts.
    if (code == 0 && !out->is_ca)
        return kTrustNotCa;
    return code;
}

std::string date_text(std::int64_t seconds) {
    // Traced for seconds = 0: z = 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, so day 1,
    // month 1 and year 369 + 1600 + 1 = 1970, giving "1970-01-01"; the -86399 makes negative
    // seconds round down, so -1 falls on day -1 (1969-12-31).
    std::int64_t z = (seconds >= 0 ? seconds : seconds - 86399) / 86400 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[80];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day));
    return text;
}

std::string file_safe(std::string_view text) {
    std::string safe(text);
    // Works byte by byte, so a two-byte UTF-8 letter becomes two underscores; for example "Dev
    // Root" gives "Dev_Root".
    for (char& c : safe) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!keep)
            c = '_';
    }
    return safe;
}

} // namespace trust
