#pragma once
// What a user may open in the inspector: a PEM file with one or more
// certificates, one DER certificate, or a PEM or DER PKCS#10 request. The
// window and the command line open files through this one rule.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "x509/read/cert_record.h"

namespace inspect {

struct OpenedFile {
    std::vector<x509::Certificate> certificates; // in file order; empty for a request
    x509::Request request;                       // when is_request
    bool is_request = false;
};

// Certificates first (PEM blocks, or the bytes as one DER certificate), then
// a request. 0, or the reader's code (x509/read/result_codes.h): for a file
// with certificate blocks the certificates' code, for one with request
// blocks the request's, else the certificate reader's. What shows a file
// reads it as readable; what judges it (lint) strictly.
std::int32_t open_bytes(std::span<const std::uint8_t> bytes, OpenedFile* out,
                        x509::Reading reading = x509::Reading::strict);

// The same for a file of at most 16 MiB; kCertFileCannotOpen,
// kCertFileTooLarge besides.
std::int32_t open_file(const std::filesystem::path& path, OpenedFile* out,
                       x509::Reading reading = x509::Reading::strict);

} // namespace inspect
