#pragma once
// Result codes of the private-key room: reading key files, checking the
// numbers of a key, and matching a key to a certificate's public key.

#include <cstdint>

#include "base/result_text.h"

inline constexpr std::int32_t kKeyFileCannotOpen = -1701;
// No PEM private key block (and no DER key) in the file, or a broken armour.
inline constexpr std::int32_t kKeyFileNoKey = -1702;
// A passphrase-protected key: PKCS#8 EncryptedPrivateKeyInfo or an
// encrypted traditional PEM block.
inline constexpr std::int32_t kKeyEncrypted = -1703;
// The key's DER is not a well-formed RSAPrivateKey or PrivateKeyInfo.
inline constexpr std::int32_t kKeyBadEncoding = -1704;
// A key of an algorithm this program cannot sign with.
inline constexpr std::int32_t kKeyAlgorithmUnsupported = -1705;
// An RSA modulus of another size than 2048, 3072 or 4096 bits, or values
// that do not fit the sizes of such a key.
inline constexpr std::int32_t kKeySizeUnsupported = -1706;
// The numbers of the key do not agree: n = p*q, the CRT values, e*d = 1.
inline constexpr std::int32_t kKeyInconsistent = -1707;
// The key is not the private half of the certificate's public key.
inline constexpr std::int32_t kKeyCertificateMismatch = -1708;
// The file is larger than any key file.
inline constexpr std::int32_t kKeyFileTooLarge = -1709;
// More than one private key in one file: which one is meant is unclear.
inline constexpr std::int32_t kKeyFileSeveralKeys = -1710;
// A signature just made does not verify with the key's public half.
inline constexpr std::int32_t kKeySignatureSelfCheck = -1711;
// Multi-prime RSA (RSAPrivateKey version 1).
inline constexpr std::int32_t kKeyMultiPrime = -1712;
// The key generator kept delivering keys that are not of the size asked for.
inline constexpr std::int32_t kKeyGenerationFailed = -1713;

inline constexpr ResultText kKeyResultTexts[] = {
    {kKeyFileCannotOpen, "the key file cannot be opened"},
    {kKeyFileNoKey, "the file holds no PEM private key"},
    {kKeyEncrypted, "the key is protected by a passphrase, which is not supported here"},
    {kKeyBadEncoding, "the private key is not well-formed"},
    {kKeyAlgorithmUnsupported, "the key's algorithm is not supported"},
    {kKeySizeUnsupported, "the RSA key is not 2048, 3072 or 4096 bits long"},
    {kKeyInconsistent, "the numbers of the private key do not agree (damaged key)"},
    {kKeyCertificateMismatch, "the private key does not belong to the certificate"},
    {kKeyFileTooLarge, "the file is too large to be a key file"},
    {kKeyFileSeveralKeys, "the file holds more than one private key"},
    {kKeySignatureSelfCheck, "a signature made with the key does not verify with its public key"},
    {kKeyMultiPrime, "multi-prime RSA keys are not supported"},
    {kKeyGenerationFailed, "the key generator kept delivering keys of the wrong size"},
};
