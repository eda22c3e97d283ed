/*
 * Wraps the POSIX file calls that the stores use: whole-file replacement through publish_files, a
 * size-bounded read, a sorted directory listing filtered by suffix, and stat and access checks.
 * Every helper reports failure only through its return value; errno_text supplies the reason for
 * the last failed system call.
 */
#include "truststore/files.h"

#include "base/publish_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trust {
namespace {

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

bool replace_file(const std::string& path, const std::string& bytes, unsigned mode) {
    const publish_file file{path,
                            std::span<const std::uint8_t>(
                                reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                            mode};
    // A one-entry batch in replace mode, which succeeds only when the batch result is ok().
    return publish_files(std::span<const publish_file>(&file, 1), publish_mode::replace).ok();
}

bool read_file(const std::string& path, std::size_t limit, std::string* bytes) {
    bytes->clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried instead of being reported as an error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        bytes->append(buffer, static_cast<std::size_t>(n));
        // Checked after appending, so on false *bytes may hold up to one buffer beyond the limit.
        if (bytes->size() > limit) {
            ok = false;
            break;
        }
    }
    close(fd);
    return ok;
}

std::vector<std::string> files_in(const std::string& folder,
                                  const std::vector<std::string>& suffixes) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const bool wanted = std::any_of(suffixes.begin(), suffixes.end(),
                                        [&](const std::string& s) { return ends_with(name, s); });
        // stat follows symbolic links, so a link to a regular file is listed, while a broken link
        // or a subfolder is not.
        if (wanted && is_file(folder + "/" + name))
            names.push_back(name);
    }
    closedir(dir);
    // readdir returns entries in no set order, so sorting keeps listings the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool writable_folder(const std::string& folder) {
    // Creating or removing an entry needs both write and search permission on the folder.
    return is_directory(folder) && access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string errno_text() {
    // Must be called right after the failing call, before anything else can change errno.
    return std::strerror(errno);
}

} // namespace trust
