#pragma once
// Result codes of the jobs: the generator's input rules (generate_inputs.h),
// why an input was refused before any key was drawn (the field it concerns
// comes with the code, generate_field); and the local CA's jobs (ca.h): the
// folder, the CA's own files, the names asked for and the requests signed.
// Codes of the rooms below (key reader, writer, record reader) pass up
// unchanged.

#include <cstdint>

#include "base/result_text.h"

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

// The local CA.
// ca.crt or ca.key is already in the folder: a CA is never replaced.
inline constexpr std::int32_t kCaExists = -1420;
// No ca.crt in the folder.
inline constexpr std::int32_t kCaMissing = -1421;
// The folder cannot be created, or the path is not a folder.
inline constexpr std::int32_t kCaFolderUnusable = -1422;
// No folder given and none can be named ($HOME unset).
inline constexpr std::int32_t kCaFolderUnknown = -1423;
// ca.crt is not a CA certificate (basicConstraints cA, keyCertSign).
inline constexpr std::int32_t kCaNotCa = -1424;
// The CA certificate's validity has ended (or not begun).
inline constexpr std::int32_t kCaExpired = -1425;
// A name lies outside the CA's name constraints.
inline constexpr std::int32_t kCaNameNotPermitted = -1426;
// No name to issue for.
inline constexpr std::int32_t kCaNoNames = -1427;
// The request's own signature does not verify.
inline constexpr std::int32_t kCaRequestSignatureBad = -1428;
// A request with no subjectAltName and no common name usable as a name.
inline constexpr std::int32_t kCaRequestNoNames = -1429;
// An output file is one of the CA's own files or the request read.
inline constexpr std::int32_t kCaOutputIsInput = -1430;
// The CA's key is of a type the CA cannot sign with.
inline constexpr std::int32_t kCaKeyUnsupported = -1431;
// The certificate made does not read back or verify under the CA.
inline constexpr std::int32_t kCaIssuedCheckFailed = -1432;
// The request's key is of a type the CA does not issue for.
inline constexpr std::int32_t kCaRequestKeyUnsupported = -1433;

// The text of each code above.// An elliptic curve by a name that is none of P-256 and P-384.
inline constexpr std::int32_t kCurveUnknown = -1434;
// A key length given for an elliptic-curve key, whose size is its curve's.
inline constexpr std::int32_t kKeyBitsWithCurve = -1435;
// RSASSA-PSS asked of an elliptic-curve key.
inline constexpr std::int32_t kPssWithEcKey = -1436;
// A CRL lifetime outside 1 to 366 days.
inline constexpr std::int32_t kCrlDaysOutOfRange = -1450;

inline constexpr ResultText kJobsResultTexts[] = {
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
    {kCaExists, "a CA already exists in this folder and is never replaced (a new CA would "
                "have to be trusted again everywhere)"},
    {kCaMissing, "no CA in this folder; create one first"},
    {kCaFolderUnusable, "the CA folder cannot be created or is not a folder"},
    {kCaFolderUnknown, "no CA folder: neither CERTIVANE_CA_DIR nor HOME is set"},
    {kCaNotCa, "the certificate is not a CA certificate"},
    {kCaExpired, "the CA certificate is not valid now (expired or not yet valid)"},
    {kCaNameNotPermitted, "the name is outside the names this CA may issue for"},
    {kCaNoNames, "at least one name is needed"},
    {kCaRequestSignatureBad, "the request's signature does not verify (altered or damaged)"},
    {kCaRequestNoNames, "the request names nothing: no subjectAltName, and the common name is "
                        "not a DNS name, IP address or e-mail address"},
    {kCaOutputIsInput, "the output file is one of the CA's files or the request"},
    {kCaKeyUnsupported, "the CA's key cannot sign certificates here"},
    {kCaIssuedCheckFailed, "the certificate made does not verify under the CA"},
    {kCaRequestKeyUnsupported, "the request's key type is not one certificates are issued for"},
    {kCurveUnknown, "the curve is not p256 or p384"},
    {kKeyBitsWithCurve,
     "a key length is for RSA keys only; an elliptic-curve key's size is its curve's"},
    {kPssWithEcKey, "RSASSA-PSS is for RSA keys only; an elliptic-curve key signs with ECDSA"},
    {kCrlDaysOutOfRange, "a CRL is valid for 1 to 366 days"},
};
