#pragma once
// Loading a PEM certificate file into its DER bytes.

#include <cstdint>

#include "x509/read/result_codes.h"

// Reads the certificate at path: the header line "-----BEGIN CERTIFICATE-----",
// Base64 lines, the footer line "-----END CERTIFICATE-----" and exactly one
// character after it. A carriage return before a line feed is dropped first,
// so CR LF files load like LF files. On success *out receives a malloc'd
// buffer (free it with free) with the bytes and one uncounted zero byte and
// *out_length their number; returns 0, kCertFileCannotOpen or
// kCertFileBadFormat, and on failure *out is not set.
int load_pem_certificate(std::uint8_t** out, std::uint64_t* out_length, const char* path);

// Name kept for compatibility (see the README).
inline int file_to_hex(std::uint8_t** out, std::uint64_t* out_length, const char* path) {
    return load_pem_certificate(out, out_length, path);
}
