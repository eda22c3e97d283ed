#pragma once
// Programs run as separate processes with their output captured and their
// time bounded: the command line under test and the openssl oracles.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

struct ProcessResult {
    int status = -1;        // the exit status; -1 when killed or not started
    bool timed_out = false; // killed at the deadline
    std::string out;
    std::string err;
};

// Runs argv[0] (a path) with argv in folder (empty: the current one), stdin
// from /dev/null, and kills it at the deadline.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& folder = {},
                          std::chrono::seconds timeout = std::chrono::seconds(60));

// A process that runs beside the test (a server): stdin stays open and
// empty, stdout is read on demand. The destructor stops it.
class BackgroundProcess {
  public:
    explicit BackgroundProcess(const std::vector<std::string>& argv);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // Reads stdout until it holds text; false at the deadline or when the
    // process ends first.
    bool wait_for_output(const std::string& text, std::chrono::seconds timeout);
    const std::string& output() const { return out_; }
    // Asks it to end, then kills it if it has not ended within two seconds.
    void stop();

  private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::string out_;
};
