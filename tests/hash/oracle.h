#pragma once
// Helpers shared by the hash tests: a self-removing temporary directory, the
// Python oracle (Debian's python3, one process per call) and byte patterns
// that both sides can build cheaply.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "support/oracle_files.h"
#include "support/process.h"

namespace hash_test {

// Named for these tests in the temporary folder.
class TempDir : public test_support::TempDir {
  public:
    TempDir() : test_support::TempDir("certivane-hash-") {}
};

// Byte i of every test message: cycles with a prime period so that it lines
// up with no block size. Python: (bytes(range(251)) * (n // 251 + 1))[:n].
inline std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = static_cast<std::uint8_t>(i % 251);
    }
    return v;
}

inline const char* python_pattern_def() {
    return "def pattern(n):\n    return (bytes(range(251)) * (n // 251 + 1))[:n]\n";
}

inline std::string to_hex(const std::uint8_t* p, std::size_t n) {
    return test_support::hex(p, n);
}

// Runs a Python script in the background; output() waits for it and returns
// what it printed. Starting it early lets the oracle work while the test
// hashes on the other core.
class PythonRun {
  public:
    PythonRun(const TempDir& dir, const std::string& script)
        : run_({CERTIVANE_PYTHON, write_script(dir, script)}) {}

    const std::string& output() { return run_.finish(kOracleTimeout).out; }
    // On failure, with what the script said on standard error.
    ::testing::AssertionResult succeeded() {
        const ProcessResult& result = run_.finish(kOracleTimeout);
        if (result.ok())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "python failed: " << result.err;
    }

  private:
    // The script's path, beside the test's files.
    static std::string write_script(const TempDir& dir, const std::string& script) {
        const std::string path = dir.file("oracle.py");
        std::ofstream(path) << script;
        return path;
    }

    Process run_;
};

} // namespace hash_test
