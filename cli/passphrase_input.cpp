/*
 * Gets a passphrase from the first line of a file or standard input, or from /dev/tty with echo
 * off, and checks it before handing it out. Bytes are read one at a time into fixed stack buffers,
 * and those buffers are wiped once they are used. While echo is off, EchoOff installs a handler
 * for five signals that restores the saved terminal settings and re-raises the signal; afterwards
 * it puts the earlier handlers back. obtain_passphrase is the entry point, and read_key_file and
 * new_key_passphrase build on it.
 */
#include "cli/passphrase_input.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "base/result_text.h"
#include "base/wipe.h"
#include "cli/diagnostics.h"
#include "keys/key_reader.h"
#include "keys/result_codes.h"

namespace {

// Room for any passphrase the core takes and then some, so that a longer
// one is told apart from one that fits.
constexpr std::size_t kLineBuffer = 4096;

using Line = std::array<char, kLineBuffer>;

// The terminal's settings while echo is off, restored by the signal handler
// too: an interrupt at the prompt must not leave the terminal silent.
int g_tty = -1;
// EchoOff writes g_tty and g_saved before it sets g_echo_off; the handler reads them only while
// that flag is set.
struct termios g_saved {};
std::atomic<bool> g_echo_off{false};

// Restores the terminal when echo is off, then switches back to the default action and raises the
// signal again, so the process ends or stops as that signal would normally make it.
extern "C" void restore_and_reraise(int signal_number) {
    if (g_echo_off.load())
        tcsetattr(g_tty, TCSAFLUSH, &g_saved);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// One line from fd (its line feed and a carriage return before it
// dropped), at most kLineBuffer - 1 bytes; *length -1 when it is longer.
// False on a read error.
bool read_line(int fd, Line* line, std::ptrdiff_t* length) {
    // Reading one byte at a time means nothing past the line feed is consumed from fd, so later
    // lines of standard input stay unread.
    std::size_t used = 0;
    bool too_long = false;
    while (true) {
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        // End of input also ends the line, so a last line with no line feed still counts.
        if (got == 0 || c == '\n')
            break;
        // Storing stops at kLineBuffer - 1 bytes; the rest of the line is still read but dropped,
        // and the length becomes -1. For example, a 5000-byte line stores 4095 bytes and sets
        // too_long.
        if (used + 1 < line->size())
            (*line)[used++] = c;
        else
            too_long = true;
    }
    // Only one trailing carriage return is dropped, the one that ends a CRLF line.
    if (used > 0 && (*line)[used - 1] == '\r')
        --used;
    *length = too_long ? -1 : static_cast<std::ptrdiff_t>(used);
    return true;
}

// The first line of a file or of standard input.
int read_from_file(const PassphraseSource& source, keys::Passphrase* out) {
    const bool from_stdin = source.path == "-";
    // Standard input is used as it is and never closed; a named file is opened read-only with
    // close-on-exec.
    const int fd = from_stdin ? STDIN_FILENO : ::open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return report_error(source.path, errno_text(errno));
    Line line{};
    std::ptrdiff_t length = 0;
    const bool read = read_line(fd, &line, &length);
    // errno is saved before close() can overwrite it.
    const int error = errno;
    if (!from_stdin)
        ::close(fd);
    int status = kExitDone;
    if (!read)
        status = report_error(source.path, errno_text(error));
    else if (length < 0)
        status = report_error(source.option, result_text(kPassphraseTooLong));
    else
        *out = keys::Passphrase(std::string_view(line.data(), static_cast<std::size_t>(length)));
    // The stack buffer is wiped whatever the outcome.
    wipe(line.data(), line.size());
    return status;
}

class EchoOff {
  public:
    // If the settings cannot be read, nothing is changed and active() stays false, so ask_line
    // returns false without prompting.
    explicit EchoOff(int tty) {
        if (tcgetattr(tty, &g_saved) != 0)
            return;
        struct termios quiet = g_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the line feed, so the cursor moves on after the hidden answer.
        quiet.c_lflag |= static_cast<tcflag_t>(ECHONL);
        g_tty = tty;
        struct sigaction action {};
        action.sa_handler = restore_and_reraise;
        sigemptyset(&action.sa_mask);
        // The handlers are installed before echo goes off, so a signal arriving once the terminal
        // is silent always finds the restoring handler.
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &action, &previous_[i]);
        g_echo_off.store(true);
        // TCSAFLUSH discards input typed ahead while switching echo off. If the switch fails,
        // restore() takes the flag and the handlers back out.
        active_ = tcsetattr(tty, TCSAFLUSH, &quiet) == 0;
        if (!active_)
            restore();
    }
    ~EchoOff() {
        if (active_)
            restore();
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    bool active() const { return active_; }

  private:
    // Undoes the setup in reverse order: terminal settings first, then the flag, then the previous
    // handlers.
    void restore() {
        tcsetattr(g_tty, TCSAFLUSH, &g_saved);
        g_echo_off.store(false);
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &previous_[i], nullptr);
        active_ = false;
    }
    static constexpr std::array<int, 5> kSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
    std::array<struct sigaction, 5> previous_{};
    bool active_ = false;
};

// Writes the whole text, retrying on EINTR and continuing after a partial write; it gives up
// silently on an error or a zero-byte write.
void say(int tty, std::string_view text) {
    while (!text.empty()) {
        const ssize_t done = ::write(tty, text.data(), text.size());
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(done));
    }
}

// Asks on the terminal; *length as read_line.
// Echo goes off (discarding what was typed ahead) before the prompt shows,
// so that an answer typed after the prompt is never thrown away.
bool ask_line(int tty, std::string_view prompt, Line* line, std::ptrdiff_t* length) {
    // The guard spans both the prompt and the read, so echo comes back as soon as the line is in
    // or the read has failed.
    const EchoOff quiet(tty);
    if (!quiet.active())
        return false;
    say(tty, prompt);
    return read_line(tty, line, length);
}

int ask_terminal(const PassphraseSource& source, bool twice, std::string_view prompt,
                 keys::Passphrase* out) {
    // O_NOCTTY stops the open from making this terminal the process's controlling terminal.
    // Without a terminal, the error names the file option to use instead.
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0)
        return report_error(source.option,
                            "no terminal to ask for the passphrase on; name a file with " +
                                source.option + " (\"-\" for standard input)");
    Line first{}, second{};
    std::ptrdiff_t first_length = 0, second_length = 0;
    int status = kExitDone;
    // The second prompt appears only when twice is set; a read failure on either prompt is
    // reported the same way.
    if (!ask_line(tty, prompt, &first, &first_length) ||
        (twice && !ask_line(tty, "Repeat the passphrase: ", &second, &second_length)))
        status = report_error(source.option, "the passphrase could not be read from the terminal");
    else if (first_length < 0)
        status = report_error(source.option, result_text(kPassphraseTooLong));
    else if (twice && (second_length != first_length ||
                       !keys::Passphrase(
                            std::string_view(first.data(), static_cast<std::size_t>(first_length)))
                            .same_as(keys::Passphrase(std::string_view(
                                second.data(), static_cast<std::size_t>(second_length))))))
        status = report_error(source.option, "the two passphrases typed differ");
    else
        *out = keys::Passphrase(
            std::string_view(first.data(), static_cast<std::size_t>(first_length)));
    // Both buffers are wiped, whether or not the second one was used.
    wipe(first.data(), first.size());
    wipe(second.data(), second.size());
    ::close(tty);
    return status;
}

} // namespace

int obtain_passphrase(const PassphraseSource& source, PassphraseUse use, std::string_view prompt,
                      keys::Passphrase* out) {
    // A new passphrase, for a key or for a bundle, is asked twice and must not be empty; an
    // existing one is asked once and may be empty.
    const bool fresh = use != PassphraseUse::existing;
    keys::Passphrase passphrase;
    const int status = source.path.empty() ? ask_terminal(source, fresh, prompt, &passphrase)
                                           : read_from_file(source, &passphrase);
    if (status != kExitDone)
        return status;
    // An existing file may have been made with an empty passphrase by
    // another program; a new one never is (--no-passphrase says so instead).
    if (const std::int32_t rc = keys::check_passphrase(passphrase, !fresh); rc != 0) {
        // For a bundle, the empty case points at --no-passphrase; a new key gets the generic text
        // for the code.
        if (rc == kPassphraseEmpty && use == PassphraseUse::new_bundle)
            return report_error(source.option, "the passphrase is empty; for a bundle without one, "
                                               "say --no-passphrase");
        return report_error(source.option, result_text(rc));
    }
    *out = std::move(passphrase);
    return kExitDone;
}

int read_key_file(const std::string& path, const PassphraseSource& source, keys::PrivateKey* key) {
    keys::KeyFileFacts facts;
    // The first read uses no passphrase. Only kKeyEncrypted leads to asking, once, and reading
    // again; a wrong passphrase is then reported like any other read error, with no retry.
    std::int32_t rc = keys::read_private_key_file(path, key, &facts);
    if (rc == kKeyEncrypted) {
        keys::Passphrase passphrase;
        if (const int status = obtain_passphrase(source, PassphraseUse::existing,
                                                 "Passphrase for " + path + ": ", &passphrase);
            status != kExitDone)
            return status;
        rc = keys::read_private_key_file(path, key, &facts, &passphrase);
    }
    if (rc != 0)
        return report_error(path, result_text(rc));
    return kExitDone;
}

int new_key_passphrase(bool encrypt, const std::string& file, std::string_view prompt,
                       keys::Passphrase* passphrase, const keys::Passphrase** use) {
    // Without encryption, *passphrase and *use are left as they were.
    if (!encrypt)
        return kExitDone;
    if (const int status = obtain_passphrase({"--passphrase-file", file}, PassphraseUse::new_key,
                                             prompt, passphrase);
        status != kExitDone)
        return status;
    *use = passphrase;
    return kExitDone;
}

bool both_read_stdin(const PassphraseSource& a, const PassphraseSource& b) {
    // Either source reading "-" on its own is allowed; only both at once conflict.
    return a.path == "-" && b.path == "-";
}
