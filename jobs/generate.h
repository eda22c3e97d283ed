#pragma once
// The two generator jobs as plain functions: a fresh key, its key file,
// then a self-signed certificate or a certificate request. The window's
// worker threads and the command line both call these, so that the two front
// ends write exactly the same files.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "keys/passphrase.h"
#include "x509/write/sign_scheme.h"
#include "x509/write/subject.h"

struct generate_params {
    std::int32_t key_bits = 2048; // 2048, 3072 or 4096; 0 for an ECDSA scheme
    // The scheme also chooses the key: RSA for PKCS#1 v1.5 and PSS, an
    // elliptic-curve key on the curve of an ECDSA scheme.
    x509::SignScheme sign_scheme = x509::SignScheme::pkcs1;
    bool is_ca = false;                 // certificate only
    x509::Subject subject;              // UTF-8; an empty text is an attribute left out
    std::vector<std::string> alt_names; // non-empty names in order (a request asks for them)
    // Certificate only; days from now, none for one calendar year.
    std::optional<std::int32_t> validity_days;
    std::string key_path; // the PEM private key file
    // Set: the key file is PKCS#8 under this passphrase (PBES2, AES-256);
    // null: PKCS#1 (SEC 1 for an elliptic-curve key) in the clear.
    const keys::Passphrase* key_passphrase = nullptr;
    std::string output_path; // the certificate or the request
    // Set by the front end to stop a job between its steps (the window is
    // closing); checked before the key is drawn and before each file is
    // written. May be null.
    const std::atomic<bool>* cancel = nullptr;
};

enum class generate_kind : std::uint8_t { self_signed, request };

// The input a refusal concerns (generate_inputs.h), so that each front end
// can name its own control: an option, an edit box.
enum class generate_field : std::uint8_t {
    none,
    country,
    state,
    locality,
    organization,
    unit,
    common_name,
    alt_name, // with the name's position in alt_names
    key_bits,
    scheme,
    days,
    key_path,
    output_path,
    same_file,      // the key path and the output path name one file
    key_passphrase, // the passphrase the key file is to be protected by
    cancel,         // the cancel flag was set before the key was drawn
};

// Where a job stopped. `code` is the result code of the step that failed
// (0 when done); x509/write/result_codes.h and jobs/result_codes.h name
// the codes.
enum class generate_stage : std::int32_t {
    done,
    key_generation, // the key generator failed: no file written
    key_file,       // the key file could not be written: no output file either
    signature,      // the body could not be signed (too long, key refused): key file written
    output_file,    // the certificate or request could not be written: key file written
    cancelled,      // stopped through `cancel`; files written before stay whole
    invalid_input,  // refused by the input rules before any key is drawn: no file
};

struct generate_outcome {
    generate_stage stage = generate_stage::done;
    std::int32_t code = 0;
    // The refused input, for invalid_input (and cancel for a job cancelled
    // before its key was drawn).
    generate_field field = generate_field::none;
    std::size_t index = 0; // the alternative name's position, for alt_name
};

// Each job first applies check_generate_inputs (generate_inputs.h), so that
// a refused input never costs a key.
generate_outcome generate_self_signed(const generate_params& params);
generate_outcome generate_request(const generate_params& params);

// Keys the jobs of this process have drawn so far (every call of the key
// generator, retries included): a test reads it around a job that must not
// draw one.
std::uint64_t generator_key_draws();
