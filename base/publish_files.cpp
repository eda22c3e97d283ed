#include "base/publish_files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// ".<name>.certivane-<pid>-<n>.<suffix>" beside path. The name need not be
// unpredictable: it is created exclusively (or linked, which fails the same
// way), and taken again with the next number when it exists.
std::string beside(const std::string& path, const char* suffix) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".certivane-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1)) + "." + suffix;
}

// A temporary file beside path with the final mode from its first byte.
int create_beside(const std::string& path, unsigned mode, std::string* temp) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        *temp = beside(path, "tmp");
        const int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              static_cast<mode_t>(mode));
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// A second name for a target about to be replaced, so that it can be put
// back when a later file of the call fails. Empty when there is no target
// (or it cannot be kept: the replacement then cannot be taken back).
std::string keep_old(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string old = beside(path, "old");
        if (::link(path.c_str(), old.c_str()) == 0)
            return old;
        if (errno != EEXIST)
            break;
    }
    return {};
}

void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

struct Placed {
    std::string temp;    // still to be placed or removed
    std::string old;     // the replaced target's second name
    bool placed = false; // the target is ours now
};

// Takes back what a failed call did: temporary files removed, targets it
// placed removed or their old files put back.
void undo(const std::span<const publish_file> files, std::vector<Placed>& state) {
    for (std::size_t i = state.size(); i-- > 0;) {
        Placed& p = state[i];
        if (!p.temp.empty())
            ::unlink(p.temp.c_str());
        if (p.placed) {
            if (!p.old.empty())
                std::rename(p.old.c_str(), files[i].path.c_str());
            else
                ::unlink(files[i].path.c_str());
        } else if (!p.old.empty()) {
            ::unlink(p.old.c_str());
        }
    }
}

} // namespace

publish_result publish_files(std::span<const publish_file> files, publish_mode mode,
                             const std::function<bool()>& go_ahead) {
    std::vector<Placed> state(files.size());
    const auto fail = [&](publish_step step, std::size_t index, int error) {
        undo(files, state);
        return publish_result{step, index, error};
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        const int fd = create_beside(files[i].path, files[i].mode, &state[i].temp);
        if (fd < 0) {
            const int error = errno;
            state[i].temp.clear();
            return fail(publish_step::create, i, error);
        }
        // An exact mode, whatever the umask took from it.
        bool written =
            files[i].mode == 0666 || ::fchmod(fd, static_cast<mode_t>(files[i].mode)) == 0;
        written = written && write_all(fd, files[i].bytes) && ::fsync(fd) == 0;
        const int error = errno;
        if (::close(fd) != 0 || !written)
            return fail(publish_step::write, i, written ? errno : error);
    }
    if (go_ahead && !go_ahead())
        return fail(publish_step::held, 0, 0);
    for (std::size_t i = 0; i < files.size(); ++i) {
        Placed& p = state[i];
        const char* target = files[i].path.c_str();
        if (mode == publish_mode::keep_existing) {
            // A link fails when the target exists, where a rename would
            // replace it.
            if (::link(p.temp.c_str(), target) != 0) {
                const int error = errno;
                return fail(error == EEXIST ? publish_step::exists : publish_step::place, i, error);
            }
            ::unlink(p.temp.c_str());
        } else {
            p.old = keep_old(files[i].path);
            if (std::rename(p.temp.c_str(), target) != 0)
                return fail(publish_step::place, i, errno);
        }
        p.temp.clear();
        p.placed = true;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!state[i].old.empty())
            ::unlink(state[i].old.c_str());
        if (i == 0 || folder_of(files[i].path) != folder_of(files[i - 1].path))
            sync_folder(folder_of(files[i].path));
    }
    return {};
}
