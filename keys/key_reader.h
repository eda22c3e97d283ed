#pragma once
// Reading private key files: PEM "RSA PRIVATE KEY" (PKCS#1, as this
// program and openssl write it), "EC PRIVATE KEY" (SEC 1, RFC 5915, on
// P-256 or P-384), PKCS#8 "PRIVATE KEY" with rsaEncryption or
// id-ecPublicKey, and "ENCRYPTED PRIVATE KEY" (PBES2 with PBKDF2-HMAC-SHA-256 or -SHA-1 and
// AES-CBC), or the same structures as plain DER. Every key read is checked
// (keys/private_key.h: check_private_key) before it is handed out, so a
// damaged key, or one decrypted with a wrong passphrase, is refused here and
// never signs anything.

#include <cstdint>
#include <span>
#include <string>

#include "keys/passphrase.h"
#include "keys/private_key.h"

namespace keys {

// What reading a key file found out beside the key.
struct KeyFileFacts {
    // The group or others may read the file: the key is not private any
    // more, which a front end should say (the key is still read).
    bool readable_by_others = false;
    // The key is protected by a passphrase (found even when none was given).
    bool encrypted = false;
};

// Reads and checks the key in the file. 0, kKeyFileCannotOpen,
// kKeyFileTooLarge, or a code of read_private_key. *facts (may be null) is
// filled once the file could be opened.
std::int32_t read_private_key_file(const std::string& path, PrivateKey* out,
                                   KeyFileFacts* facts = nullptr,
                                   const Passphrase* passphrase = nullptr);

// The one private key of a PEM text (blocks of other labels are skipped) or
// of DER bytes, checked; an encrypted key is decrypted with the passphrase.
// 0, kKeyFileNoKey, kKeyFileSeveralKeys, kKeyAlgorithmUnsupported,
// kKeyCurveUnsupported, kKeyBadEncoding, kKeyMultiPrime, kKeySizeUnsupported or kKeyInconsistent;
// for a protected key kKeyEncrypted when passphrase is null,
// kKeyWrongPassphrase, kKeyEncryptionLegacy, kKeyEncryptionUnsupported or
// kKeyIterationsOutOfRange. *facts (may be null) tells whether the key was
// protected.
std::int32_t read_private_key(std::span<const std::uint8_t> file, PrivateKey* out,
                              const Passphrase* passphrase = nullptr,
                              KeyFileFacts* facts = nullptr);

// The DER structures themselves, strictly (definite minimal lengths,
// minimal non-negative INTEGERs, nothing after the end). Not checked beyond
// their encoding and sizes.
std::int32_t read_rsa_private_key_der(std::span<const std::uint8_t> der, PrivateKey* out);
// ECPrivateKey; `outer` is the curve the surrounding structure names (the
// PKCS#8 algorithm's), null when there is none: then the key must name its
// own. A curve in both places must be the same. Without its public point
// the key gets the one its scalar makes.
std::int32_t read_ec_private_key_der(std::span<const std::uint8_t> der, const EcCurve* outer,
                                     PrivateKey* out);
std::int32_t read_pkcs8_der(std::span<const std::uint8_t> der, PrivateKey* out);

// EncryptedPrivateKeyInfo: the scheme read strictly, the content decrypted,
// and the PrivateKeyInfo inside read strictly; a padding that does not check
// out or a structure inside that does not is kKeyWrongPassphrase. Codes as
// read_private_key, kKeyBadEncoding for the outer structure.
std::int32_t read_encrypted_pkcs8_der(std::span<const std::uint8_t> der,
                                      const Passphrase& passphrase, PrivateKey* out);

} // namespace keys
