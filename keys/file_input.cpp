/*
 * Opens a regular file by path and reads it once into a caller's buffer, closing it afterwards.
 */
#include "keys/file_input.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keys {

InputFile::InputFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat status {};
    // Checked on the open descriptor, so the type and size kept are those of the file that will be
    // read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    mode_ = status.st_mode;
    size_ = static_cast<std::uint64_t>(status.st_size);
}

InputFile::~InputFile() {
    close();
}

void InputFile::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool InputFile::read_all(std::span<std::uint8_t> buffer, std::size_t* used) {
    *used = 0;
    bool failed = fd_ < 0;
    while (!failed && *used < buffer.size()) {
        const ssize_t got = ::read(fd_, buffer.data() + *used, buffer.size() - *used);
        // An interrupted read is retried; a zero count means the file has ended.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failed = true;
        if (got <= 0)
            break;
        *used += static_cast<std::size_t>(got);
    }
    // Closed on every outcome, so a second call finds no descriptor and fails.
    close();
    return !failed;
}

} // namespace keys
