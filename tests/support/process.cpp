/*
 * Runs a program as a child process joined to the test by three close-on-exec pipes, one per
 * standard channel. The constructor forks and execs; read_some polls stdout and stderr, appends to
 * result_ and closes each end at its end of file; wait_for_output and finish loop on read_some
 * against a deadline, and finish then reaps the child. pid_ of -1 means there is no child to
 * signal or wait for, and finished_ makes later finish calls return the kept result and keeps the
 * destructor from calling stop.
 */
#include "support/process.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Built before the fork: between fork and exec the child of a threaded test
// may only make async-signal-safe calls, which excludes allocating.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    // The pointers borrow from the strings of argv, which must outlive them; the closing nullptr
    // ends the list as execv requires.
    std::vector<char*> out;
    for (const std::string& a : argv)
        out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// Child side: the given descriptors become stdin, stdout and stderr; the
// pipes are close-on-exec, so no other process's end stays open in it.
[[noreturn]] void exec_child(char* const* argv, const char* folder, int in, int out, int err) {
    // dup2 gives descriptors 0 to 2 without close-on-exec, so they survive execv while the pipe
    // ends they copy are closed by it.
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // 126 and 127 reach the parent through WEXITSTATUS as the status of a child that could not
    // change folder or run the program.
    if (folder[0] != '\0' && chdir(folder) != 0)
        _exit(126);
    execv(argv[0], argv);
    _exit(127);
}

void close_fd(int* fd) {
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

// Clamped at zero once the deadline has passed, so poll returns at once and the caller gives up.
int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Appends what is readable on fd; false at end of file.
bool drain(int fd, std::string* into) {
    char buffer[4096];
    // A read error is handled like end of file, so the caller closes that end either way.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    into->append(buffer, static_cast<std::size_t>(n));
    return true;
}

} // namespace

Process::Process(const std::vector<std::string>& argv, const std::string& folder) {
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    const std::vector<char*> args = c_argv(argv);
    if (pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0) {
        pid_ = fork();
        if (pid_ == 0)
            exec_child(args.data(), folder.c_str(), in[0], out[1], err[1]);
    }
    // The parent closes the child's ends; otherwise its own write ends would keep stdout and
    // stderr open and reads would never reach end of file.
    close_fd(&in[0]);
    close_fd(&out[1]);
    close_fd(&err[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
    if (pid_ < 0) {
        pid_ = -1;
        close_fd(&stdin_);
        close_fd(&stdout_);
        close_fd(&stderr_);
    }
}

Process::~Process() {
    if (!finished_)
        stop();
    close_fd(&stdin_);
    close_fd(&stdout_);
    close_fd(&stderr_);
}

bool Process::read_some(int timeout_ms) {
    // A closed end holds -1, which poll skips, leaving its revents zero.
    pollfd fds[2] = {{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) <= 0)
        return false;
    int* ends[2] = {&stdout_, &stderr_};
    std::string* sinks[2] = {&result_.out, &result_.err};
    for (int i = 0; i < 2; ++i)
        if (fds[i].fd >= 0 && fds[i].revents != 0 && !drain(fds[i].fd, sinks[i]))
            close_fd(ends[i]);
    return true;
}

bool Process::wait_for_output(const std::string& text, std::chrono::seconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (result_.out.find(text) == std::string::npos)
        if (stdout_ < 0 || !read_some(remaining_ms(deadline)))
            return false;
    return true;
}

const ProcessResult& Process::finish(std::chrono::seconds timeout) {
    if (finished_)
        return result_;
    finished_ = true;
    // Closed first so that a child reading its stdin sees end of file and can end.
    close_fd(&stdin_);
    const Clock::time_point deadline = Clock::now() + timeout;
    while (pid_ > 0 && (stdout_ >= 0 || stderr_ >= 0)) {
        // Nothing arrived before the deadline: the child is killed, and its status stays -1.
        if (!read_some(remaining_ms(deadline))) {
            result_.timed_out = true;
            kill(pid_, SIGKILL);
            break;
        }
    }
    close_fd(&stdout_);
    close_fd(&stderr_);
    int wait_status = 0;
    // Only a normal exit within the time sets status; a child ended by a signal keeps -1.
    if (pid_ > 0 && waitpid(pid_, &wait_status, 0) == pid_ && !result_.timed_out &&
        WIFEXITED(wait_status))
        result_.status = WEXITSTATUS(wait_status);
    pid_ = -1;
    return result_;
}

void Process::stop() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
    int wait_status = 0;
    // Polls every 20 ms for up to two seconds; a failing waitpid, as for a child already reaped,
    // also ends the loop.
    while (waitpid(pid_, &wait_status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &wait_status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
}

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& folder,
                          std::chrono::seconds timeout) {
    Process process(argv, folder);
    return process.finish(timeout);
}
