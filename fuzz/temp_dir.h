#pragma once
// A private directory for the files a fuzz target hands to code that reads
// from a path. It prefers memory-backed /dev/shm, so that writing one file per
// input stays cheap, and is removed when the process exits normally.

#include <filesystem>
#include <string>

namespace certivane_fuzz {

// Created on first use; the same directory for the life of the process.
const std::filesystem::path& temp_dir();

// Replaces the file at path with the bytes; false when it cannot be written.
bool write_file(const std::filesystem::path& path, const void* data, std::size_t size);

// The whole file, or an empty string when it cannot be read.
std::string read_file(const std::filesystem::path& path);

} // namespace certivane_fuzz
