#pragma once
// Reading a whole key or bundle file: a regular file only, its size checked
// before anything is read, and every read bounded by the caller's buffer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

namespace keys {

class InputFile {
  public:
    // Opens path for reading; usable() is false when it cannot be opened or
    // is not a regular file.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool usable() const { return fd_ >= 0; }
    // What fstat said when the file was opened.
    mode_t mode() const { return mode_; }
    std::uint64_t size() const { return size_; }

    // Fills buffer from the start of the file until it is full or the file
    // ends, then closes the file. *used receives the count of bytes read;
    // false when a read fails. A buffer one byte larger than the largest
    // file taken shows a file that grew after it was opened.
    bool read_all(std::span<std::uint8_t> buffer, std::size_t* used);

  private:
    void close();

    int fd_ = -1;
    mode_t mode_ = 0;
    std::uint64_t size_ = 0;
};

} // namespace keys
