#pragma once
// Helpers of the cipher tests: hex, a self-removing temporary directory, the
// oracles (Debian's python3 with python3-cryptography, and openssl) run as
// processes, and the AES engines this processor has.

#include "cipher/aes_engine.h"
#include "support/oracle_files.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace cipher_test {

using Bytes = std::vector<std::uint8_t>;

using test_support::hex;

inline std::string hex(const Bytes& b) {
    return hex(b.data(), b.size());
}

inline Bytes unhex(const std::string& s) {
    Bytes b;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        b.push_back(static_cast<std::uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
    }
    return b;
}

inline Bytes text(const std::string& s) {
    return {s.begin(), s.end()};
}

inline Bytes random_bytes(std::mt19937& rng, std::size_t n) {
    Bytes b(n);
    for (auto& x : b) {
        x = static_cast<std::uint8_t>(rng());
    }
    return b;
}

inline std::uint32_t size32(const Bytes& b) {
    return static_cast<std::uint32_t>(b.size());
}

// Runs a Python script (python3 -c, with args as sys.argv[1:]) to its end;
// its output, one result per line, is what the test compares with.
inline ProcessResult python(const std::string& script, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {CERTIVANE_PYTHON, "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, {}, kOracleTimeout);
}

inline ProcessResult openssl(const std::vector<std::string>& args, const std::string& folder = {}) {
    std::vector<std::string> argv = {CERTIVANE_OPENSSL};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, folder, kOracleTimeout);
}

// Named for these tests in the temporary folder.
class TempDir : public test_support::TempDir {
  public:
    TempDir() : test_support::TempDir("certivane-cipher-") {}
};

// Every AES engine this processor runs, the portable one first.
inline std::vector<const certivane::cipher_detail::AesEngine*> aes_engines() {
    std::vector<const certivane::cipher_detail::AesEngine*> v;
    for (auto path : certivane::cipher_detail::kAesPaths) {
        if (const auto* e = certivane::cipher_detail::aes_engine_for(path)) {
            v.push_back(e);
        }
    }
    return v;
}

} // namespace cipher_test
