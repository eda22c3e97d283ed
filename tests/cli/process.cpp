/*
 * Runs programs as child processes through fork and execv, with their standard streams redirected
 * to pipes or /dev/null. run_process polls stdout and stderr together until both reach end of file
 * or the deadline passes, then reaps the child and keeps its exit status. BackgroundProcess keeps
 * the child's stdin pipe open and reads its stdout only while wait_for_output searches it for a
 * string. exec_child is the child side both share, and drain is their one reading step. stop ends
 * the child before the destructor closes its pipe ends.
 */
#include "process.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The pointers point into argv's strings, which must outlive the returned vector; the trailing
// nullptr ends the list as execv requires.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const std::string& a : argv)
        out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// Child side: the given descriptors become stdin, stdout and stderr.
[[noreturn]] void exec_child(const std::vector<std::string>& argv, const std::string& folder,
                             int in, int out, int err) {
    // dup2 replaces the child's descriptors 0, 1 and 2 with the given ends before the program
    // starts.
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Exit 126 when the folder cannot be entered and 127 when execv returns; execv takes argv[0]
    // as a path, with no PATH search.
    if (!folder.empty() && chdir(folder.c_str()) != 0)
        _exit(126);
    std::vector<char*> args = c_argv(argv);
    execv(args[0], args.data());
    _exit(127);
}

int exit_status(int wait_status) {
    // A child ended by a signal gives -1, the same value ProcessResult keeps for killed or not
    // started.
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Past the deadline this gives 0, so poll returns at once with nothing ready and the caller
    // treats it as a timeout.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Appends what is readable on fd; false at end of file.
bool drain(int fd, std::string* into) {
    char buffer[4096];
    // One read of at most 4096 bytes, after poll reported the descriptor; both end of file (0) and
    // an error (-1) count as closed.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    into->append(buffer, static_cast<std::size_t>(n));
    return true;
}

} // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& folder,
                          std::chrono::seconds timeout) {
    ProcessResult result;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return result;
    // stdin from /dev/null, so a program that reads input sees end of file at once.
    const int null_in = open("/dev/null", O_RDONLY);
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        close(err[0]);
        exec_child(argv, folder, null_in, out[1], err[1]);
    }
    close(null_in);
    // The parent closes its copies of the write ends; while it held them, its reads would never
    // see end of file.
    close(out[1]);
    close(err[1]);
    const Clock::time_point deadline = Clock::now() + timeout;
    // Both pipes are polled together, so a child that fills one pipe while the test waits on the
    // other cannot stall.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_pipes = 2;
    // pid > 0 skips reading after a failed fork, where pid is -1.
    while (open_pipes > 0 && pid > 0) {
        const int ready = poll(fds, 2, remaining_ms(deadline));
        // A timeout (0) and a poll error (-1) both kill the child; waitpid below then reaps it.
        if (ready <= 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A finished pipe's fd is set to -1, which poll ignores, so it leaves the count once;
            // hang-up also sets revents and then reads as end of file.
            if (fds[i].fd >= 0 && fds[i].revents != 0 && !drain(fds[i].fd, sinks[i])) {
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    close(out[0]);
    close(err[0]);
    int wait_status = 0;
    // The exit status is kept only for a run that was not timed out; otherwise status stays -1.
    if (pid > 0 && waitpid(pid, &wait_status, 0) == pid && !result.timed_out)
        result.status = exit_status(wait_status);
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return;
    // stderr goes to /dev/null, so error output nobody reads cannot fill a pipe and block the
    // child.
    const int null_err = open("/dev/null", O_WRONLY);
    pid_ = fork();
    if (pid_ == 0) {
        close(in[1]);
        close(out[0]);
        exec_child(argv, {}, in[0], out[1], null_err);
    }
    close(null_err);
    close(in[0]);
    close(out[1]);
    // The write end of stdin is kept and never written, so the child's stdin stays open and empty.
    stdin_ = in[1];
    stdout_ = out[0];
}

BackgroundProcess::~BackgroundProcess() {
    stop();
    if (stdin_ >= 0)
        close(stdin_);
    if (stdout_ >= 0)
        close(stdout_);
}

bool BackgroundProcess::wait_for_output(const std::string& text, std::chrono::seconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    // Output accumulates in out_ across calls, so text printed before an earlier call can still be
    // found.
    while (out_.find(text) == std::string::npos) {
        pollfd fd = {stdout_, POLLIN, 0};
        // Fails when stdout_ was never set because a pipe failed, at the deadline, or at end of
        // file.
        if (stdout_ < 0 || poll(&fd, 1, remaining_ms(deadline)) <= 0 || !drain(stdout_, &out_))
            return false;
    }
    return true;
}

void BackgroundProcess::stop() {
    if (pid_ <= 0)
        return;
    // SIGTERM first, then a WNOHANG check every 20 ms for two seconds before SIGKILL; resetting
    // pid_ makes a second call, such as the destructor's after an explicit stop, return at once.
    kill(pid_, SIGTERM);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
    int wait_status = 0;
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
