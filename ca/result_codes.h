#pragma once
// Result codes of the certificate store: the faults of its database (the
// file, the server, the schema) and of the rows handed to it.

#include <cstdint>

#include "base/result_text.h"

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

// The text of each code above.
inline constexpr ResultText kStoreResultTexts[] = {
    {kStoreBadUrl, "not a database URL: use postgresql://user@host:port/dbname"},
    {kStorePasswordInUrl,
     "a password does not belong in the database URL: use ~/.pgpass or PGPASSWORD"},
    {kStoreNoFolder, "the CA folder does not exist"},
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
};
