/*
 * Declares the FILE argument and --index on a command, then opens that file and turns the 1-based
 * --index into the 0-based chosen certificate. On each way it can fail, it writes the error line
 * and sets *status.
 */
#include "cli/inspect_input.h"

#include <CLI/CLI.hpp>

#include "base/result_text.h"
#include "cli/certificate_report.h"

void add_inspect_input(CLI::App& command, InspectInput& input) {
    command
        .add_option("FILE", input.file,
                    "A certificate (PEM or DER), a PEM bundle of certificates, or a PKCS#10 "
                    "request (PEM or DER)")
        ->required();
    command
        .add_option("--index", input.index,
                    "Which certificate of a bundle, counted from 1 (default: the first)")
        ->check(CLI::PositiveNumber)
        ->type_name("N");
}

std::optional<OpenedInput> open_inspect_input(const InspectInput& input, int* status,
                                              x509::Reading reading) {
    if (std::optional<InputError> bad = unreadable_file(input.file)) {
        *status = report_error(bad->subject, bad->reason);
        return std::nullopt;
    }
    OpenedInput opened;
    if (const std::int32_t rc = inspect::open_file(input.file, &opened.file, reading); rc != 0) {
        *status = report_error(input.file, result_text(rc));
        return std::nullopt;
    }
    const std::size_t count = opened.file.certificates.size();
    const auto wanted = static_cast<std::size_t>(input.index);
    // A request holds no certificate list, so only the default index 1 is accepted; chosen is then
    // 0.
    if (opened.file.is_request && wanted != 1) {
        *status = report_error("--index", "the file holds a certificate request");
        return std::nullopt;
    }
    if (!opened.file.is_request && wanted > count) {
        *status = report_error("--index", "the file holds " + std::to_string(count) +
                                              (count == 1 ? " certificate" : " certificates"));
        return std::nullopt;
    }
    // --index 2 gives chosen 1; CLI::PositiveNumber keeps a typed index at 1 or more, so wanted -
    // 1 does not wrap.
    opened.chosen = wanted - 1;
    return opened;
}
