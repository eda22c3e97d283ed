#pragma once
// What a validation reads from files, with the same rules for both front
// ends: the certificate asked about (the first of its file; the others are
// intermediates), more intermediates, and the trust anchors.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pathval/validate.h"
#include "x509/read/cert_record.h"

namespace pathval {

// The system's trust store, as Debian extracts it.
inline constexpr std::string_view kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";
// The folder of the system's roots, one file each.
inline constexpr std::string_view kSystemFolder = "/etc/ssl/certs";
// The viewer's root store folder in the current directory.
inline constexpr std::string_view kDefaultRootFolder = "RootCA";

struct InputPaths {
    std::string target;                 // PEM (first certificate) or DER
    std::vector<std::string> untrusted; // more intermediates, PEM or DER
    std::vector<std::string> roots;     // PEM or DER files, or folders of them
    bool system = false;
    // With neither roots nor system: kDefaultRootFolder when it exists, and
    // the system bundle.
    std::string system_bundle = std::string(kSystemBundle);
};

// A certificate of an input file that the record reader refused, left out.
struct Refusal {
    std::string path;
    std::size_t position = 0; // 1 for the file's first certificate
    std::int32_t code = 0;
    bool anchor = false; // in a trust anchor file or folder
};

struct LoadedInputs {
    std::int32_t target_code = 0; // 0, or the reader's code for a refused target
    x509::Certificate target;
    std::vector<x509::Certificate> untrusted;
    std::vector<x509::Certificate> anchors;   // each once
    std::vector<std::uint8_t> system_anchors; // parallel to anchors: 1 for the system store's
    std::vector<Refusal> refused;
};

// Reads every input. 0, or the code of a file or folder that cannot be
// used, which *fault_path names: kCertFileCannotOpen, kCertFileTooLarge,
// kCertFileNoCertificate, kCertFileBadPem for a file, kPathNoCertificate for
// a folder with no certificate in it. A refused target is not a fault of the
// input: its code is in target_code for the verdict.
std::int32_t load_inputs(const InputPaths& paths, LoadedInputs* out, std::string* fault_path);

// The trust anchors alone, by the same rules.
std::int32_t load_anchors(const InputPaths& paths, LoadedInputs* out, std::string* fault_path);

// Validates what was read: a refused target is not trusted, with the
// reader's reason; anything else goes through validate().
Verdict validate_loaded(const LoadedInputs& inputs, const Options& options);

} // namespace pathval
