#pragma once
// PEM output: Base64 text and PEM files, put in place by publish_files, so
// a failure never leaves a truncated file or destroys the previous one; a
// key file is owner-only from its first byte.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/publish_files.h"

inline constexpr std::uint64_t kPemCertificate = 0;
inline constexpr std::uint64_t kPemCertificateRequest = 1;
inline constexpr std::uint64_t kPemRsaPrivateKey = 2;
inline constexpr std::uint64_t kPemCrl = 3;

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

// The writer's code of a publish_files result (base/publish_files.h): 0,
// kWriteCannotCreate, kWriteFailed, kWriteCannotReplace or kWriteTargetExists.
std::int32_t write_code(const publish_result& result);

// The PEM text of DER of the kind, lines of 64 characters.
std::string pem_text(std::span<const std::uint8_t> der, std::uint64_t kind);

// Bytes of a text, as publish_files takes them.
inline std::span<const std::uint8_t> text_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The PEM text of certificates, one "CERTIFICATE" block each, in order.
std::string certificates_pem(const std::vector<std::span<const std::uint8_t>>& certificates);
