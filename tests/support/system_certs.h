#pragma once
// The certificate files of the system's store folder for the tests that
// walk it. The folder may hold entries that are no certificate file: a link
// left pointing at a removed local certificate, a file only root can read.
// Those are left out and counted, and the test says how many.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline constexpr const char* kSystemCertFolder = "/etc/ssl/certs";

// The readable "*.pem" certificate files of the folder, sorted; the others
// are counted in *skipped.
inline std::vector<std::string>
system_certificate_files(std::size_t* skipped, const std::string& folder = kSystemCertFolder) {
    std::vector<std::string> paths;
    *skipped = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".pem")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string head(4096, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(in.gcount()));
        if (head.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
            ++*skipped;
            continue;
        }
        paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Says how many entries were left out, in the test's output.
inline void say_skipped(std::size_t skipped, const std::string& folder = kSystemCertFolder) {
    std::printf("%zu entr%s of %s skipped: not a readable certificate file\n", skipped,
                skipped == 1 ? "y" : "ies", folder.c_str());
}
