/*
 * Tells whether two paths name one file: by file identity, else by normalized absolute paths.
 */
#include "jobs/same_file.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec))
        return true;
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path cb = ec ? fs::path() : fs::weakly_canonical(fs::absolute(b, ec), ec);
    // If either normalization fails, the exact strings decide.
    return ec ? a == b : ca == cb;
}
