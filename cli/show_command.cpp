// `show`: a certificate's fields as the viewer shows them, the signature
// verdict, then every detail of the record (extensions, fingerprints,
// validity); or a request's details with its own signature verdict. As text
// or as one structured JSON object. The verdict is part of what it shows:
// any verdict exits 0 (verify is the command that judges).

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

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

int show_request(const ShowOptions& o, const x509::Request& request) {
    if (o.json) {
        nlohmann::ordered_json object = to_json(inspect::request_value(request));
        object["file"] = o.input.file;
        return print(json_text(object));
    }
    return print("Certificate Request\n" +
                 inspect::details_text(inspect::request_details(request)));
}

int show_certificate(const ShowOptions& o, const OpenedInput& opened) {
    const x509::Certificate& cert = opened.file.certificates[opened.chosen];
    const std::size_t count = opened.file.certificates.size();
    const std::int64_t now = std::time(nullptr);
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
        return print(json_text(object));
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
    out += "\nDetails\n";
    out += inspect::details_text(inspect::certificate_details(cert, now), 1);
    return print(out);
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
        const std::optional<OpenedInput> opened = open_inspect_input(options->input, &status);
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
