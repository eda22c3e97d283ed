#include "cli/inspect_command.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "cli/certificate_report.h"
#include "cli/diagnostics.h"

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

} // namespace

int run_inspect_command(InspectKind kind, const InspectOptions& o) {
    // A store named on the command line must exist; the default one may be
    // missing, which the verdict reports as the window does.
    if (o.roots_given) {
        std::error_code ec;
        const auto status = std::filesystem::status(o.roots, ec);
        if (!std::filesystem::exists(status))
            return report_error(o.roots, errno_text(ENOENT));
        if (!std::filesystem::is_directory(status))
            return report_error(o.roots, errno_text(ENOTDIR));
    }
    InputError error;
    const std::optional<CertificateReport> report =
        read_certificate_report(o.file, RootStore{o.roots}, &error);
    if (!report)
        return report_error(error.subject, error.reason);
    if (kind == InspectKind::verify)
        std::fputs((report->verdict + "\n").c_str(), stdout);
    else if (o.json)
        print_json(*report);
    else
        print_text(*report);
    if (kind == InspectKind::show)
        return kExitDone;
    return report->valid ? kExitDone : kExitVerdict;
}
