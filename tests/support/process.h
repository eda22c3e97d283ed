#pragma once
// Programs run as separate processes with their output captured and their
// time bounded: the command line under test and the oracles (openssl,
// python3, the shell).

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

struct ProcessResult {
    int status = -1;        // the exit status; -1 when killed or not started
    bool timed_out = false; // killed at the deadline
    std::string out;
    std::string err;
    bool ok() const { return status == 0; }
};

// For an oracle: generous on a busy machine, so that only a hung one meets it.
inline constexpr std::chrono::seconds kOracleTimeout{600};

// A program that starts when made and runs beside the test (an oracle that
// works while the test does, a server): argv[0] is its path, `folder` its
// working folder (empty: the current one). Its stdin stays open and empty
// until finish(); stdout and stderr are captured. Unless finished, the
// destructor stops it.
class Process {
  public:
    explicit Process(const std::vector<std::string>& argv, const std::string& folder = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Reads until stdout holds text; false at the deadline or when the
    // process ends first.
    bool wait_for_output(const std::string& text, std::chrono::seconds timeout);
    const std::string& output() const { return result_.out; }
    // Closes its stdin and reads both channels to their end, killing it at
    // the deadline; later calls return the same result.
    const ProcessResult& finish(std::chrono::seconds timeout);
    // Asks it to end, then kills it if it has not ended within two seconds.
    void stop();

  private:
    // Appends what either channel has within the time; false when nothing
    // came in time.
    bool read_some(int timeout_ms);

    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    bool finished_ = false;
    ProcessResult result_;
};

// Runs a program to its end (see Process), with stdin empty.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& folder = {},
                          std::chrono::seconds timeout = std::chrono::seconds(60));
