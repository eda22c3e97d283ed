#include "truststore/certificate.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "codec/base64.h"
#include "codec/hex.h"
#include "hash/sha2.h"
#include "truststore/result_codes.h"
#include "x509/der/der_element.h"
#include "x509/der/oids.h"

namespace trust {
namespace {

// A CA certificate file is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxCertificateFile = std::size_t{1} << 20;

constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kSet = 0x31;
constexpr std::uint8_t kOid = 0x06;
constexpr std::uint8_t kBoolean = 0x01;
constexpr std::uint8_t kOctetString = 0x04;
constexpr std::uint8_t kUtcTime = 0x17;
constexpr std::uint8_t kGeneralizedTime = 0x18;
constexpr std::uint8_t kVersionTag = 0xA0;
constexpr std::uint8_t kExtensionsTag = 0xA3;

std::span<const std::uint8_t> content_of(CertView view, const DerElement& e) {
    return std::span<const std::uint8_t>(view.data + e.content, static_cast<std::size_t>(e.length));
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool digits(std::span<const std::uint8_t> text, std::size_t at, std::size_t count,
            std::int64_t* value) {
    *value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
            return false;
        *value = *value * 10 + (text[i] - '0');
    }
    return true;
}

// UTCTime "YYMMDDHHMMSSZ" or GeneralizedTime "YYYYMMDDHHMMSSZ".
bool read_time(std::uint8_t tag, std::span<const std::uint8_t> text, std::int64_t* seconds) {
    const std::size_t year_digits = tag == kUtcTime ? 2 : 4;
    if (text.size() != year_digits + 11 || text.back() != 'Z')
        return false;
    std::int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(text, 0, year_digits, &year) || !digits(text, year_digits, 2, &month) ||
        !digits(text, year_digits + 2, 2, &day) || !digits(text, year_digits + 4, 2, &hour) ||
        !digits(text, year_digits + 6, 2, &minute) || !digits(text, year_digits + 8, 2, &second))
        return false;
    if (tag == kUtcTime)
        year += year < 50 ? 2000 : 1900;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return false;
    *seconds = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

// The subject's common name and all its values, from the Name's SEQUENCE.
bool read_subject(CertView view, const DerElement& name, CertificateFacts* out) {
    DerElement rdn;
    bool more = der_first(name, &rdn);
    while (more && rdn.start < name.end()) {
        if (rdn.tag != kSet || !rdn.whole())
            return false;
        DerElement attribute;
        bool inner = der_first(rdn, &attribute);
        while (inner && attribute.start < rdn.end()) {
            DerElement type, value;
            if (attribute.tag != kSequence || !der_first(attribute, kOid, &type) || !type.whole() ||
                !der_next(attribute, type, &value) || !value.whole())
                return false;
            std::string text;
            for (const std::uint8_t byte : content_of(view, value))
                text.push_back(byte >= 0x20 && byte != 0x7F ? static_cast<char>(byte) : '?');
            if (oid::equals(content_of(view, type), oid::kCommonName) && out->common_name.empty())
                out->common_name = text;
            if (!out->subject_text.empty())
                out->subject_text += ", ";
            out->subject_text += text;
            inner = der_next(rdn, attribute, &attribute);
        }
        more = der_next(name, rdn, &rdn);
    }
    return true;
}

// basicConstraints: SEQUENCE { cA BOOLEAN DEFAULT FALSE, ... }.
bool read_extensions(CertView view, const DerElement& wrapper, CertificateFacts* out) {
    DerElement list, extension;
    if (!der_first(wrapper, kSequence, &list) || !list.whole())
        return false;
    bool more = der_first(list, &extension);
    while (more && extension.start < list.end()) {
        DerElement id, next;
        if (extension.tag != kSequence || !extension.whole() || !der_first(extension, kOid, &id) ||
            !id.whole() || !der_next(extension, id, &next))
            return false;
        if (next.tag == kBoolean && !der_next(extension, next, &next))
            return false;
        if (next.tag != kOctetString || !next.whole())
            return false;
        if (oid::equals(content_of(view, id), oid::kBasicConstraints)) {
            DerElement constraints, ca;
            if (!der_get(view, next.content, kSequence, &constraints))
                return false;
            if (constraints.length > 0 && der_first(constraints, kBoolean, &ca) && ca.whole() &&
                ca.length == 1)
                out->is_ca = view.data[ca.content] != 0;
        }
        more = der_next(list, extension, &extension);
    }
    return true;
}

bool read_der(std::span<const std::uint8_t> der, CertificateFacts* out) {
    const CertView view{der.data(), der.size()};
    DerElement certificate, tbs, field;
    if (!der_get(view, 0, kSequence, &certificate) || certificate.end() != der.size() ||
        !der_first(certificate, kSequence, &tbs) || !tbs.whole() || !der_first(tbs, &field))
        return false;
    if (field.tag == kVersionTag && !der_next(tbs, field, &field)) // version
        return false;
    DerElement signature, issuer, validity, not_before, not_after, subject;
    if (!der_next(tbs, field, kSequence, &signature) ||
        !der_next(tbs, signature, kSequence, &issuer) ||
        !der_next(tbs, issuer, kSequence, &validity) || !validity.whole() ||
        !der_first(validity, &not_before) || !der_next(validity, not_before, &not_after) ||
        !not_after.whole() || (not_after.tag != kUtcTime && not_after.tag != kGeneralizedTime) ||
        !read_time(not_after.tag, content_of(view, not_after), &out->not_after) ||
        !der_next(tbs, validity, kSequence, &subject) || !subject.whole() ||
        !read_subject(view, subject, out))
        return false;
    DerElement rest = subject;
    while (der_next(tbs, rest, &rest) && rest.start < tbs.end()) {
        if (rest.tag == kExtensionsTag && (!rest.whole() || !read_extensions(view, rest, out)))
            return false;
    }
    return true;
}

bool base64_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// Strict Base64 of a PEM body: alphabet and line breaks only, "=" only at the
// end, a whole number of groups.
bool decode_body(std::string_view body, std::vector<std::uint8_t>* out) {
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
    if (text.empty() || text.size() % 4 != 0 || padding > 2)
        return false;
    out->assign(text.size() / 4 * 3 - padding, 0);
    return Base64ToChar(text.c_str(), out->data()) == 0;
}

} // namespace

std::string CertificateFacts::fingerprint() const {
    char text[64];
    CharToHexa(sha256.data(), static_cast<std::uint32_t>(sha256.size()), text);
    return std::string(text, sizeof text);
}

std::string CertificateFacts::unique_name() const {
    const std::string& name = !common_name.empty()    ? common_name
                              : !subject_text.empty() ? subject_text
                                                      : std::string("CA");
    return "Certivane " + name + " " + fingerprint().substr(0, 8);
}

std::string CertificateFacts::file_name() const {
    return file_safe(unique_name());
}

std::string CertificateFacts::pem() const {
    std::string base64(4 * ((der.size() + 2) / 3), '\0');
    CharToBase64(der.data(), static_cast<std::uint32_t>(der.size()), base64.data());
    std::string text = "-----BEGIN CERTIFICATE-----\n";
    for (std::size_t at = 0; at < base64.size(); at += 64)
        text += base64.substr(at, 64) + "\n";
    return text + "-----END CERTIFICATE-----\n";
}

std::int32_t read_certificate_facts(std::span<const std::uint8_t> der, CertificateFacts* out) {
    *out = CertificateFacts{};
    if (der.empty() || der.size() > UINT32_MAX || !read_der(der, out))
        return kTrustBadCertificate;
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
        if (label_end == std::string_view::npos || line_end == std::string_view::npos ||
            label_end > line_end) {
            at = label_start;
            continue;
        }
        const std::string label(text.substr(label_start, label_end - label_start));
        const std::string footer = "-----END " + label + "-----";
        const std::size_t end = text.find(footer, line_end);
        if (end == std::string_view::npos)
            break;
        PemBlock block{label, {}};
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
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (bytes.size() > kMaxCertificateFile)
            return kTrustNoCertificate;
    }
    if (file.bad())
        return kTrustCannotRead;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::int32_t code = kTrustNoCertificate;
    if (!bytes.empty() && data[0] == kSequence) {
        code = read_certificate_facts(std::span<const std::uint8_t>(data, bytes.size()), out);
    } else {
        bool key = false;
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
    if (code == 0 && !out->is_ca)
        return kTrustNotCa;
    return code;
}

std::string date_text(std::int64_t seconds) {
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
    for (char& c : safe) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!keep)
            c = '_';
    }
    return safe;
}

} // namespace trust
