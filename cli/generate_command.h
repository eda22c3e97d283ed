#pragma once
// The two generator subcommands: `selfsign` (a fresh key and a self-signed
// certificate) and `request` (a fresh key and a PKCS#10 request). Both call
// the same job functions as the window.

#include <cstdint>
#include <string>
#include <vector>

struct GenerateOptions {
    std::string common_name;
    std::string country;
    std::string state;
    std::string locality;
    std::string organization;
    std::string unit;
    std::vector<std::string> alt_names;
    bool is_ca = false;
    bool pss = false;
    std::string key_bits = "2048";
    std::string days;
    bool days_given = false; // otherwise one year
    std::string key_out;
    std::string output; // the certificate or the request
};

enum class GenerateKind { self_signed, request };

// Checks every input, then generates; returns the exit status.
int run_generate_command(GenerateKind kind, const GenerateOptions& options);
