/*
 * Finds and runs external programs and turns how they end into result codes. run_program resolves
 * argv[0] with find_program, connects three pipes to the child's standard input, output and error,
 * and starts it with posix_spawn, in a process group of its own unless interactive. It then polls:
 * it feeds the input without blocking, collects both outputs up to a cap, and kills the program
 * when the deadline passes. Once both outputs close it reaps the child and maps a timeout, a
 * signal or a nonzero exit to result codes. last_line condenses the output into one printable line
 * for messages.
 */
#include "truststore/program.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "truststore/result_codes.h"

// The process's own environment, from which run_program builds the child's.
extern char** environ;

namespace trust {
namespace {

using Clock = std::chrono::steady_clock;

// No program's output here needs more; a runaway one is cut, not buffered.
constexpr std::size_t kMaxOutput = std::size_t{32} << 20;

// Owns one descriptor, -1 for none, closed on reset or destruction; copying is deleted and no move
// is declared, so each pipe end has exactly one owner.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// Both ends are close-on-exec, so the child keeps only the copies dup2 places on 0, 1 and 2, which
// do not carry the flag; on failure neither Fd changes.
bool make_pipe(Fd* read_end, Fd* write_end) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    read_end->reset(ends[0]);
    write_end->reset(ends[1]);
    return true;
}

// Only a regular file the real user may execute qualifies; a directory with execute permission
// does not.
bool executable(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Clamped at 0, so a passed deadline makes poll return at once and the loop treat it as a timeout.
int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

void trim(std::string* text) {
    const std::size_t first = text->find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        text->clear();
        return;
    }
    const std::size_t last = text->find_last_not_of(" \t\r\n");
    *text = text->substr(first, last - first + 1);
}

// Walks backwards one line at a time: "a\nb\n\n" tries "", then "", then returns "b"; text holding
// only whitespace gives "".
std::string last_nonempty_line(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t start = text.rfind('\n', end - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        std::string line = text.substr(from, end - from);
        trim(&line);
        if (!line.empty())
            return line;
        if (start == std::string::npos)
            break;
        end = start;
    }
    return {};
}

// Writes to a program's input. Should it close its input meanwhile, the
// write fails with EPIPE instead of killing us: SIGPIPE is blocked in this
// thread for the write, and one it raised is taken before unblocking.
ssize_t write_input(int fd, const char* data, std::size_t count) {
    sigset_t pipe_signal, previous;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    const ssize_t n = write(fd, data, count);
    const int error = errno;
    if (n < 0 && error == EPIPE) {
        const timespec none{};
        sigtimedwait(&pipe_signal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return n;
}

// Kills what the program started too when it has a group of its own.
void kill_program(pid_t pid, bool own_group) {
    // kill(-pid) reaches every process in the group whose id is pid, which exists only when
    // run_program gave the program its own group.
    if (own_group)
        kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

} // namespace

// A name with a slash is checked as it stands, with no PATH search. With PATH unset a default list
// is searched; an empty element means the current folder, and since the loop runs while start <=
// size, a trailing colon also tries ".".
std::string find_program(std::string_view name) {
    if (name.empty())
        return {};
    const std::string wanted(name);
    if (wanted.find('/') != std::string::npos)
        return executable(wanted) ? wanted : std::string();
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + wanted;
        if (executable(candidate))
            return candidate;
        start = end + 1;
    }
    return {};
}

std::string last_line(const ProgramResult& result) {
    std::string line = last_nonempty_line(result.err);
    if (line.empty())
        line = last_nonempty_line(result.out);
    // Tabs and other control characters left inside the line become spaces, so the message stays
    // on one line.
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return line;
}

std::int32_t run_program(const ProgramRun& run, ProgramResult* result) {
    *result = ProgramResult{};
    if (run.argv.empty())
        return kTrustProgramMissing;
    const std::string path = find_program(run.argv[0]);
    if (path.empty())
        return kTrustProgramMissing;

    Fd in_read, in_write, out_read, out_write, err_read, err_write;
    if (!make_pipe(&in_read, &in_write) || !make_pipe(&out_read, &out_write) ||
        !make_pipe(&err_read, &err_write))
        return kTrustProgramCannotStart;

    std::vector<char*> argv;
    for (const std::string& arg : run.argv)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // argv[0] becomes the resolved path; argv only points into path and run.argv, which therefore
    // stay alive until posix_spawn returns.
    argv[0] = const_cast<char*>(path.c_str());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // In the child the pipe ends become standard input, output and error.
    posix_spawn_file_actions_adddup2(&actions, in_read.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);
    // A program must not die of a SIGPIPE we ignore, nor inherit our mask.
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &empty);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    // A group of its own (setpgroup 0 takes the child's pid) lets a timeout kill the program's
    // children too; an interactive program stays in ours.
    const bool own_group = !run.interactive;
    if (own_group) {
        flags = static_cast<short>(flags | POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        // An entry in run.environment of the form NAME=value drops the inherited variable of that
        // name, and all entries are appended after: inherited PATH=/a with {"PATH=/b"} leaves only
        // PATH=/b.
        const bool replaced =
            std::any_of(run.environment.begin(), run.environment.end(), [&](const std::string& e) {
                return e.size() > name.size() && e.compare(0, name.size(), name) == 0 &&
                       e[name.size()] == '=';
            });
        if (!replaced)
            envp.push_back(*entry);
    }
    for (const std::string& entry : run.environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent closes the child's ends, so reads see end of file once the child and whatever it
    // started close theirs.
    in_read.reset();
    out_write.reset();
    err_write.reset();
    if (spawned != 0)
        return kTrustProgramCannotStart;

    // Never blocked on a program that does not read its input.
    fcntl(in_write.get(), F_SETFL, fcntl(in_write.get(), F_GETFL) | O_NONBLOCK);
    std::size_t written = 0;
    // With no input the write end closes now, so the program sees end of file at once instead of
    // waiting.
    if (run.input.empty())
        in_write.reset();

    const Clock::time_point deadline = Clock::now() + run.timeout;
    Fd* readers[2] = {&out_read, &err_read};
    std::string* sinks[2] = {&result->out, &result->err};
    // Polling goes on until both outputs reach end of file; poll ignores a descriptor of -1, so
    // closed channels drop out of the set.
    while (out_read.get() >= 0 || err_read.get() >= 0) {
        pollfd fds[3] = {
            {out_read.get(), POLLIN, 0}, {err_read.get(), POLLIN, 0}, {in_write.get(), POLLOUT, 0}};
        const int ready = poll(fds, 3, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        // Zero means the deadline passed; any poll error other than EINTR is handled the same way.
        if (ready <= 0) {
            result->timed_out = true;
            kill_program(pid, own_group);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[8192];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                readers[i]->reset();
            } else if (sinks[i]->size() < kMaxOutput) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            }
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0) {
            // POLLERR: the program has closed its input; it may still be
            // running, and the rest of the input is simply not given.
            if ((fds[2].revents & POLLOUT) == 0 || (fds[2].revents & POLLERR) != 0) {
                in_write.reset();
            } else {
                const ssize_t n =
                    write_input(fds[2].fd, run.input.data() + written, run.input.size() - written);
                if (n > 0)
                    written += static_cast<std::size_t>(n);
                // EAGAIN means the pipe is full for now, and the next POLLOUT resumes from
                // written; any other error, or all input sent, closes the end so the program sees
                // end of file.
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == run.input.size())
                    in_write.reset();
            }
        }
    }
    // The input end may still be open when both outputs closed first.
    in_write.reset();
    out_read.reset();
    err_read.reset();
    // Both channels closed: the program has ended or soon will; one that
    // lingers past the deadline is stopped all the same.
    int status = -1; // not exited, should the wait itself fail
    // Checked every 10 ms instead of blocking, so a program that outlives its closed outputs is
    // still killed, once, at the deadline.
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        if (done == 0 && remaining_ms(deadline) == 0 && !result->timed_out) {
            result->timed_out = true;
            kill_program(pid, own_group);
        }
        if (done == 0)
            usleep(10000);
    }
    // A timeout wins over any exit status the killed program left.
    if (result->timed_out)
        return kTrustProgramTimedOut;
    // Death by a signal, or a failed wait with status left at -1, counts as failure and leaves
    // exit_status untouched.
    if (!WIFEXITED(status))
        return kTrustProgramFailed;
    result->exit_status = WEXITSTATUS(status);
    return result->exit_status == 0 ? 0 : kTrustProgramFailed;
}

} // namespace trust
