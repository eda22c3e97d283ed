#pragma once
// Oracle command lines (openssl, python3) run through the shell, for their
// quoting and redirections, from the core tests.

#include <stdexcept>
#include <string>
#include <utility>

#include "support/process.h"

// Standard output of a shell command line; *status gets its exit status (-1
// when it did not start, did not exit normally or hung). Without `status`, a
// command that fails throws, with what it said on standard error.
inline std::string run_command(const std::string& command, int* status = nullptr) {
    ProcessResult run = run_process({"/bin/sh", "-c", command}, {}, kOracleTimeout);
    if (status != nullptr)
        *status = run.status;
    else if (!run.ok())
        throw std::runtime_error("command failed: " + command + "\n" + run.err);
    return std::move(run.out);
}
