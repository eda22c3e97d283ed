#pragma once
// The local certificate authority's issuing jobs, run by both front ends on
// one CA in a folder of its own (folder.h): create it, issue a fresh key
// with a certificate for some names, and sign a request.
//
// The folder holds the CA's key, so it is created owner-only and its key is
// owner-only from its first byte; a CA is never replaced (every machine that
// trusts it would have to trust a new one); the files a job writes appear
// whole or not at all.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ca/folder.h"
#include "keys/passphrase.h"
#include "keys/private_key.h"
#include "x509/read/cert_record.h"

// Where a job stopped. `code` says why (result_text); `field` names the
// input it concerns, which each front end spells its own way (the command
// line by option, the window by its control), or else `subject` says what
// it is about: the folder, a file, or a name as typed. Each job first applies
// the input rules the generator's jobs do (x509/write/input_rules.h) and the
// name rules (typed_names.h), so that a refused input costs no key and
// writes nothing.
enum class ca_field : std::uint8_t {
    none,
    folder,       // no folder given and none by default
    names,        // the names to issue for: none given
    common_name,  // the common name, given or the first name
    organization, // the CA's organization
    key_bits,     // the key length (or one given with a curve)
    scheme,       // RSASSA-PSS asked of an elliptic-curve key
    days,         // the validity
};

enum class ca_stage : std::int32_t {
    done,
    invalid_input,   // refused before anything was read or made: nothing written
    no_ca,           // the folder holds no CA: nothing written
    ca_exists,       // init: the folder already holds a CA: nothing written
    ca_unusable,     // the CA's files cannot be used (unreadable, foreign key, expired)
    not_permitted,   // a name lies outside the CA's name constraints: nothing written
    request_refused, // sign: the request cannot be read, does not verify or names nothing
    key_generation,  // the fresh key could not be made: nothing written
    signature,       // the certificate could not be signed: nothing written
    output_file,     // a file could not be written: the earlier files are as they were
    cancelled,       // stopped through `cancel`: the earlier files are as they were
    store,           // the certificate store cannot be opened or written: nothing written
};

struct ca_outcome {
    ca_stage stage = ca_stage::done;
    std::int32_t code = 0;
    ca_field field = ca_field::none;
    std::string subject;
    // What a finished job wrote and noticed.
    std::string certificate_path;
    std::string key_path;
    std::int64_t not_after = 0;     // the certificate's, seconds since 1970 (UTC)
    bool validity_clipped = false;  // shortened to end with the CA's own validity
    bool ca_key_exposed = false;    // ca.key may be read by the group or others
    std::vector<std::string> names; // the names the certificate was issued for, in order
    // Set once the certificate is recorded in the store, which happens
    // before any file is written: a failure after it leaves a certificate
    // that `ca export` writes again.
    std::string serial;
    bool ok() const { return stage == ca_stage::done; }
};

struct ca_init_params {
    std::string folder;           // empty: default_ca_folder()
    std::string common_name;      // empty: default_ca_common_name()
    std::string organization;     // may be empty
    std::int32_t key_bits = 3072; // 2048, 3072 or 4096; 0 with a curve
    // Set: the CA's key is an ECDSA key on this curve (signing with SHA-256
    // on P-256, SHA-384 on P-384) instead of an RSA key.
    std::optional<keys::EcCurve> curve;
    bool pss = false; // RSASSA-PSS instead of PKCS#1 v1.5 (SHA-256); RSA keys only
    std::optional<std::int32_t> validity_days; // days; none: kCaDefaultYears calendar years
    std::vector<std::string> permitted;        // --permit: DNS domains and IP ranges
    // Set: ca.key is PKCS#8 under this passphrase (PBES2, AES-256).
    const keys::Passphrase* key_passphrase = nullptr;
    // The database (store_url_for): empty for ca.db in the folder, else a
    // postgresql:// URL, then written to the folder's ca.conf.
    std::string db_url;
    const std::atomic<bool>* cancel = nullptr;
};

struct ca_issue_params {
    std::string folder;                        // empty: default_ca_folder()
    std::vector<std::string> names;            // DNS names (wildcards too), IP and e-mail addresses
    std::string common_name;                   // empty: the first name
    std::optional<std::int32_t> validity_days; // days; none: kLeafDefaultDays
    bool client = false;                       // clientAuth beside serverAuth
    std::int32_t key_bits = 2048;              // 0 with a curve
    // Set: the new key is an ECDSA key on this curve; its certificate has
    // keyUsage digitalSignature only.
    std::optional<keys::EcCurve> curve;
    // RSASSA-PSS (an RSA CA only); otherwise the scheme of the CA's own
    // certificate, ECDSA for an elliptic-curve CA.
    bool pss = false;
    std::string key_path;  // empty: ./<first name>.key
    std::string cert_path; // empty: ./<first name>.crt
    // ca.key's passphrase when it is protected (see ca_key_protected).
    const keys::Passphrase* ca_passphrase = nullptr;
    // Set: the new key file is PKCS#8 under this passphrase.
    const keys::Passphrase* key_passphrase = nullptr;
    std::string db_url;                // --db, when given (store_url_for)
    std::string made_by = "cli-issue"; // the store's made_by: cli-issue, window
    const std::atomic<bool>* cancel = nullptr;
};

struct ca_sign_params {
    std::string folder;
    std::string request_path;
    std::optional<std::int32_t> validity_days; // days; none: kLeafDefaultDays
    bool client = false;
    std::string cert_path;                           // empty: ./<first name>.crt
    const keys::Passphrase* ca_passphrase = nullptr; // ca.key's, when it is protected
    std::string db_url;
    std::string made_by = "cli-sign";
    const std::atomic<bool>* cancel = nullptr;
};

ca_outcome ca_init(const ca_init_params& params);
ca_outcome ca_issue(const ca_issue_params& params);
ca_outcome ca_sign(const ca_sign_params& params);
// The same signing of a request held in memory (DER): recorded in the store
// like every certificate, but no file written; the certificate's DER is
// returned instead. `request_path` only names the request in a refusal.
ca_outcome ca_sign_request(const ca_sign_params& params, std::span<const std::uint8_t> der,
                           std::vector<std::uint8_t>* certificate_der);

// The CA's certificate and key, read and checked as issuing reads them, and
// the algorithm it signs with: for the revocation lists and OCSP answers.
struct ca_signing_key {
    std::string folder;
    x509::Certificate certificate;
    keys::PrivateKey key;
    x509::SigAlg algorithm = x509::SigAlg::unknown;
};
ca_outcome ca_load_signing_key(const std::string& folder, const keys::Passphrase* passphrase,
                               ca_signing_key* out);

// Tests only: called after a certificate's row is committed and before its
// files are published; a non-zero code stands for a failure to publish (a
// crash, a full disk), so that the order of the two can be checked.
using ca_publish_hook = std::int32_t (*)();
void set_ca_publish_hook(ca_publish_hook hook);
