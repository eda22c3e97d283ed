#include "cli/diagnostics.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A message is one line whatever the user typed: control characters in a
// file name or an option value are shown as '?'.
std::string one_line(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return line;
}

void write_line(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace

int report_error(std::string_view subject, std::string_view reason, int status) {
    write_line(std::string(kProgramName) + ": " + one_line(subject) + ": " + one_line(reason));
    return status;
}

int report_error(std::string_view reason, int status) {
    write_line(std::string(kProgramName) + ": " + one_line(reason));
    return status;
}

std::string_view errno_text(int error) {
    return std::strerror(error);
}
