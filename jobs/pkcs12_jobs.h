#pragma once
// PKCS#12 export and import as both front ends run them: a key and its
// certificate (with chain certificates) into one protected bundle, and a
// bundle back into a key file and certificate files.

#include <cstddef>
#include <cstdint>
#include <string>

#include "keys/key_encoding.h"
#include "keys/passphrase.h"
#include "keys/private_key.h"

// Where a job stopped; `code` says why (result_text).
enum class pkcs12_stage : std::int32_t {
    done,
    invalid_input, // refused before anything was read (the same file twice, a name): nothing
                   // written
    certificate,   // the certificate file cannot be used: nothing written
    chain,         // the chain file cannot be used: nothing written
    key,           // the key does not belong to the certificate: nothing written
    bundle,        // import: the bundle cannot be read (wrong passphrase, damage, legacy)
    output_file,   // a file could not be written: the earlier files are as they were
};

struct pkcs12_outcome {
    pkcs12_stage stage = pkcs12_stage::done;
    std::int32_t code = 0;
    bool ok() const { return stage == pkcs12_stage::done; }
};

struct pkcs12_export_params {
    // PEM or DER; the first certificate is the key's, any others in the
    // file join the chain.
    std::string certificate_path;
    std::string chain_path; // optional: more chain certificates, in order
    std::string output_path;
    std::string friendly_name; // empty: the certificate's common name
    const keys::PrivateKey* key = nullptr;
    std::string key_path; // where the key was read from, never written over
    // The bundle's; empty only when the user asked for no passphrase.
    const keys::Passphrase* passphrase = nullptr;
};

pkcs12_outcome export_pkcs12(const pkcs12_export_params& params);

struct pkcs12_import_params {
    std::string bundle_path;
    const keys::Passphrase* passphrase = nullptr; // the bundle's
    std::string key_path;
    std::string certificate_path;
    std::string chain_path; // empty: the chain certificates are not written
    keys::KeyFileFormat key_format = keys::KeyFileFormat::traditional;
    const keys::Passphrase* key_passphrase = nullptr; // for pkcs8_encrypted
};

struct pkcs12_import_facts {
    std::size_t chain_certificates = 0; // besides the key's own
    std::string friendly_name;          // the key's, or its certificate's
};

// Reads the bundle, takes the certificate of its key (by localKeyId, else
// by public key) and writes the key, the certificate and, when asked, the
// others, all or none.
pkcs12_outcome import_pkcs12(const pkcs12_import_params& params, pkcs12_import_facts* facts);
