/*
 * Turns certificate and request files into records. The file bytes are read under a size cap. They
 * are then split into PEM blocks of the wanted labels and Base64-decoded, or, when the text has no
 * BEGIN armour line at all, taken whole as one DER structure that must start with a SEQUENCE tag.
 * Each decoded block goes to read_certificate or read_request. certificates_from_bytes refuses the
 * whole input at the first refused certificate, while certificate_blocks_from_bytes keeps each
 * block's code beside its record. The path-taking functions only put read_file in front of these.
 */
#include "x509/read/cert_files.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "codec/base64.h"
#include "der/der_tags.h"
#include "x509/read/result_codes.h"

namespace x509 {

namespace {

// A line is armour only when it starts with kBegin or kEnd, ends with kDashes, and has a non-empty
// label between them.
constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kDashes = "-----";

// One line of the text at a time, without its LF, a CR before the LF, nor
// trailing blanks.
class Lines {
  public:
    explicit Lines(std::span<const std::uint8_t> bytes)
        : text_(reinterpret_cast<const char*>(bytes.data()), bytes.size()) {}
    // Each call yields the next line and moves past its LF, so pos_ may reach size()+1 after the
    // last line. A last line without an LF is still yielded, and text ending in LF yields no empty
    // last line. For example, "a\r\nb" gives "a", then "b", then false.
    bool next(std::string_view* line) {
        if (pos_ >= text_.size())
            return false;
        std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos)
            end = text_.size();
        std::string_view l = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        while (!l.empty() && (l.back() == '\r' || l.back() == ' ' || l.back() == '\t'))
            l.remove_suffix(1);
        *line = l;
        return true;
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The label of an armour line "-----BEGIN label-----" (or END), else empty.
std::string_view armour_label(std::string_view line, std::string_view start) {
    // "-----BEGIN CERTIFICATE-----" gives "CERTIFICATE". "-----BEGIN -----" gives an empty label,
    // which callers treat as no armour line at all.
    if (line.size() < start.size() + kDashes.size() || line.substr(0, start.size()) != start ||
        line.substr(line.size() - kDashes.size()) != kDashes)
        return {};
    return line.substr(start.size(), line.size() - start.size() - kDashes.size());
}

bool base64_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// The Base64 text of a block: whole groups, "=" only as its last one or two
// characters. False for anything else.
bool decode_body(const std::string& text, std::vector<std::uint8_t>* out) {
    // Only whole 4-character groups pass. Once an "=" is seen, any later other character fails, so
    // padding can only end the text, and more than two fails. For example, "QQ==" has padding 2
    // and gives 4/4*3-2 = 1 byte.
    if (text.empty() || text.size() % 4 != 0)
        return false;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=') {
            ++padding;
        } else if (padding != 0 || !base64_char(text[i])) {
            return false;
        }
    }
    if (padding > 2)
        return false;
    out->assign(text.size() / 4 * 3 - padding, 0);
    // Every group, padding included, is decoded into a scratch buffer one byte longer than the
    // full group size, and only the first out->size() bytes are copied out.
    std::vector<std::uint8_t> room(text.size() / 4 * 3 + 1, 0);
    if (Base64ToChar(text.c_str(), room.data()) != 0)
        return false;
    std::copy(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(out->size()), out->begin());
    return true;
}

// Every PEM block whose label is one of `labels`, decoded, in order. *any_pem
// tells whether the text had armour lines at all.
std::int32_t pem_blocks(std::span<const std::uint8_t> bytes,
                        std::initializer_list<std::string_view> labels,
                        std::vector<std::vector<std::uint8_t>>* blocks, bool* any_pem) {
    Lines lines(bytes);
    std::string_view line;
    *any_pem = false;
    while (lines.next(&line)) {
        const std::string_view label = armour_label(line, kBegin);
        if (label.empty())
            continue;
        *any_pem = true;
        bool wanted = false;
        for (std::string_view l : labels)
            wanted = wanted || l == label;
        std::string body;
        bool ended = false;
        // The body gathers every line up to the first END line of any label. ended is true only
        // when that END label matches the BEGIN label, and running out of lines leaves it false.
        while (lines.next(&line)) {
            if (!armour_label(line, kEnd).empty()) {
                ended = armour_label(line, kEnd) == label;
                break;
            }
            body.append(line);
        }
        // Blocks with other labels are skipped unchecked, even when unterminated or holding bad
        // Base64. A wanted block that is unterminated, ends with another label or fails decoding
        // makes the whole call return kCertFileBadPem.
        if (!wanted)
            continue;
        std::vector<std::uint8_t> der;
        if (!ended || !decode_body(body, &der))
            return kCertFileBadPem;
        blocks->push_back(std::move(der));
    }
    return 0;
}

std::int32_t read_file(const std::filesystem::path& path, std::vector<std::uint8_t>* bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return kCertFileCannotOpen;
    bytes->clear();
    std::uint8_t chunk[65536];
    std::size_t got = 0;
    std::int32_t rc = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // The cap is checked before each chunk is appended. A file of exactly
        // kMaxCertificateFileSize bytes is accepted, and one byte more gives kCertFileTooLarge.
        if (bytes->size() + got > kMaxCertificateFileSize) {
            rc = kCertFileTooLarge;
            break;
        }
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    // A read error reports kCertFileCannotOpen, and the file is closed on every path once it has
    // opened.
    if (rc == 0 && std::ferror(file) != 0)
        rc = kCertFileCannotOpen;
    std::fclose(file);
    return rc;
}

} // namespace

std::int32_t certificates_from_bytes(std::span<const std::uint8_t> bytes,
                                     std::vector<Certificate>* out, Reading reading) {
    out->clear();
    std::vector<CertificateBlock> blocks;
    if (const std::int32_t rc = certificate_blocks_from_bytes(bytes, &blocks, reading); rc != 0)
        return rc;
    // The whole file or nothing: the first refused block refuses it.
    for (CertificateBlock& block : blocks) {
        // Blocks keep file order, so the code returned is that of the earliest refused block. out
        // keeps the certificates accepted before it.
        if (block.code != 0)
            return block.code;
        out->push_back(std::move(block.cert));
    }
    return 0;
}

std::int32_t read_certificate_file(const std::filesystem::path& path, std::vector<Certificate>* out,
                                   Reading reading) {
    std::vector<std::uint8_t> bytes;
    if (const std::int32_t rc = read_file(path, &bytes); rc != 0)
        return rc;
    return certificates_from_bytes(bytes, out, reading);
}

std::int32_t certificate_blocks_from_bytes(std::span<const std::uint8_t> bytes,
                                           std::vector<CertificateBlock>* out, Reading reading) {
    out->clear();
    std::vector<std::vector<std::uint8_t>> blocks;
    bool any_pem = false;
    if (const std::int32_t rc = pem_blocks(bytes, {"CERTIFICATE"}, &blocks, &any_pem); rc != 0)
        return rc;
    if (!any_pem) {
        // Without any BEGIN line, the bytes must start with the SEQUENCE tag to be tried as DER.
        // All of the input goes to read_certificate, whose read_signed refuses bytes after the one
        // structure.
        if (bytes.empty() || bytes[0] != der::kSequence)
            return kCertFileNoCertificate;
        blocks.emplace_back(bytes.begin(), bytes.end());
    }
    // Reached when the text has armour but no block carries the CERTIFICATE label.
    if (blocks.empty())
        return kCertFileNoCertificate;
    for (const std::vector<std::uint8_t>& der : blocks) {
        CertificateBlock block;
        // Each block is read on its own, so a refused block keeps its code without stopping the
        // rest.
        block.code = read_certificate(der, &block.cert, reading);
        out->push_back(std::move(block));
    }
    return 0;
}

std::int32_t read_certificate_blocks(const std::filesystem::path& path,
                                     std::vector<CertificateBlock>* out) {
    std::vector<std::uint8_t> bytes;
    if (const std::int32_t rc = read_file(path, &bytes); rc != 0)
        return rc;
    // Always reads at the default strict level.
    return certificate_blocks_from_bytes(bytes, out);
}

std::int32_t request_from_bytes(std::span<const std::uint8_t> bytes, Request* out,
                                Reading reading) {
    std::vector<std::vector<std::uint8_t>> blocks;
    bool any_pem = false;
    // Every matching block is decoded, so a bad later request block fails the call even though
    // only the first is read.
    if (const std::int32_t rc = pem_blocks(
            bytes, {"CERTIFICATE REQUEST", "NEW CERTIFICATE REQUEST"}, &blocks, &any_pem);
        rc != 0)
        return rc;
    if (!any_pem) {
        if (bytes.empty() || bytes[0] != der::kSequence)
            return kCertFileNoRequest;
        return read_request(bytes, out, reading);
    }
    if (blocks.empty())
        return kCertFileNoRequest;
    return read_request(blocks.front(), out, reading);
}

std::int32_t read_request_file(const std::filesystem::path& path, Request* out) {
    std::vector<std::uint8_t> bytes;
    if (const std::int32_t rc = read_file(path, &bytes); rc != 0)
        return rc;
    return request_from_bytes(bytes, out);
}

} // namespace x509
