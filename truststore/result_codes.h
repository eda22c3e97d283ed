/*
 * Negative result codes for the trust stores, grouped in tens by where they arise: the CA file
 * given (-2101 to -2108), outside programs (-2111 to -2114), the system store (-2121 to -2127),
 * NSS databases (-2131 to -2133) and Java (-2141 to -2144). kTrustResultTexts pairs each code with
 * the one-line text that trust_result_text returns, and the registration at the end hands that
 * table to register_result_texts.
 */
#pragma once
// Result codes of the trust stores: reading the CA certificate to install,
// the outside programs that change the stores, and each store's own faults.

#include <cstdint>

#include "base/result_text.h"

// The CA certificate given to install.
inline constexpr std::int32_t kTrustCannotRead = -2101;
// Its text sets it apart from kTrustBadCertificate: here the file holds no certificate in PEM or
// DER form at all.
inline constexpr std::int32_t kTrustNoCertificate = -2102;
inline constexpr std::int32_t kTrustPrivateKey = -2103;
inline constexpr std::int32_t kTrustBadCertificate = -2104;
inline constexpr std::int32_t kTrustNotCa = -2105;
inline constexpr std::int32_t kTrustNoCaFolder = -2106;
inline constexpr std::int32_t kTrustNoCaCertificate = -2107;
inline constexpr std::int32_t kTrustUnknownStore = -2108;

// Outside programs.
inline constexpr std::int32_t kTrustProgramMissing = -2111;
// The four codes run_program returns; for kTrustProgramFailed, a non-zero exit, the status itself
// stays in ProgramResult::exit_status.
inline constexpr std::int32_t kTrustProgramCannotStart = -2112;
inline constexpr std::int32_t kTrustProgramFailed = -2113;
inline constexpr std::int32_t kTrustProgramTimedOut = -2114;

// The system store.
inline constexpr std::int32_t kTrustNoSystemStore = -2121;
// The system store's install sets it when the anchors folder is missing or the PEM file cannot be
// replaced.
inline constexpr std::int32_t kTrustCannotWrite = -2122;
// Set when an anchor file cannot be unlinked, or when a link to a removed anchor cannot be removed
// from the bundle's folder.
inline constexpr std::int32_t kTrustCannotRemove = -2123;
// This and kTrustStillInBundle come from reading the extracted bundle after the update program
// ran, not from that program's exit status.
inline constexpr std::int32_t kTrustNotInBundle = -2124;
inline constexpr std::int32_t kTrustStillInBundle = -2125;
// Comes from bundle_holds and is reported in place of kTrustNotInBundle or kTrustStillInBundle.
inline constexpr std::int32_t kTrustNoBundle = -2126;
// The elevated path sets it when no elevation was asked, sudo or pkexec is not installed, or no
// helper command line or CA path is known.
inline constexpr std::int32_t kTrustNeedsRoot = -2127;

// NSS databases.
inline constexpr std::int32_t kTrustNssNotTrusted = -2131;
inline constexpr std::int32_t kTrustNssStillThere = -2132;
inline constexpr std::int32_t kTrustNssNoDatabase = -2133;

// Java.
inline constexpr std::int32_t kTrustNoJava = -2141;
inline constexpr std::int32_t kTrustNoKeystore = -2142;
inline constexpr std::int32_t kTrustJavaNotThere = -2143;
inline constexpr std::int32_t kTrustJavaStillThere = -2144;

// The text of each code above.
inline constexpr ResultText kTrustResultTexts[] = {
    {kTrustCannotRead, "the certificate file cannot be read"},
    {kTrustNoCertificate, "the file holds no certificate (PEM or DER)"},
    {kTrustPrivateKey, "the file holds a private key, not a certificate"},
    {kTrustBadCertificate, "the certificate cannot be read"},
    {kTrustNotCa, "the certificate is not a CA certificate (no basic constraints with CA:TRUE)"},
    {kTrustNoCaFolder, "the CA folder does not exist"},
    {kTrustNoCaCertificate, "the CA folder holds no ca.crt"},
    {kTrustUnknownStore, "unknown store; use system, nss or java"},
    {kTrustProgramMissing, "the program is not installed"},
    {kTrustProgramCannotStart, "the program cannot be started"},
    {kTrustProgramFailed, "the program failed"},
    {kTrustProgramTimedOut, "the program did not finish in time and was stopped"},
    {kTrustNoSystemStore, "no system trust store found"},
    {kTrustCannotWrite, "the certificate cannot be written into the store"},
    {kTrustCannotRemove, "the certificate cannot be removed from the store"},
    {kTrustNotInBundle, "the CA is not in the extracted bundle after the update"},
    {kTrustStillInBundle, "the CA is still in the extracted bundle after the update"},
    {kTrustNoBundle, "the extracted bundle cannot be read"},
    {kTrustNeedsRoot, "changing the system store needs root, and no way to become root was found"},
    {kTrustNssNotTrusted, "the database does not trust the CA after the install"},
    {kTrustNssStillThere, "the database still holds the CA after the removal"},
    {kTrustNssNoDatabase, "the profile has no cert9.db yet (start Firefox with it once)"},
    {kTrustNoJava, "no Java found (JAVA_HOME unset and no keytool on the PATH)"},
    {kTrustNoKeystore, "the Java keystore (cacerts) is missing"},
    {kTrustJavaNotThere, "the keystore does not hold the CA after the import"},
    {kTrustJavaStillThere, "the keystore still holds the CA after the removal"},
};
// Because this is an inline variable, the registration runs only once, during static
// initialization, however many files include this header.
inline const bool kTrustResultTextsRegistered =
    register_result_texts("truststore", kTrustResultTexts);
