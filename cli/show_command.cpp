// `show`: the viewer's fields of a PEM certificate, then the signature
// verdict, as text or as one JSON object. The verdict is part of what it
// shows: any verdict exits 0 (verify is the command that judges).

#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "cli/inspect_job.h"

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

void print_text(const CertificateReport& report) {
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
    std::fputs(out.c_str(), stdout);
}

void print_json(const CertificateReport& report) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const ReportLine& line : report.fields) {
        if (line.group.empty())
            object[std::string(line.key)] = line.value;
        else
            object[std::string(line.group)][std::string(line.key)] = line.value;
    }
    object["signature"] = report.verdict;
    // Field texts are bytes from the file: invalid UTF-8 is replaced, never thrown on.
    const std::string text = object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fputs((text + "\n").c_str(), stdout);
}

struct ShowOptions {
    InspectOptions input;
    bool json = false;
};

CommandRun setup(CLI::App& command) {
    auto options = std::make_shared<ShowOptions>();
    add_inspect_options(command, options->input);
    command.add_flag("--json", options->json, "Print the fields as one JSON object");
    return [options] {
        int status = kExitDone;
        const std::optional<CertificateReport> report =
            inspect_certificate(options->input, &status);
        if (!report)
            return status;
        if (options->json)
            print_json(*report);
        else
            print_text(*report);
        return kExitDone;
    };
}

const CommandRegistration registration{{"show",
                                        "Show the fields of a PEM certificate as the viewer "
                                        "does, then the signature verdict",
                                        &setup}};

} // namespace
