#pragma once
// A certificate file read the viewer's way: its fields with the captions and
// texts of the viewer tab, and the signature verdict against a root store.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/diagnostics.h"

struct ReportLine {
    std::string_view caption; // the viewer's caption, "Serial Number"
    std::string_view group;   // "issuer" or "subject" for the two name columns, else empty
    std::string_view key;     // the JSON key, "serial_number"
    std::string value;
};

struct CertificateReport {
    std::vector<ReportLine> fields; // in the viewer's order
    std::string verdict;            // "Valid" or the reason it is not
    bool valid = false;
};

// The store folder; when it is missing the verdict says so.
struct RootStore {
    std::string folder;
};

// Reads the certificate at path. A file that cannot be used (missing, a
// folder, empty, not a PEM certificate, not version 3, damaged) gives an
// InputError naming the file.
std::optional<CertificateReport> read_certificate_report(const std::string& path,
                                                         const RootStore& store, InputError* error);

// The same report of one DER certificate already loaded (a certificate of a
// bundle or a DER file): 0, the viewer walk's code, or kReportIncomplete
// when its fields end early.
inline constexpr std::int32_t kReportIncomplete = -1;
std::int32_t certificate_report_from_der(std::span<const std::uint8_t> der, const RootStore& store,
                                         CertificateReport* report);

// Why a file cannot be read at all (missing, a folder, unreadable, empty),
// named as the command line names it; nothing when it can be.
std::optional<InputError> unreadable_file(const std::string& path);
