#pragma once
// The signature check of the viewer: the certificate's signature is verified
// with the RSA key of its issuer, found in the root store folder "RootCA" of
// the current directory as "<issuer common name>.crt". The outcome is one
// text in the signature label.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "x509/der/cert_view.h"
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

// Checks the certificate's signature with the key of its issuer, found in
// store as "<issuer_common_name>.crt". issuer_common_name and algorithm are
// the texts the walk showed for the issuer's CN and the signature algorithm;
// tbs_start is at the TBSCertificate's tag, tbs_length and alg_length are T
// and A of the walk. Opens no window and shows nothing: the caller chooses
// how to tell the verdict.
SignatureVerdict signature_verdict(const std::filesystem::path& store,
                                   std::string_view issuer_common_name, std::string_view algorithm,
                                   std::uint64_t tbs_length, std::uint64_t alg_length,
                                   CertView cert, std::uint64_t tbs_start);

// The text shown for a verdict, and its colour: lime green for "Valid",
// Plain (left as it is) for "File too long", red for every other.
std::string_view signature_verdict_text(SignatureVerdict verdict);
FieldColour signature_verdict_colour(SignatureVerdict verdict);

// The window's check: the store is RootCA in the current directory; a
// missing store is also told through notice. cursor at the TBSCertificate's
// tag; tbs_length and alg_length are T and A of the walk. Writes the verdict
// into label; the cursor ends past the TBSCertificate.
void signature_parsefb(Field& label, const Field& issuer_common_name, const Field& algorithm,
                       std::uint64_t tbs_length, std::uint64_t alg_length, CertView cert,
                       std::uint64_t* cursor, StoreNotice& notice);

// True when an RSASSA-PSS AlgorithmIdentifier content (OID and parameters)
// names SHA-256, MGF1 with SHA-256, a 32-byte salt and the usual trailer:
// the only PSS variant the engine verifies.
bool pss_parameters_supported(CertView cert, std::uint64_t content_start,
                              std::uint64_t content_length);
