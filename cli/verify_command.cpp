// `verify`: the signature verdict of a PEM certificate alone, checked with
// its issuer's key from the root store; the exit status follows it.

#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "cli/inspect_job.h"

namespace {

CommandRun setup(CLI::App& command) {
    auto options = std::make_shared<InspectOptions>();
    add_inspect_options(command, *options);
    return [options] {
        int status = kExitDone;
        const std::optional<CertificateReport> report = inspect_certificate(*options, &status);
        if (!report)
            return status;
        std::fputs((report->verdict + "\n").c_str(), stdout);
        return report->valid ? kExitDone : kExitVerdict;
    };
}

const CommandRegistration registration{{"verify",
                                        "Verify the signature of a PEM certificate with its "
                                        "issuer's key from the root store",
                                        &setup}};

} // namespace
