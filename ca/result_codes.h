#pragma once
// Result codes of the local CA (ca/): its folder, its own files, the names
// asked for and the requests signed, and the faults of its certificate store
// (the database file, the server, the schema, the rows handed to it). Codes of the rooms below
// (input rules, key reader, writer, record reader) pass up unchanged.

#include <cstdint>

#include "base/result_text.h"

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
// Renewal: a recorded certificate without the path of its file.
inline constexpr std::int32_t kCaRenewNoFiles = -1460;
// Renewal: a certificate obtained through ACME, which its client renews.
inline constexpr std::int32_t kCaRenewAcme = -1461;
// Renewal: a revoked certificate.
inline constexpr std::int32_t kCaRenewRevoked = -1462;
// Renewal: a new key asked for in place of one under a passphrase.
inline constexpr std::int32_t kCaRenewKeyProtected = -1464;

// The certificate store.
inline constexpr std::int32_t kStoreBadUrl = -1901;
inline constexpr std::int32_t kStorePasswordInUrl = -1902;
inline constexpr std::int32_t kStoreNoFolder = -1903;
inline constexpr std::int32_t kStoreReadOnlyFolder = -1904;
inline constexpr std::int32_t kStoreDamaged = -1905;
inline constexpr std::int32_t kStoreForeign = -1906;
inline constexpr std::int32_t kStoreTooNew = -1907;
inline constexpr std::int32_t kStoreUnreachable = -1908;
inline constexpr std::int32_t kStoreLoginRefused = -1909;
inline constexpr std::int32_t kStoreDuplicateSerial = -1910;
inline constexpr std::int32_t kStoreAlreadyRecorded = -1911;
inline constexpr std::int32_t kStoreNotFound = -1912;
inline constexpr std::int32_t kStoreAlreadyRevoked = -1913;
inline constexpr std::int32_t kStoreBadRecord = -1914;
inline constexpr std::int32_t kStoreConfigUnwritable = -1915;
inline constexpr std::int32_t kStoreFailed = -1916;
inline constexpr std::int32_t kStoreNotOnHold = -1917;
// A renewal of a certificate that another renewal recorded first.
inline constexpr std::int32_t kStoreAlreadyRenewed = -1918;

// Revocation.
// A certificate this CA did not issue (another issuer, or a signature that
// does not verify under the CA).
inline constexpr std::int32_t kCaNotIssuedHere = -1440;
// A CRL lifetime outside 1 to 366 days.
inline constexpr std::int32_t kCrlDaysOutOfRange = -1441;
// Neither a serial number in hex nor a certificate file.
inline constexpr std::int32_t kCaNotSerialOrFile = -1442;
// A delegated OCSP responder's lifetime outside 1 to 30 days.
inline constexpr std::int32_t kOcspSignerDaysOutOfRange = -1443;

// The text of each code above.
inline constexpr ResultText kCaResultTexts[] = {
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
    {kCaRenewNoFiles, "no file is recorded for this certificate (renew its file instead)"},
    {kCaRenewAcme, "obtained through ACME: its ACME client renews it"},
    {kCaRenewRevoked, "the certificate is revoked and is not renewed"},
    {kCaRenewKeyProtected, "the key file is under a passphrase: renew with --reuse-key to keep it"},
    {kStoreBadUrl, "not a database URL: use postgresql://user@host:port/dbname"},
    {kStorePasswordInUrl,
     "a password does not belong in the database URL: use ~/.pgpass or PGPASSWORD"},
    {kStoreNoFolder, "no CA folder to keep the certificate store in"},
    {kStoreReadOnlyFolder, "the folder is read-only"},
    {kStoreDamaged, "the file is damaged or not a database"},
    {kStoreForeign, "the database holds other tables than a certificate store"},
    {kStoreTooNew, "the database was made by a newer version of the program"},
    {kStoreUnreachable, "cannot reach the PostgreSQL server"},
    {kStoreLoginRefused, "the PostgreSQL server refused the login"},
    {kStoreDuplicateSerial, "a certificate with this serial number is already recorded"},
    {kStoreAlreadyRecorded, "the certificate is already recorded"},
    {kStoreNotFound, "no certificate with this serial number is recorded"},
    {kStoreAlreadyRevoked, "the certificate is already revoked"},
    {kStoreBadRecord, "the certificate's row lacks its serial, fingerprint or DER"},
    {kStoreConfigUnwritable, "ca.conf could not be written"},
    {kStoreFailed, "the certificate store failed"},
    {kStoreNotOnHold,
     "the certificate is not on hold: only a revocation for certificateHold can be taken back"},
    {kCaNotIssuedHere, "the certificate was not issued by this CA"},
    {kCrlDaysOutOfRange, "a CRL is valid for 1 to 366 days"},
    {kCaNotSerialOrFile, "neither a serial number in hex nor a certificate file"},
    {kOcspSignerDaysOutOfRange, "an OCSP responder certificate is valid for 1 to 30 days"},
    {kStoreAlreadyRenewed, "the certificate has been renewed already"},
};
inline const bool kCaResultTextsRegistered = register_result_texts("ca", kCaResultTexts);
