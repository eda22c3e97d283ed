#pragma once
// Outside programs (update-ca-certificates, certutil, keytool, sudo, pkexec)
// run from an argument list, never through a shell, each with a bounded
// time. Their output is kept: the error output becomes the message when a
// step fails.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trust {

struct ProgramRun {
    std::vector<std::string> argv; // argv[0]: a path, or a name looked up on the PATH
    std::string input;             // written to its standard input, which is then closed
    std::chrono::milliseconds timeout{60000};
    // A program that may ask for a password on the terminal (sudo) stays in
    // our process group so that it may read from it; any other gets a group
    // of its own, so that a timeout stops its children too.
    bool interactive = false;
    // "NAME=value" entries the program finds in its environment beside ours
    // (one of ours with the same name is replaced): a deploy hook's facts.
    std::vector<std::string> environment;
};

struct ProgramResult {
    int exit_status = -1; // -1 when killed, stopped by a signal or not started
    bool timed_out = false;
    std::string out;
    std::string err;
};

// Runs the program to its end. 0 when it ran and exited 0; kTrustProgramMissing,
// kTrustProgramCannotStart, kTrustProgramTimedOut or kTrustProgramFailed
// (a non-zero exit; see result->exit_status) otherwise.
std::int32_t run_program(const ProgramRun& run, ProgramResult* result);

// The path of an executable on the PATH (or the name itself when it holds a
// slash and is executable); empty when there is none.
std::string find_program(std::string_view name);

// The part of a program's output worth showing in a one-line message: its
// last non-empty line of error output, else of standard output, trimmed.
std::string last_line(const ProgramResult& result);

} // namespace trust
