#pragma once
// Result codes of the symmetric primitives: AES-CBC with padding, PBKDF2 and
// the PKCS#12 key derivation. 0 is success; codes of the hash routines they
// call pass up unchanged.

#include <cstdint>

#include "base/result_text.h"

inline constexpr std::int32_t kCipherOk = 0;
// A required pointer is null (with something to read or write).
inline constexpr std::int32_t kCipherNullPointer = -1601;
// An AES key that is not 16, 24 or 32 bytes long.
inline constexpr std::int32_t kCipherBadKeyLength = -1602;
// A ciphertext that is empty or not a whole number of 16-byte blocks.
inline constexpr std::int32_t kCipherBadInputLength = -1603;
// The output buffer is smaller than the routine needs; nothing is written.
inline constexpr std::int32_t kCipherOutputTooSmall = -1604;
// The padding after decryption is not well formed: a wrong key or password,
// or damaged data. Nothing is written then.
inline constexpr std::int32_t kCipherBadPadding = -1605;
// An iteration count of 0 or above kKdfMaxIterations (cipher/kdf_limits.h).
inline constexpr std::int32_t kCipherBadIterationCount = -1606;
// A derived key of 0 bytes or longer than kKdfMaxOutput.
inline constexpr std::int32_t kCipherBadDerivedLength = -1607;
// A digest other than SHA-1 (160) or SHA-256 (256) for a key derivation.
inline constexpr std::int32_t kCipherBadDigest = -1608;
// A PKCS#12 derivation purpose other than 1 (key), 2 (IV) or 3 (MAC key).
inline constexpr std::int32_t kCipherBadPurpose = -1609;
// The password is not well-formed UTF-8.
inline constexpr std::int32_t kCipherPasswordNotUtf8 = -1610;
// The integrity check of PKCS#12 contents failed: a wrong password, or
// damaged data.
inline constexpr std::int32_t kCipherMacMismatch = -1611;
// A plaintext, password or salt longer than the routine accepts.
inline constexpr std::int32_t kCipherInputTooLong = -1612;

// The text of each code above.
inline constexpr ResultText kCipherResultTexts[] = {
    {kCipherNullPointer, "a required buffer of a cipher routine is missing"},
    {kCipherBadKeyLength, "the AES key is not 16, 24 or 32 bytes long"},
    {kCipherBadInputLength, "the encrypted data is not a whole number of cipher blocks"},
    {kCipherOutputTooSmall, "the output buffer of a cipher routine is too small"},
    {kCipherBadPadding,
     "the decrypted data is not correctly padded (wrong password or damaged data)"},
    {kCipherBadIterationCount, "the key derivation's iteration count is zero or too large"},
    {kCipherBadDerivedLength, "the requested derived key is empty or too long"},
    {kCipherBadDigest, "unsupported hash for a password-based key derivation"},
    {kCipherBadPurpose, "unknown purpose for the PKCS#12 key derivation"},
    {kCipherPasswordNotUtf8, "the password is not valid UTF-8"},
    {kCipherMacMismatch, "the integrity check failed (wrong password or damaged data)"},
    {kCipherInputTooLong, "the data, password or salt is too long for the cipher routine"},
};
inline const bool kCipherResultTextsRegistered =
    register_result_texts("cipher", kCipherResultTexts);
