#pragma once
// How the command reports: exit statuses and the one-line error on standard
// error, "certivane-cli: <file or option>: <reason>".

#include <string_view>

inline constexpr int kExitDone = 0;    // done, or the verdict "Valid"
inline constexpr int kExitVerdict = 1; // a verdict other than "Valid"
inline constexpr int kExitUsage = 2;   // wrong usage or input that cannot be used
inline constexpr int kExitInterrupted = 130;

inline constexpr std::string_view kProgramName = "certivane-cli";

// Writes the error line and returns kExitUsage.
int report_error(std::string_view subject, std::string_view reason);

// Writes "certivane-cli: <reason>" for errors that name nothing in particular.
int report_error(std::string_view reason);

// The system's text for an errno value ("Permission denied").
std::string_view errno_text(int error);
