#pragma once
// Result codes of the certificate writer, the generator jobs and the input
// rules they and the local CA share. Codes of
// called routines (RSA engine, random source) pass up unchanged.

#include <cstdint>

#include "base/result_text.h"

// The temporary file beside the target cannot be created.
inline constexpr std::int32_t kWriteCannotCreate = -1301;
// Writing, flushing or closing the temporary file failed.
inline constexpr std::int32_t kWriteFailed = -1302;
// The finished temporary file cannot replace the target.
inline constexpr std::int32_t kWriteCannotReplace = -1303;
// The body to be signed is longer than the signature routines accept.
inline constexpr std::int32_t kSignInputTooLong = -1304;
// A signature scheme other than 0 (PKCS#1 v1.5) or 1 (PSS).
inline constexpr std::int32_t kSignSchemeUnknown = -1305;
// A validity shorter than one day or ending after the year 9999 (the
// writer's record takes 0 for one calendar year).
inline constexpr std::int32_t kValidityOutOfRange = -1306;
// A subject text that is not UTF-8.
inline constexpr std::int32_t kNameNotUtf8 = -1307;
// An alternative name that is empty or not plain ASCII.
inline constexpr std::int32_t kAltNameInvalid = -1308;
// The key generator kept delivering moduli shorter than the key size.
inline constexpr std::int32_t kKeyModulusShort = -1309;
// The job was stopped before a file was written.
inline constexpr std::int32_t kGenerateCancelled = -1310;
// The key file and the output file are one file: the output would replace the key.
inline constexpr std::int32_t kKeyAndOutputSameFile = -1311;
// A name that is not a DNS name of letters, digits and hyphens.
inline constexpr std::int32_t kDnsNameInvalid = -1312;
// A wildcard other than "*" as the whole first label of a name of three or
// more labels.
inline constexpr std::int32_t kWildcardInvalid = -1313;
// Digits and dots that are not an IPv4 address.
inline constexpr std::int32_t kIpv4Invalid = -1314;
// A name with ':' that is not an IPv6 address.
inline constexpr std::int32_t kIpv6Invalid = -1315;
// A name with '@' that is not an e-mail address.
inline constexpr std::int32_t kEmailInvalid = -1316;
// A permitted subtree that is neither a DNS domain nor an IP range.
inline constexpr std::int32_t kPermitInvalid = -1317;
// The target exists and is not to be replaced.
inline constexpr std::int32_t kWriteTargetExists = -1318;

// The input rules (input_rules.h) that the generator's and the local CA's
// jobs apply before any key is drawn.
// A required input (the common name, a file path, an alternative name) is empty.
inline constexpr std::int32_t kInputEmpty = -1401;
// A text is not UTF-8, or holds a control character.
inline constexpr std::int32_t kInputNotText = -1402;
// A text has more characters than its upper bound (max_characters()).
inline constexpr std::int32_t kInputTooLong = -1403;
// The country is not two letters.
inline constexpr std::int32_t kCountryNotTwoLetters = -1404;
// More alternative names than kMaxAltNames.
inline constexpr std::int32_t kTooManyAltNames = -1405;
// A file path names a folder.
inline constexpr std::int32_t kPathIsFolder = -1406;
// A file path names something other than a regular file (a device, a pipe).
inline constexpr std::int32_t kPathNotRegularFile = -1407;
// The folder of a file path does not exist.
inline constexpr std::int32_t kPathFolderMissing = -1408;
// A part of the folder of a file path is not a folder.
inline constexpr std::int32_t kPathFolderNotFolder = -1409;
// The folder of a file path cannot be written to.
inline constexpr std::int32_t kPathFolderNotWritable = -1410;

// An elliptic curve by a name that is none of P-256 and P-384.
inline constexpr std::int32_t kCurveUnknown = -1434;
// A key length given for an elliptic-curve key, whose size is its curve's.
inline constexpr std::int32_t kKeyBitsWithCurve = -1435;
// RSASSA-PSS asked of an elliptic-curve key.
inline constexpr std::int32_t kPssWithEcKey = -1436;
// A CRL or OCSP input that cannot be written: a serial or number that is
// not a positive minimal INTEGER, a reason with no code, times out of order.
inline constexpr std::int32_t kCrlBadInput = -1319;

// The text of each code above.
inline constexpr ResultText kWriterResultTexts[] = {
    {kWriteCannotCreate, "the file cannot be created in its folder"},
    {kWriteFailed, "the file could not be written"},
    {kWriteCannotReplace, "the written file cannot replace the target"},
    {kSignInputTooLong, "the content is too long to be signed"},
    {kSignSchemeUnknown, "unknown signature scheme"},
    {kValidityOutOfRange, "the validity is shorter than a day or ends after the year 9999"},
    {kNameNotUtf8, "a subject text is not valid UTF-8"},
    {kAltNameInvalid, "an alternative name is empty or not plain ASCII"},
    {kKeyModulusShort, "the key generator kept delivering keys shorter than asked for"},
    {kGenerateCancelled, "stopped before the file was written"},
    {kKeyAndOutputSameFile, "the key file and the output file are the same file"},
    {kDnsNameInvalid, "not a valid DNS name (letters, digits and hyphens in dot-separated labels)"},
    {kWildcardInvalid, "a wildcard must be the whole first label of a name of three or more "
                       "labels, as in *.example.test"},
    {kIpv4Invalid, "not a valid IPv4 address"},
    {kIpv6Invalid, "not a valid IPv6 address"},
    {kEmailInvalid, "not a valid e-mail address"},
    {kPermitInvalid, "not a DNS domain or an IP range such as 192.168.0.0/16"},
    {kWriteTargetExists, "the file exists and is not replaced"},
    {kInputEmpty, "a required input is empty"},
    {kInputNotText, "a text is not UTF-8 or holds a control character"},
    {kInputTooLong, "a text is longer than its upper bound"},
    {kCountryNotTwoLetters, "the country is not a two-letter code"},
    {kTooManyAltNames, "more alternative names than a certificate takes"},
    {kPathIsFolder, "the file path names a folder"},
    {kPathNotRegularFile, "the file path names something other than a regular file"},
    {kPathFolderMissing, "the folder of the file does not exist"},
    {kPathFolderNotFolder, "a part of the file's folder is not a folder"},
    {kPathFolderNotWritable, "the folder of the file cannot be written to"},
    {kCurveUnknown, "the curve is not p256 or p384"},
    {kKeyBitsWithCurve,
     "a key length is for RSA keys only; an elliptic-curve key's size is its curve's"},
    {kPssWithEcKey, "RSASSA-PSS is for RSA keys only; an elliptic-curve key signs with ECDSA"},
    {kCrlBadInput, "a revocation entry or list that cannot be written (serial, reason or times)"},
};
inline const bool kWriterResultTextsRegistered =
    register_result_texts("x509/write", kWriterResultTexts);
