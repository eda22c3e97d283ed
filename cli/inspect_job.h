#pragma once
// What the reading commands share (show_command.cpp, verify_command.cpp):
// the certificate file and the root store on the command line, read the
// viewer's way.

#include <optional>
#include <string>

#include "cli/certificate_report.h"

namespace CLI {
class App;
class Option;
} // namespace CLI

struct InspectOptions {
    std::string file;
    std::string roots = "RootCA"; // as the window: RootCA in the current directory
    const CLI::Option* roots_option = nullptr;
};

// FILE and --roots.
void add_inspect_options(CLI::App& command, InspectOptions& options);

// A store named with --roots must be a folder; the default one may be
// missing. False, with the error line written and *status set, otherwise.
bool check_roots_option(const std::string& roots, const CLI::Option* option, int* status);

// The report of the certificate the parsed options name. A store named on
// the line must be a folder; the default one may be missing, which the
// verdict then says, as the window does. On failure, writes the error line
// and sets *status.
std::optional<CertificateReport> inspect_certificate(const InspectOptions& options, int* status);
