/*
 * Declares FILE and --roots for the inspecting commands and runs one inspection.
 * inspect_certificate first checks a typed root store, then reads the report, and on failure
 * writes the error line and sets *status.
 */
#include "cli/inspect_job.h"

#include <cerrno>
#include <filesystem>

#include <CLI/CLI.hpp>

#include "cli/diagnostics.h"

void add_inspect_options(CLI::App& command, InspectOptions& o) {
    command.add_option("FILE", o.file, "The PEM certificate")->required();
    // The option is kept so check_roots_option can tell a typed --roots, which must exist as a
    // folder, from the default, which may be missing.
    o.roots_option = command.add_option(
        "--roots", o.roots,
        "Root store folder with one \"<issuer common name>.crt\" per issuer (default: RootCA)");
}

bool check_roots_option(const std::string& roots, const CLI::Option* option, int* status) {
    if (option == nullptr || option->count() == 0)
        return true;
    std::error_code ec;
    const auto store = std::filesystem::status(roots, ec);
    if (!std::filesystem::exists(store)) {
        *status = report_error(roots, errno_text(ENOENT));
        return false;
    }
    if (!std::filesystem::is_directory(store)) {
        *status = report_error(roots, errno_text(ENOTDIR));
        return false;
    }
    return true;
}

std::optional<CertificateReport> inspect_certificate(const InspectOptions& o, int* status) {
    if (!check_roots_option(o.roots, o.roots_option, status))
        return std::nullopt;
    InputError error;
    std::optional<CertificateReport> report =
        read_certificate_report(o.file, RootStore{o.roots}, &error);
    if (!report)
        *status = report_error(error.subject, error.reason);
    return report;
}
