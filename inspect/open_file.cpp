/*
 * Loads bytes from disk or memory and tries them first as certificates, then as a certificate
 * request, filling one OpenedFile. When both readers fail, it picks which failure code to return
 * from the two readers' codes and the PEM header text found in the bytes.
 */
#include "inspect/open_file.h"

#include <cstdio>
#include <string_view>

#include "x509/read/cert_files.h"
#include "x509/read/result_codes.h"

namespace inspect {

namespace {

bool contains(std::span<const std::uint8_t> bytes, std::string_view text) {
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return all.find(text) != std::string_view::npos;
}

} // namespace

std::int32_t open_bytes(std::span<const std::uint8_t> bytes, OpenedFile* out,
                        x509::Reading reading) {
    *out = OpenedFile{};
    // A successful certificate read ends the search, so bytes that would read both ways open as
    // certificates.
    const std::int32_t certs = x509::certificates_from_bytes(bytes, &out->certificates, reading);
    if (certs == 0)
        return 0;
    // Clearing keeps `certificates` empty whatever the failed read left in it, as OpenedFile
    // promises for a request.
    out->certificates.clear();
    const std::int32_t request = x509::request_from_bytes(bytes, &out->request, reading);
    if (request == 0) {
        out->is_request = true;
        return 0;
    }
    out->request = x509::Request{};
    // Say what the file meant to hold.
    if (certs == kCertFileNoCertificate && request != kCertFileNoRequest)
        return request;
    if (contains(bytes, "-----BEGIN CERTIFICATE-----"))
        return certs;
    if (contains(bytes, "REQUEST-----"))
        return request;
    return certs;
}

std::int32_t open_file(const std::filesystem::path& path, OpenedFile* out, x509::Reading reading) {
    *out = OpenedFile{};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return kCertFileCannotOpen;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    std::size_t got = 0;
    std::int32_t rc = 0;
    // Reads in 64 KiB chunks and checks the size before appending, so `bytes` never grows past the
    // limit. A file of exactly the limit is accepted.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (bytes.size() + got > x509::kMaxCertificateFileSize) {
            rc = kCertFileTooLarge;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (rc == 0 && std::ferror(file) != 0)
        rc = kCertFileCannotOpen;
    std::fclose(file);
    return rc != 0 ? rc : open_bytes(bytes, out, reading);
}

} // namespace inspect
