/*
 * Creates one private directory per process, in /dev/shm when it exists and otherwise the system
 * temporary directory, and removes it with its contents at normal exit; write_file and read_file
 * move whole files to and from paths.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace certivane_fuzz {
namespace {

std::filesystem::path make_dir() {
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec))
        base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "certivane-fuzz-XXXXXX").string();
    // mkdtemp fills in the six X's in place, so pattern becomes the new directory's path; on
    // failure there is nowhere to write, hence the abort.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

void remove_dir() {
    std::error_code ec;
    std::filesystem::remove_all(temp_dir(), ec);
}

} // namespace

const std::filesystem::path& temp_dir() {
    static const std::filesystem::path dir = make_dir();
    // Registered after dir is built, so it runs before dir is destroyed.
    static const bool cleanup = std::atexit(remove_dir) == 0;
    (void)cleanup;
    return dir;
}

bool write_file(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // An empty input skips fwrite and still leaves an empty file; fclose is checked because
    // buffered bytes can fail to flush.
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace certivane_fuzz
