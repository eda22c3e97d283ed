/*
 * Defines the numeric result codes of path validation, one per reason a path is refused plus the
 * faults of bad input. It also registers a text for each code under the name "pathval". Each
 * constant has exactly one entry in kPathResultTexts, in the same order.
 */
#pragma once
// Result codes of path validation: one per reason a certificate is not
// trusted, and the faults of its inputs.

#include <cstdint>

#include "base/result_text.h"

// The codes run consecutively from -1801 to -1824 with no gaps; a new reason takes the next free
// value and needs a matching entry in the table below.
inline constexpr std::int32_t kPathIssuerNotFound = -1801;
inline constexpr std::int32_t kPathExpired = -1802;
inline constexpr std::int32_t kPathNotYetValid = -1803;
inline constexpr std::int32_t kPathSignatureInvalid = -1804;
inline constexpr std::int32_t kPathSignatureUnsupported = -1805;
// profile_faults also reports this when the anchor itself is not a version 3 CA.
inline constexpr std::int32_t kPathIssuerNotCa = -1806;
inline constexpr std::int32_t kPathNoKeyCertSign = -1807;
inline constexpr std::int32_t kPathLengthExceeded = -1808;
inline constexpr std::int32_t kPathNameConstraints = -1809;
inline constexpr std::int32_t kPathUnknownCritical = -1810;
// profile_faults also gives this when a leaf has no extendedKeyUsage at all, or when the anchor's
// does not allow the purpose.
inline constexpr std::int32_t kPathWrongPurpose = -1811;
inline constexpr std::int32_t kPathLeafIsCa = -1812;
inline constexpr std::int32_t kPathNameMismatch = -1813;
inline constexpr std::int32_t kPathMalformed = -1814;
inline constexpr std::int32_t kPathTooLong = -1815;
inline constexpr std::int32_t kPathSearchLimit = -1816;
inline constexpr std::int32_t kPathPolicy = -1817;
inline constexpr std::int32_t kPathBadHost = -1818;
inline constexpr std::int32_t kPathBadTime = -1819;
inline constexpr std::int32_t kPathNoCertificate = -1820;
inline constexpr std::int32_t kPathKeyUnsupported = -1821;
// This code and the next two are what profile_faults assigns to a refused key, a refused signature
// algorithm and most of its other rules.
inline constexpr std::int32_t kPathKeyNotAllowed = -1822;
inline constexpr std::int32_t kPathAlgorithmNotAllowed = -1823;
inline constexpr std::int32_t kPathProfile = -1824;

// The text of each code above.
inline constexpr ResultText kPathResultTexts[] = {
    {kPathIssuerNotFound, "no issuer of a certificate leads to a trust anchor"},
    {kPathExpired, "a certificate of the path has expired"},
    {kPathNotYetValid, "a certificate of the path is not yet valid"},
    {kPathSignatureInvalid, "a signature of the path is invalid"},
    {kPathSignatureUnsupported, "a signature of the path uses an unsupported algorithm"},
    {kPathIssuerNotCa, "an issuer of the path is not a CA"},
    {kPathNoKeyCertSign, "an issuer's key usage does not allow signing certificates"},
    {kPathLengthExceeded, "a path length constraint is exceeded"},
    {kPathNameConstraints, "a name is not allowed by the name constraints of an issuer"},
    {kPathUnknownCritical, "a certificate has a critical extension that is not understood"},
    {kPathWrongPurpose, "a certificate's extended key usage does not allow the purpose"},
    {kPathLeafIsCa, "the certificate is a CA and cannot serve a host"},
    {kPathNameMismatch, "the certificate is not for the host name"},
    {kPathMalformed, "a certificate of the path is malformed"},
    {kPathTooLong, "the path is longer than the depth allowed"},
    {kPathSearchLimit, "too many candidate paths to try"},
    {kPathPolicy, "no certificate policy is valid for the whole path"},
    {kPathBadHost, "not a host name or IP address"},
    {kPathBadTime, "not a time of the form 2027-01-01T00:00:00Z"},
    {kPathNoCertificate, "no certificate in the folder"},
    {kPathKeyUnsupported, "an issuer's key has a size or curve that is not supported"},
    {kPathKeyNotAllowed, "a key of the path is not allowed by the profile"},
    {kPathAlgorithmNotAllowed, "a signature algorithm of the path is not allowed by the profile"},
    {kPathProfile, "a certificate of the path breaks a rule of the profile"},
};
// An inline variable, so by the language the registration call runs once during dynamic
// initialization, however many files include this header.
inline const bool kPathResultTextsRegistered = register_result_texts("pathval", kPathResultTexts);
