#pragma once
// File steps of the stores: whole-file replacement and bounded reads.

#include <cstdint>
#include <string>
#include <vector>

namespace trust {

// Replaces the file whole with the exact mode (publish_files). False on any
// failure, leaving the old file as it was.
bool replace_file(const std::string& path, const std::string& bytes, unsigned mode);

// The file's bytes, at most `limit` of them; false when it cannot be read
// or is larger.
bool read_file(const std::string& path, std::size_t limit, std::string* bytes);

// Regular files in the folder (not below it) whose names end in one of the
// suffixes, sorted; empty when the folder cannot be read.
std::vector<std::string> files_in(const std::string& folder,
                                  const std::vector<std::string>& suffixes);

bool is_directory(const std::string& path);
bool is_file(const std::string& path);

// We may create and remove files in the folder.
bool writable_folder(const std::string& folder);

// The system's text for the current errno ("Permission denied").
std::string errno_text();

} // namespace trust
