#include "cli/inspect_job.h"

#include <cerrno>
#include <filesystem>

#include <CLI/CLI.hpp>

#include "cli/diagnostics.h"

void add_inspect_options(CLI::App& command, InspectOptions& o) {
    command.add_option("FILE", o.file, "The PEM certificate")->required();
    o.roots_option = command.add_option(
        "--roots", o.roots,
        "Root store folder with one \"<issuer common name>.crt\" per issuer (default: RootCA)");
}

std::optional<CertificateReport> inspect_certificate(const InspectOptions& o, int* status) {
    if (o.roots_option != nullptr && o.roots_option->count() > 0) {
        std::error_code ec;
        const auto store = std::filesystem::status(o.roots, ec);
        if (!std::filesystem::exists(store)) {
            *status = report_error(o.roots, errno_text(ENOENT));
            return std::nullopt;
        }
        if (!std::filesystem::is_directory(store)) {
            *status = report_error(o.roots, errno_text(ENOTDIR));
            return std::nullopt;
        }
    }
    InputError error;
    std::optional<CertificateReport> report =
        read_certificate_report(o.file, RootStore{o.roots}, &error);
    if (!report)
        *status = report_error(error.subject, error.reason);
    return report;
}
