#include "x509/read/cert_loader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "x509/read/base64_decode.h"

namespace {

constexpr char kHeader[] = "-----BEGIN CERTIFICATE-----";
constexpr char kFooter[] = "-----END CERTIFICATE-----";
constexpr std::uint64_t kHeaderLength = sizeof(kHeader) - 1; // 27
constexpr std::uint64_t kFooterLength = sizeof(kFooter) - 1; // 25
// Anything near this size is not a certificate; it also keeps the character
// counts within the signed 32-bit range the format checks use.
constexpr long kMaxFileSize = 0x7FFFFFFF;

// The whole file with every carriage return that precedes a line feed
// dropped. False when the file cannot be opened or read.
bool read_text(const char* path, std::string* text, bool* too_large) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    std::string raw;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (raw.size() + got > static_cast<std::size_t>(kMaxFileSize)) {
            *too_large = true;
            break;
        }
        raw.append(chunk, got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return false;
    text->clear();
    text->reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            text->push_back(raw[i]);
    return true;
}

} // namespace

int load_pem_certificate(std::uint8_t** out, std::uint64_t* out_length, const char* path) {
    std::string text;
    bool too_large = false;
    try {
        if (path == nullptr || !read_text(path, &text, &too_large))
            return kCertFileCannotOpen;
    } catch (...) { // no memory for the text
        return kCertFileBadFormat;
    }
    if (too_large)
        return kCertFileBadFormat;

    const auto n = static_cast<std::int64_t>(text.size());
    std::int64_t line_feeds = 0;
    for (std::size_t i = 1; i < text.size(); ++i)
        line_feeds += text[i] == '\n';
    if (n - line_feeds - 52 < 0 || n - 54 < 0)
        return kCertFileBadFormat;

    if (std::memcmp(text.data(), kHeader, kHeaderLength) != 0)
        return kCertFileBadFormat;
    // The character after the header (its line feed) is not examined.
    const std::uint64_t body_start = kHeaderLength + 1;
    const std::uint64_t body_count = static_cast<std::uint64_t>(n) - 54;
    if (std::memcmp(text.data() + body_start + body_count, kFooter, kFooterLength) != 0)
        return kCertFileBadFormat;

    std::string body;
    try {
        body.reserve(body_count);
    } catch (...) {
        return kCertFileBadFormat;
    }
    for (std::uint64_t i = 0; i < body_count; ++i)
        if (text[body_start + i] != '\n')
            body.push_back(text[body_start + i]);

    std::uint64_t length = 0;
    std::uint8_t* bytes = base64_decode(body.c_str(), body.size(), &length);
    if (bytes == nullptr)
        return kCertFileBadFormat;
    *out = bytes;
    *out_length = length;
    return 0;
}
