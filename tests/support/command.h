#pragma once
// Runs an oracle (openssl, python3) through the shell from the core tests
// and collects what it printed on standard output.

#include <sys/wait.h>

#include <cstdio>
#include <stdexcept>
#include <string>

// A shell command that starts when made, so that the oracle can work while
// the test does; output() waits for its end.
class ShellCommand {
  public:
    explicit ShellCommand(const std::string& command) : pipe_(popen(command.c_str(), "r")) {}
    ~ShellCommand() { output(); }
    ShellCommand(const ShellCommand&) = delete;
    ShellCommand& operator=(const ShellCommand&) = delete;

    bool started() const { return started_; }

    const std::string& output() {
        if (pipe_ != nullptr) {
            char chunk[4096];
            std::size_t got = 0;
            while ((got = std::fread(chunk, 1, sizeof chunk, pipe_)) > 0)
                out_.append(chunk, got);
            const int raw = pclose(pipe_);
            pipe_ = nullptr;
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        }
        return out_;
    }

    // The exit status, or -1 when it did not start or did not exit normally.
    int status() {
        output();
        return status_;
    }

  private:
    std::FILE* pipe_;
    bool started_ = pipe_ != nullptr;
    std::string out_;
    int status_ = -1;
};

// Output of a shell command (stdout only); *status gets its exit status.
// Without `status`, a command that cannot start or fails throws.
inline std::string run_command(const std::string& command, int* status = nullptr) {
    ShellCommand run(command);
    if (!run.started())
        throw std::runtime_error("popen failed: " + command);
    std::string out = run.output();
    const int code = run.status();
    if (status != nullptr) {
        *status = code;
    } else if (code != 0) {
        throw std::runtime_error("command failed: " + command);
    }
    return out;
}
