// `show`: a certificate's fields as the viewer shows them, the signature
// verdict, then every detail of the record (extensions, fingerprints,
// validity); or a request's details with its own signature verdict. As text
// or as one structured JSON object. The verdict is part of what it shows:
// any verdict exits 0 (verify is the command that judges). So is a
// certificate with a malformed extension or key: it is read as readable,
// what decodes is shown, each defect on its own line and as a warning.

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "base/result_text.h"
#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "cli/inspect_input.h"
#include "cli/inspect_job.h"
#include "inspect/details.h"
#include "inspect/value_json.h"

namespace {

// One line per field whatever the certificate holds: control characters in a
// crafted field are shown as '?'.
std::string printable(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return text;
}

std::string seed_lines(const CertificateReport& report) {
    std::string out;
    for (const ReportLine& line : report.fields) {
        if (!line.group.empty())
            out += line.group == "issuer" ? "Issuer " : "Subject ";
        out += line.caption;
        out += ":";
        if (!line.value.empty()) {
            out += ' ';
            out += printable(line.value);
        }
        out += '\n';
    }
    out += "Signature: ";
    out += report.verdict;
    out += '\n';
    return out;
}

struct ShowOptions {
    InspectInput input;
    std::string roots = "RootCA";
    const CLI::Option* roots_option = nullptr;
    bool json = false;
};

int print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    return kExitDone;
}

// Each defect once more on standard error, after the output, so that a
// script reading only the status and the errors still learns of it.
int print_with_warnings(const std::string& text, const std::string& file,
                        const std::vector<std::string>& defects) {
    print(text);
    std::fflush(stdout);
    for (const std::string& line : defects)
        report_error("warning", file + ": " + line, kExitDone);
    return kExitDone;
}

std::string defect_lines(const std::vector<std::string>& defects) {
    std::string out;
    for (const std::string& line : defects)
        out += "Defect: " + printable(line) + "\n";
    return out;
}

int show_request(const ShowOptions& o, const x509::Request& request) {
    const std::vector<std::string> defects = inspect::request_defect_lines(request);
    if (o.json) {
        nlohmann::ordered_json object = to_json(inspect::request_value(request));
        object["file"] = o.input.file;
        return print_with_warnings(json_text(object), o.input.file, defects);
    }
    return print_with_warnings("Certificate Request\n" + defect_lines(defects) +
                                   inspect::details_text(inspect::request_details(request)),
                               o.input.file, defects);
}

int show_certificate(const ShowOptions& o, const OpenedInput& opened) {
    const x509::Certificate& cert = opened.file.certificates[opened.chosen];
    const std::size_t count = opened.file.certificates.size();
    const std::int64_t now = std::time(nullptr);
    const std::vector<std::string> defects = inspect::certificate_defect_lines(cert);
    // The viewer's fields and verdict, from the same walk as the window's.
    CertificateReport report;
    const std::int32_t walked = certificate_report_from_der(cert.der, RootStore{o.roots}, &report);
    if (o.json) {
        nlohmann::ordered_json object = to_json(inspect::certificate_value(cert, now));
        object["file"] = o.input.file;
        object["index"] = opened.chosen + 1;
        object["count"] = count;
        nlohmann::ordered_json signature = nlohmann::ordered_json::object();
        if (walked == 0) {
            signature["valid"] = report.valid;
            signature["verdict"] = report.verdict;
        } else {
            signature["valid"] = false;
            signature["verdict"] = nullptr;
        }
        object["signature"] = signature;
        return print_with_warnings(json_text(object), o.input.file, defects);
    }
    std::string out;
    if (count > 1)
        out += "Certificate " + std::to_string(opened.chosen + 1) + " of " + std::to_string(count) +
               "\n";
    if (walked == 0)
        out += seed_lines(report);
    else // The viewer's fields are for version 3 only; the details are for all.
        out += "Viewer fields unavailable (" +
               std::string(walked == kReportIncomplete ? "its fields end early"
                                                       : result_text(walked)) +
               ")\n";
    // Beside the verdict, which depends on the signature alone.
    out += defect_lines(defects);
    out += "\nDetails\n";
    out += inspect::details_text(inspect::certificate_details(cert, now), 1);
    return print_with_warnings(out, o.input.file, defects);
}

CommandRun setup(CLI::App& command) {
    auto options = std::make_shared<ShowOptions>();
    add_inspect_input(command, options->input);
    options->roots_option = command.add_option(
        "--roots", options->roots,
        "Root store folder with one \"<issuer common name>.crt\" per issuer (default: RootCA)");
    command.add_flag("--json", options->json,
                     "Print one structured JSON object: numbers as numbers, times in RFC 3339 "
                     "UTC, names as attribute lists with their RFC 4514 string, every "
                     "extension decoded, fingerprints and the signature verdict");
    return [options] {
        int status = kExitDone;
        if (!check_roots_option(options->roots, options->roots_option, &status))
            return status;
        const std::optional<OpenedInput> opened =
            open_inspect_input(options->input, &status, x509::Reading::readable);
        if (!opened)
            return status;
        if (opened->file.is_request)
            return show_request(*options, opened->file.request);
        return show_certificate(*options, *opened);
    };
}

const CommandRegistration registration{
    {"show",
     "Show a certificate's fields as the viewer does, the signature verdict and every detail "
     "(extensions, fingerprints, validity); or a request's, with its own signature verdict",
     &setup}};

} // namespace
