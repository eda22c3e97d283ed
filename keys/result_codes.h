#pragma once
// Result codes of the private-key room: reading key files, checking the
// numbers of a key, and matching a key to a certificate's public key.

#include <cstdint>

#include "base/result_text.h"

inline constexpr std::int32_t kKeyFileCannotOpen = -1701;
// No PEM private key block (and no DER key) in the file, or a broken armour.
inline constexpr std::int32_t kKeyFileNoKey = -1702;
// A passphrase-protected key (PKCS#8 EncryptedPrivateKeyInfo) and no
// passphrase given: a front end asks for one and reads again.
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
// The decryption of a protected key or bundle gave no well-formed content:
// a wrong passphrase (or damaged data, which the padding check and the
// structure inside catch alike).
inline constexpr std::int32_t kKeyWrongPassphrase = -1714;
// Protected with RC2, RC4, DES or 3DES (PBES1, the PKCS#12 schemes, PBES2
// with those ciphers) or the traditional PEM encryption (one MD5 pass).
inline constexpr std::int32_t kKeyEncryptionLegacy = -1715;
// Protected with another scheme than PBES2 with PBKDF2 and AES-CBC (scrypt,
// an unknown cipher or PRF).
inline constexpr std::int32_t kKeyEncryptionUnsupported = -1716;
// A key-derivation iteration count of 0 or above kKdfMaxIterations.
inline constexpr std::int32_t kKeyIterationsOutOfRange = -1717;
// An empty passphrase where one is needed.
inline constexpr std::int32_t kPassphraseEmpty = -1718;
// A passphrase longer than kMaxPassphraseBytes.
inline constexpr std::int32_t kPassphraseTooLong = -1719;
// A passphrase that is not UTF-8 text.
inline constexpr std::int32_t kPassphraseNotUtf8 = -1720;
// The bytes are not a well-formed PKCS#12 bundle (PFX).
inline constexpr std::int32_t kPkcs12BadEncoding = -1721;
// The bundle's integrity check failed: a wrong passphrase, or damaged data.
inline constexpr std::int32_t kPkcs12MacMismatch = -1722;
// The bundle has no integrity check (MAC); it is not read unchecked.
inline constexpr std::int32_t kPkcs12NoMac = -1723;
// The integrity check uses a hash other than SHA-1 or SHA-256.
inline constexpr std::int32_t kPkcs12MacUnsupported = -1724;
// The bundle holds no private key, or no certificate.
inline constexpr std::int32_t kPkcs12NoKey = -1725;
inline constexpr std::int32_t kPkcs12NoCertificate = -1726;
// The bundle holds more than one private key.
inline constexpr std::int32_t kPkcs12SeveralKeys = -1727;
// The bundle's content is signed (public-key integrity mode) or otherwise
// of a content type other than data and encrypted data.
inline constexpr std::int32_t kPkcs12ContentUnsupported = -1728;
// A friendly name that is not UTF-8 text of at most 500 bytes.
inline constexpr std::int32_t kPkcs12NameInvalid = -1729;
inline constexpr std::int32_t kPkcs12FileCannotOpen = -1730;
// Larger than any bundle of a key and its chain (16 MiB).
inline constexpr std::int32_t kPkcs12FileTooLarge = -1731;
// The bundle would replace one of the files it is made from.
inline constexpr std::int32_t kPkcs12OutputIsInput = -1732;
// An elliptic-curve key on another curve than P-256 and P-384, or with
// explicit curve parameters.
inline constexpr std::int32_t kKeyCurveUnsupported = -1733;

inline constexpr ResultText kKeyResultTexts[] = {
    {kKeyFileCannotOpen, "the key file cannot be opened"},
    {kKeyFileNoKey, "the file holds no PEM private key"},
    {kKeyEncrypted, "the key is protected by a passphrase and none was given"},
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
    {kKeyWrongPassphrase, "wrong passphrase, or the protected data is damaged"},
    {kKeyEncryptionLegacy,
     "protected with a legacy encryption (RC2, RC4, DES, 3DES or the traditional PEM "
     "encryption), which is not supported; only PBES2 with AES is (openssl pkcs8 -topk8 and "
     "openssl pkcs12 -export write it unless told -legacy)"},
    {kKeyEncryptionUnsupported, "protected with an encryption scheme that is not supported; "
                                "only PBES2 with PBKDF2 and AES-CBC is"},
    {kKeyIterationsOutOfRange,
     "the key derivation's iteration count in the file is zero or above 10,000,000"},
    {kPassphraseEmpty, "the passphrase is empty"},
    {kPassphraseTooLong, "the passphrase is longer than 500 bytes"},
    {kPassphraseNotUtf8, "the passphrase is not UTF-8 text"},
    {kPkcs12BadEncoding, "the file is not a well-formed PKCS#12 bundle"},
    {kPkcs12MacMismatch, "wrong passphrase, or the bundle is damaged (its integrity check failed)"},
    {kPkcs12NoMac, "the bundle has no integrity check (MAC), so it is not read"},
    {kPkcs12MacUnsupported,
     "the bundle's integrity check uses a hash that is not supported (only SHA-1 and SHA-256)"},
    {kPkcs12NoKey, "the bundle holds no private key"},
    {kPkcs12NoCertificate, "the bundle holds no certificate"},
    {kPkcs12SeveralKeys, "the bundle holds more than one private key"},
    {kPkcs12ContentUnsupported,
     "the bundle's content is signed or of a kind that is not supported (only password "
     "integrity with data and encrypted data)"},
    {kPkcs12NameInvalid, "the friendly name is not UTF-8 text of at most 500 bytes"},
    {kPkcs12FileCannotOpen, "the bundle file cannot be opened"},
    {kPkcs12FileTooLarge, "the file is too large to be a PKCS#12 bundle"},
    {kPkcs12OutputIsInput, "the bundle file is one of the files it is made from"},
    {kKeyCurveUnsupported,
     "the elliptic-curve key is not on a supported curve (only P-256 and P-384, named)"},
};
inline const bool kKeyResultTextsRegistered = register_result_texts("keys", kKeyResultTexts);
