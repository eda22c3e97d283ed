#pragma once
// Certificate and request files for every consumer of records: PEM with any
// number of blocks, or one DER structure. (The viewer keeps its own loader,
// cert_loader.h, with its one-certificate rule.)

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "x509/read/cert_record.h"

namespace x509 {

// No certificate or request file is larger than this.
inline constexpr std::uint64_t kMaxCertificateFileSize = 16u * 1024u * 1024u;

// Every certificate of the bytes, in order: each PEM "CERTIFICATE" block
// (CR LF reads as LF; text before, between and after blocks is ignored, and
// so are blocks of other kinds), or, when there is no PEM block at all, one
// DER certificate that fills the bytes. 0 with at least one certificate;
// kCertFileNoCertificate, kCertFileBadPem, or the record reader's code of
// the first certificate that is refused. Each is read at the given level.
std::int32_t certificates_from_bytes(std::span<const std::uint8_t> bytes,
                                     std::vector<Certificate>* out,
                                     Reading reading = Reading::strict);

// The same from a file of at most kMaxCertificateFileSize bytes;
// kCertFileCannotOpen or kCertFileTooLarge besides.
std::int32_t read_certificate_file(const std::filesystem::path& path, std::vector<Certificate>* out,
                                   Reading reading = Reading::strict);

// Each certificate of the bytes read on its own, so that one the record
// reader refuses does not hide the others (a trust store with one odd root,
// a chain file with one malformed intermediate): every block in order with
// its code (0, or the reader's) and, when 0, its record. 0 with at least one
// block; kCertFileNoCertificate or kCertFileBadPem otherwise.
struct CertificateBlock {
    std::int32_t code = 0;
    Certificate cert;
};
std::int32_t certificate_blocks_from_bytes(std::span<const std::uint8_t> bytes,
                                           std::vector<CertificateBlock>* out,
                                           Reading reading = Reading::strict);
std::int32_t read_certificate_blocks(const std::filesystem::path& path,
                                     std::vector<CertificateBlock>* out);

// The first PEM "CERTIFICATE REQUEST" or "NEW CERTIFICATE REQUEST" block,
// or one DER request filling the bytes. kCertFileNoRequest when there is
// none.
std::int32_t request_from_bytes(std::span<const std::uint8_t> bytes, Request* out,
                                Reading reading = Reading::strict);
std::int32_t read_request_file(const std::filesystem::path& path, Request* out);

} // namespace x509
