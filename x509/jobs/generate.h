#pragma once
// The two generator jobs as plain functions: a fresh RSA key, its key file,
// then a self-signed certificate or a certificate request. The window's
// worker threads and the command line both call these, so that the two front
// ends write exactly the same files.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "x509/write/sign_scheme.h"
#include "x509/write/subject.h"

struct generate_params {
    std::int32_t key_bits = 2048; // 2048, 3072 or 4096
    x509::SignScheme sign_scheme = x509::SignScheme::pkcs1;
    bool is_ca = false;                 // certificate only
    x509::Subject subject;              // UTF-8; an empty text is an attribute left out
    std::vector<std::string> alt_names; // certificate only; non-empty names in order
    std::int32_t validity_days = 0;     // certificate only; 0: one calendar year
    std::string key_path;               // the PEM private key file
    std::string output_path;            // the certificate or the request
    // Set by the front end to stop a job between its steps (the window is
    // closing); checked before each file is written. May be null.
    const std::atomic<bool>* cancel = nullptr;
};

// Where a job stopped. `code` is the result code of the step that failed
// (0 when done); x509/result_codes.h names the writer's codes.
enum class generate_stage : std::int32_t {
    done,
    key_generation, // RSA_GenerateKeysX509 failed: no file written
    key_file,       // the key file could not be written: no output file either
    signature,      // the body could not be signed (too long, key refused): key file written
    output_file,    // the certificate or request could not be written: key file written
    cancelled,      // stopped through `cancel`; files written before stay whole
    invalid_input,  // refused before key generation (key size, scheme, texts, days): no file
};

struct generate_outcome {
    generate_stage stage = generate_stage::done;
    std::int32_t code = 0;
};

generate_outcome generate_self_signed(const generate_params& params);
generate_outcome generate_request(const generate_params& params);
