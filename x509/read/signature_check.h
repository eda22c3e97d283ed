#pragma once
// The signature check of both front ends: the certificate is read into its
// record (readable level: a malformed extension or key of the certificate
// itself does not change the verdict), its issuer is found in a root store
// folder ("RootCA" of the current directory for the window) as "<issuer
// common name>.crt", and the signature is verified with the issuer record's
// key. The outcome is one text in the signature label.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "der/cert_view.h"
#include "x509/read/cert_record.h"
#include "x509/read/field.h"

inline constexpr std::string_view kRootStoreFolder = "RootCA";
inline constexpr std::string_view kMissingStoreNotice =
    "The RootCA directory does NOT exist: \n\nYou need to copy it in the app directory";
inline constexpr std::string_view kMissingStoreText =
    "The signature could not be verified due to a missing Root CA";
inline constexpr std::string_view kAlgorithmNotSupported = "Signature algorithm not supported";
inline constexpr std::string_view kIssuerFileMissing =
    "CA file doesn't exist, has an incorrect name, or the certificate is self signed";
inline constexpr std::string_view kIssuerFileBad =
    "CA file doesn't exist or has an incorrect format";
inline constexpr std::string_view kIssuerKeyNotRsa = "CA signature algorithm doesn't match";
// The issuer's RSA key has a size the engine does not verify with (8192 bits,
// for one): the signature is not known to be wrong, it cannot be checked.
inline constexpr std::string_view kIssuerKeyNotSupported = "Issuer key size not supported";
inline constexpr std::string_view kSignatureInvalid = "Invalid";
inline constexpr std::string_view kSignatureValid = "Valid";
inline constexpr std::string_view kFileTooLong = "File too long";

// The largest TBSCertificate content length that is checked.
inline constexpr std::uint64_t kMaxCheckedTbsLength = 10000;

// How the check tells the user that the root store is missing: the window
// shows a message box, tests record the text.
class StoreNotice {
  public:
    virtual ~StoreNotice() = default;
    virtual void show(std::string_view text) = 0;
};

// The outcome of a signature check, one per text above.
enum class SignatureVerdict : std::uint8_t {
    Valid,
    Invalid,
    StoreMissing,
    AlgorithmNotSupported,
    IssuerFileMissing,
    IssuerFileBad,
    IssuerKeyNotRsa,
    IssuerKeyNotSupported,
    TbsTooLong,
};

// The issuer's common name as the viewer shows it: the last non-empty
// commonName among the attributes the viewer reads (the first of each
// RelativeDistinguishedName, up to the first one with several), as UTF-8
// text converted from its string type and ending at a zero character.
std::string issuer_common_name(const x509::Certificate& cert);

// "<issuer common name>.crt", or empty when there is no common name or it
// could leave the store ("/", "\\", ":" or "..").
std::string issuer_file_name(const x509::Certificate& cert);

// Checks the certificate's signature with the key of its issuer, found in
// store as issuer_file_name(cert) and read with the record reader (an issuer
// whose own key does not decode is IssuerFileBad). Opens no window and
// shows nothing: the caller chooses how to tell the verdict.
SignatureVerdict signature_verdict(const std::filesystem::path& store,
                                   const x509::Certificate& cert);

// The same from the certificate's DER bytes (exactly one certificate). Bytes
// that are not a readable certificate are never Valid: after the "File too
// long" and missing store rules they are Invalid.
SignatureVerdict signature_verdict_for_der(const std::filesystem::path& store,
                                           std::span<const std::uint8_t> der);

// The positional form of the first releases, kept for its callers: it reads
// the record from the bytes of cert (the whole certificate) and gives
// signature_verdict_for_der's verdict. issuer_common_name, algorithm,
// alg_length and tbs_start are no longer needed; tbs_length above the limit
// still says "File too long" first.
SignatureVerdict signature_verdict(const std::filesystem::path& store,
                                   std::string_view issuer_common_name, std::string_view algorithm,
                                   std::uint64_t tbs_length, std::uint64_t alg_length,
                                   CertView cert, std::uint64_t tbs_start);

// The text shown for a verdict, and its colour: lime green for "Valid",
// Plain (left as it is) for "File too long", red for every other.
std::string_view signature_verdict_text(SignatureVerdict verdict);
FieldColour signature_verdict_colour(SignatureVerdict verdict);

// The window's check of the loaded certificate bytes: the store is RootCA in
// the current directory; a missing store is also told through notice.
// Writes the verdict into label, and its colour unless it is Plain.
void signature_parsefb(Field& label, CertView cert, StoreNotice& notice);

// The same in the positional form of the first releases: the fields are
// no longer read, cert is the whole certificate, and the cursor still ends
// tbs_length further.
void signature_parsefb(Field& label, const Field& issuer_common_name, const Field& algorithm,
                       std::uint64_t tbs_length, std::uint64_t alg_length, CertView cert,
                       std::uint64_t* cursor, StoreNotice& notice);

// True when an RSASSA-PSS AlgorithmIdentifier content (OID and parameters)
// names one of the PSS variants the verifier checks (the table's verifiable
// PSS rows: MGF1 with the same hash, a salt of the hash's length, trailer 1).
bool pss_parameters_supported(CertView cert, std::uint64_t content_start,
                              std::uint64_t content_length);
