/*
 * Reads a certificate file for display and checking. unreadable_file explains a file that cannot
 * be opened, and file_to_hex loads the bytes. certificate_report_from_der walks the DER into a
 * Shown, turns it into captioned lines in the viewer's order, and adds the signature verdict for
 * the store folder. read_certificate_report chains these steps and stops at the first failure with
 * an InputError that names the file. certificate_report_from_der can also be called alone on DER
 * that is already in memory.
 */
#include "cli/certificate_report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "base/result_text.h"
#include "cli/diagnostics.h"
#include "x509/read/cert_loader.h"
#include "x509/read/cert_walk.h"
#include "x509/read/signature_check.h"
#include "x509/read/string_fields.h"

namespace fs = std::filesystem;

namespace {

// The deleter for the buffer file_to_hex hands back, which is released with std::free.
struct FreeBytes {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};

} // namespace

// The checks the loaders cannot tell apart: why the file cannot be read.
std::optional<InputError> unreadable_file(const std::string& path) {
    // The error_code form keeps fs::status from throwing; a path that does not exist is reported
    // with the ENOENT text.
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status))
        return InputError{path, std::string(errno_text(ENOENT))};
    if (fs::is_directory(status))
        return InputError{path, std::string(errno_text(EISDIR))};
    // Opening the file and reading one byte catch unreadable and empty files; a failed fopen
    // quotes its errno.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return InputError{path, std::string(errno_text(errno))};
    const int first = std::fgetc(file);
    std::fclose(file);
    if (first == EOF)
        return InputError{path, "empty file"};
    return std::nullopt;
}

namespace {

// Builds 23 lines: five header fields, the six name parts of the issuer and then of the subject,
// the alternative name, and five key fields. kNameCaptions and kNameKeys are parallel, so index i
// must mean the same name part in both tables and in s.issuer and s.subject.
std::vector<ReportLine> report_lines(const Shown& s) {
    static constexpr std::string_view kNameCaptions[6] = {
        "Country Name",           "State Name", "Locality Name", "Organization Name",
        "Organization Unit Name", "Common Name"};
    static constexpr std::string_view kNameKeys[6] = {"country_name",           "state_name",
                                                      "locality_name",          "organization_name",
                                                      "organization_unit_name", "common_name"};
    std::vector<ReportLine> lines = {
        {"Version", "", "version", s.version.value},
        {"Serial Number", "", "serial_number", s.serial.value},
        {"Signature Algorithm", "", "signature_algorithm", s.algorithm.value},
        {"Not Before", "", "not_before", s.not_before.value},
        {"Not After", "", "not_after", s.not_after.value},
    };
    for (int i = 0; i < 6; ++i)
        lines.push_back({kNameCaptions[i], "issuer", kNameKeys[i], s.issuer[i].value});
    for (int i = 0; i < 6; ++i)
        lines.push_back({kNameCaptions[i], "subject", kNameKeys[i], s.subject[i].value});
    lines.push_back({"Alternative Name", "", "alternative_name", s.alt_names.value});
    lines.push_back({"Asymmetric Encryption Algorithm", "", "asymmetric_encryption_algorithm",
                     s.key_algorithm.value});
    lines.push_back({"Key Size", "", "key_size", s.bit_size.value});
    lines.push_back({"Modulus", "", "modulus", s.modulus.value});
    lines.push_back({"Curve", "", "curve", s.curve.value});
    lines.push_back({"Public Key", "", "public_key", s.public_key.value});
    return lines;
}

} // namespace

std::optional<CertificateReport>
read_certificate_report(const std::string& path, const RootStore& store, InputError* error) {
    if (std::optional<InputError> bad = unreadable_file(path)) {
        *error = *bad;
        return std::nullopt;
    }
    std::uint8_t* raw = nullptr;
    std::uint64_t length = 0;
    // A nonzero loader code becomes the reason through result_text; raw is owned only once the
    // load has succeeded.
    const int loaded = file_to_hex(&raw, &length, path.c_str());
    if (loaded != 0) {
        *error = InputError{path, std::string(result_text(loaded))};
        return std::nullopt;
    }
    // From here the buffer is freed on every return path.
    const std::unique_ptr<std::uint8_t, FreeBytes> bytes(raw);
    CertificateReport report;
    const std::int32_t rc = certificate_report_from_der(
        {bytes.get(), static_cast<std::size_t>(length)}, store, &report);
    // kReportIncomplete is worded here, and every other code through result_text.
    if (rc != 0) {
        *error = InputError{path, rc == kReportIncomplete
                                      ? std::string("damaged certificate: its fields end early")
                                      : std::string(result_text(rc))};
        return std::nullopt;
    }
    return report;
}

// Returns 0 on success; *report is written only when both the walk and the completeness check
// pass.
std::int32_t certificate_report_from_der(std::span<const std::uint8_t> der, const RootStore& store,
                                         CertificateReport* report) {
    const CertView cert{der.data(), der.size()};
    Shown shown;
    const int walked = walk_certificate(shown.fields(), cert, &shown.walk);
    if (walked != 0)
        return walked;
    // A walk that returned 0 but stopped before its last field is refused as kReportIncomplete.
    if (!shown.walk.complete)
        return kReportIncomplete;
    report->fields = report_lines(shown);
    // The window's verdict: the record of the same bytes, the same issuer file.
    const SignatureVerdict verdict = signature_verdict_for_der(store.folder, der);
    report->verdict = std::string(signature_verdict_text(verdict));
    // valid is true only for the exact Valid verdict; the verdict text is kept either way.
    report->valid = verdict == SignatureVerdict::Valid;
    return 0;
}
