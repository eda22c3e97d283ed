/*
 * Builds the success summary of an issuing job into one string and writes it to stdout in a single
 * call; the exit status and any error text are left to report_ca_outcome.
 */
#include "cli/issued_report.h"

#include <cstdio>
#include <string>

namespace {

void print_issued(const ca_outcome& outcome) {
    std::string out = "Certificate: " + outcome.certificate_path + "\n";
    if (!outcome.key_path.empty())
        out += "Key:         " + outcome.key_path + "\n";
    out += "Names:       ";
    for (std::size_t i = 0; i < outcome.names.size(); ++i) {
        if (i > 0)
            out += ", ";
        for (char c : outcome.names[i])
            out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    }
    out += "\nValid until: " + utc_text(outcome.not_after);
    if (outcome.validity_clipped)
        out += " (shortened: the CA itself expires then)";
    out += "\nSerial:      " + outcome.serial + " (recorded; `ca list` shows it)\n";
    std::fputs(out.c_str(), stdout);
}

} // namespace

int report_issued(const ca_outcome& outcome, const CaTyped& typed) {
    if (outcome.ok())
        print_issued(outcome);
    return report_ca_outcome(outcome, typed);
}
