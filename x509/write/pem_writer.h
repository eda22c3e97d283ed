#pragma once
// PEM output: Base64 text and the one function that writes files. A file is
// written beside its target under a temporary name and renamed over it, so
// a failure never leaves a truncated file or destroys the previous one; a
// key file is owner-only from its first byte.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::uint64_t kPemCertificate = 0;
inline constexpr std::uint64_t kPemCertificateRequest = 1;
inline constexpr std::uint64_t kPemRsaPrivateKey = 2;

// Standard Base64 of the bytes, "=" padded, no line breaks, zero-terminated,
// in a malloc'd block the caller frees.
char* base64_text(const std::uint8_t* data, std::uint64_t length);

// Writes the PEM file of the kind at path: its first line, the first length
// characters of text in lines of 64, its last line, each line ending in a
// line feed. 0, kWriteCannotCreate, kWriteFailed or kWriteCannotReplace;
// on failure the target is untouched and no temporary file remains.
std::int32_t write_pem_text_file(const char* text, std::uint64_t length, const char* path,
                                 std::uint64_t kind);

// base64_text then write_pem_text_file; the Base64 text is wiped before it
// is freed.
std::int32_t write_pem_file(const std::uint8_t* der, std::uint64_t length, const char* path,
                            std::uint64_t kind);

// Names kept for compatibility (see the README).
inline char* b64_encode(const std::uint8_t* data, std::uint64_t length) {
    return base64_text(data, length);
}
inline std::int32_t base64_to_crt_user_file(const char* text, std::uint64_t length,
                                            const char* path, std::uint64_t kind) {
    return write_pem_text_file(text, length, path, kind);
}

// One file of a set written together.
struct whole_file {
    std::string path;
    std::span<const std::uint8_t> bytes;
    bool private_file = false; // 0600 from the first byte (keys, bundles); else 0666 less umask
};

// Writes each file beside its target under a temporary name (flushed to
// disk) and, once all are complete, renames them over their targets in
// order. 0, kWriteCannotCreate, kWriteFailed or kWriteCannotReplace; when a
// file cannot be written no target is touched and no temporary file remains.
std::int32_t write_files_whole(std::span<const whole_file> files);

// One PEM block of the DER bytes under the label ("X509 CRL"), in lines of 64.
std::string pem_text(std::string_view label, std::span<const std::uint8_t> der);

// The PEM text of certificates, one "CERTIFICATE" block each, in order.
std::string certificates_pem(const std::vector<std::span<const std::uint8_t>>& certificates);
