#pragma once
// What the command-line tests share: the binary and openssl as processes,
// temporary folders, and the one set of generated files that several tests
// read (made once, since every key costs a generation).

#include <memory>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

ProcessResult run_cli(const std::vector<std::string>& args, const std::string& folder = {});
ProcessResult run_openssl(const std::vector<std::string>& args);

// The command line under a file-size limit of one 512-byte block, so that
// writing a key file fails as on a full disk (root is not exempt from the
// limit, as it is from permissions). The signal the kernel sends at the
// limit is ignored, so the write returns its error.
ProcessResult run_cli_with_file_limit(const std::vector<std::string>& args,
                                      const std::string& folder);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// One generated output of the command line.
struct Generated {
    std::string name;   // "pkcs1", "pss", "big", "req-pkcs1", "req-pss"
    std::string key;    // key file
    std::string output; // certificate or request
    bool certificate;   // false: a request
    std::string host;   // common name, also an alternative name of a certificate
    bool pss;
    int bits;
};

// The set, in the folder the build gives; generated when missing.
const std::vector<Generated>& generated_set();

// Removes the set and makes it again (the setup step of the ctest fixture);
// returns the failures, one line each.
std::string regenerate_set();

// `openssl s_server -accept 127.0.0.1:<port>` with the further arguments,
// once it listens; another port is tried when one was taken meanwhile.
// Null when no server came up.
std::unique_ptr<Process> start_tls_server(const std::vector<std::string>& args, int* port);

// The local CAs the CA tests share, each made once with `ca init` at 2048
// bits (the setup step of the cli_ca fixture): "pkcs1", "pss" (--pss),
// "permit" (--permit myapp.test --permit 192.168.0.0/16) and "short"
// (--days 30). The folder of one, made when the set is missing.
std::string ca_folder(const std::string& name);

// Removes the set and makes it again; returns the failures, one line each.
std::string remake_ca_set();

// libfaketime preloaded into the command line as the sanitizers build it
// (AddressSanitizer beside OpenSSL's libraries) hangs in its first
// clock_gettime. The tests that move the clock run in the release build.
#ifdef CERTIVANE_SANITIZED_BUILD
#define SKIP_WHEN_THE_CLOCK_CANNOT_MOVE()                                                          \
    GTEST_SKIP() << "libfaketime hangs a program built with the sanitizers"
#else
#define SKIP_WHEN_THE_CLOCK_CANNOT_MOVE() static_cast<void>(0)
#endif
