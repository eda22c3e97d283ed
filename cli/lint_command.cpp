// `lint CERT`: will TLS clients accept the certificate as a server
// certificate, or as a CA when it is one? Each rule of the inspector with
// pass, warn or fail and the clients that enforce it. Exit 0 when no rule
// fails, 1 when one does.

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "cli/inspect_input.h"
#include "inspect/acceptance.h"
#include "inspect/details.h"
#include "inspect/value_json.h"

namespace {

// add_inspect_input fills input; json switches the output from the text report to one JSON object.
struct LintOptions {
    InspectInput input;
    bool json = false;
};

// Each rule gets a line with its verdict, id and title, then its detail and enforcing clients
// indented below; the acceptance summary comes last.
std::string text_report(const std::string& caption,
                        const std::vector<inspect::RuleResult>& results) {
    std::string out = caption + "\n";
    for (const inspect::RuleResult& r : results) {
        out += "[";
        out += inspect::verdict_name(r.verdict);
        out += "] ";
        out += r.rule->id;
        out += ": ";
        out += r.rule->title;
        out += "\n       ";
        out += r.detail;
        out += "\n       Enforced by: ";
        out += r.rule->enforced_by;
        out += "\n";
    }
    out += inspect::acceptance_summary(results) + "\n";
    // The whole text is filtered afterwards: any control byte or DEL other than the layout's own
    // line feeds becomes '?', so details taken from the certificate cannot carry terminal escape
    // sequences.
    for (char& c : out)
        if (c != '\n' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F))
            c = '?';
    return out;
}

// ordered_json keeps the keys in insertion order: file, caption, CA or server, one object per
// rule, then the pass, warn and fail counts and the summary.
nlohmann::ordered_json json_report(const LintOptions& o, const std::string& caption, bool ca,
                                   const std::vector<inspect::RuleResult>& results) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["file"] = o.input.file;
    object["certificate"] = caption;
    // ca comes from judged_as_ca on the same certificate the rules were run on.
    object["checked_as"] = ca ? "CA" : "server";
    nlohmann::ordered_json rules = nlohmann::ordered_json::array();
    for (const inspect::RuleResult& r : results) {
        nlohmann::ordered_json rule = nlohmann::ordered_json::object();
        rule["id"] = std::string(r.rule->id);
        rule["title"] = std::string(r.rule->title);
        rule["verdict"] = std::string(inspect::verdict_name(r.verdict));
        rule["detail"] = r.detail;
        rule["enforced_by"] = std::string(r.rule->enforced_by);
        rules.push_back(rule);
    }
    object["rules"] = rules;
    object["pass"] = inspect::count_verdicts(results, inspect::RuleVerdict::pass);
    object["warn"] = inspect::count_verdicts(results, inspect::RuleVerdict::warn);
    object["fail"] = inspect::count_verdicts(results, inspect::RuleVerdict::fail);
    object["summary"] = inspect::acceptance_summary(results);
    return object;
}

CommandRun setup(CLI::App& command) {
    auto options = std::make_shared<LintOptions>();
    add_inspect_input(command, options->input);
    command.add_flag("--json", options->json, "Print the rules as one JSON object");
    command.footer("Exit status: 0 when no rule fails (warnings allowed), 1 when a rule fails, "
                   "2 for wrong usage or a file that holds no certificate.");
    // Runs after parsing. When open_inspect_input fails, it has already written its error and set
    // status, which is simply returned.
    return [options] {
        int status = kExitDone;
        const std::optional<OpenedInput> opened = open_inspect_input(options->input, &status);
        if (!opened)
            return status;
        // A request carries no CA signature yet, so no rule is applied and the command exits
        // through report_error.
        if (opened->file.is_request)
            return report_error(options->input.file,
                                "a certificate request, not a certificate: there is nothing to "
                                "check until a CA has signed it");
        // chosen is the index of the certificate picked from those the file holds.
        const x509::Certificate& cert = opened->file.certificates[opened->chosen];
        const std::vector<inspect::RuleResult> results =
            inspect::check_certificate(cert, std::time(nullptr));
        const std::string caption = inspect::certificate_caption(cert);
        const std::string out =
            options->json
                ? json_text(json_report(*options, caption, inspect::judged_as_ca(cert), results))
                : text_report(caption, results);
        std::fputs(out.c_str(), stdout);
        // Warnings alone still exit kExitDone; a single fail gives kExitVerdict, the status the
        // footer gives as 1.
        return inspect::count_verdicts(results, inspect::RuleVerdict::fail) == 0 ? kExitDone
                                                                                 : kExitVerdict;
    };
}

const CommandRegistration registration{
    {"lint",
     "Check whether TLS clients will accept a certificate as a server certificate (or as a CA "
     "when it is one): each rule with pass, warn or fail and who enforces it",
     &setup}};

} // namespace
