#pragma once
// The local CA's folder: where it is, its two files and the defaults of what
// it makes, and the CA read back from it. The folder holds the CA's key, so
// it is created owner-only.

#include <cstdint>
#include <string>

#include "keys/passphrase.h"
#include "keys/private_key.h"
#include "x509/read/cert_record.h"
// (x509/write/typed_names.h)
struct TypedName;

// The folder's two files.
inline constexpr char kCaCertificateName[] = "ca.crt";
inline constexpr char kCaKeyName[] = "ca.key";

// Lifetimes when none is asked for: ten calendar years for the CA, 397 days
// (the longest browsers accept) for what it issues.
inline constexpr std::int32_t kCaDefaultYears = 10;
inline constexpr std::int32_t kLeafDefaultDays = 397;

// RFC 5280's upper bound for a common name.
inline constexpr std::size_t kMaxCommonName = 64;

// The folder the CA lives in when none is given: $CERTIVANE_CA_DIR, else
// ${XDG_DATA_HOME:-$HOME/.local/share}/certivane/ca (an XDG_DATA_HOME that is
// not absolute is ignored, as the XDG rules say). Empty when neither
// CERTIVANE_CA_DIR nor HOME names one.
std::string default_ca_folder();

// The folder given, or default_ca_folder() for an empty one.
std::string resolve_ca_folder(const std::string& given);

// A file of the folder ("<folder>/ca.crt").
std::string ca_folder_file(const std::string& folder, const char* name);

// Where `issue` and `sign` write when no file is given: "./<name>.<ext>" for
// the first name, a wildcard's "*" written "_wildcard". Empty for a text
// that is no name.
std::string default_output_path(const std::string& first_name, const std::string& extension);
std::string default_output_path(const TypedName& first_name, const std::string& extension);

// "Certivane local CA <user>@<host>", at most 64 characters.
std::string default_ca_common_name();

// True when something (a file, a link, a folder) has the path.
bool path_exists(const std::string& path);

// The folder and the parents it needs; the folder itself owner-only. 0 or
// kCaFolderUnusable.
std::int32_t make_ca_folder(const std::string& folder);

// True when the folder's ca.key is under a passphrase, so that a front end
// asks for it once before issuing or signing (a wrong one is then refused
// by the job with kKeyWrongPassphrase).
bool ca_key_protected(const std::string& folder);

// The CA read from its folder, checked as far as issuing needs.
struct LoadedCa {
    std::string certificate_path;
    std::string key_path;
    x509::Certificate certificate;
    keys::PrivateKey key;
    bool key_exposed = false; // ca.key may be read by the group or others
    // Where its leaves tell clients to look for revocation (ca.conf's
    // crl_url and ocsp_url, and the CA certificate beside them), or empty.
    std::string crl_url;
    std::string ocsp_url;
    std::string ca_issuers_url;
};

// The URL of the CA certificate that `serve` publishes beside a CRL or OCSP
// URL: the same scheme, host and port, path /ca.crt. Empty for an empty URL.
std::string ca_issuers_url_beside(const std::string& url);

// Why a folder's CA cannot issue: 0, or a code (kCaMissing, kCaNotCa,
// kCaExpired, a reader's code, kKeyCertificateMismatch) with the file it
// concerns in *subject.
std::int32_t load_ca(const std::string& folder, const keys::Passphrase* passphrase, LoadedCa* ca,
                     std::string* subject);

// Seconds since 1970 now.
std::int64_t now_seconds();
