#pragma once
// How the command reports: exit statuses and the one-line error on standard
// error, "certivane-cli: <file or option>: <reason>".

#include <string>
#include <string_view>

inline constexpr int kExitDone = 0;    // done, or verify's verdict "Trusted"
inline constexpr int kExitVerdict = 1; // verify's verdict "Not trusted: ..."
inline constexpr int kExitUsage = 2;   // wrong usage or input that cannot be used
inline constexpr int kExitFailed = 3;  // a file could not be written, a key not generated
inline constexpr int kExitInterrupted = 130;

// The statuses above as --help lists them; the README repeats these lines.
inline constexpr std::string_view kExitStatusHelp =
    "Exit status:\n"
    "  0    done; verify: \"Trusted\"; show: the fields and any verdict\n"
    "  1    verify: \"Not trusted: <reason>\"; trust: a store failed or does\n"
    "       not hold the CA (the other stores are still done)\n"
    "  2    wrong usage or input that cannot be used, before anything is written\n"
    "  3    a file could not be written (disk full, rename refused) or the key\n"
    "       could not be generated\n"
    "  130  interrupted; earlier files are left as they were";

inline constexpr std::string_view kProgramName = "certivane-cli";

// What an error line names, and why.
struct InputError {
    std::string subject; // the option or the file named in the message
    std::string reason;
};

// Writes the error line and returns `status` (by default kExitUsage).
int report_error(std::string_view subject, std::string_view reason, int status = kExitUsage);

// Writes "certivane-cli: <reason>" for errors that name nothing in particular.
int report_error(std::string_view reason, int status = kExitUsage);

// The system's text for an errno value ("Permission denied").
std::string_view errno_text(int error);
