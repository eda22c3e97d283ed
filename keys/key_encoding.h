#pragma once
// Writing private keys: PKCS#1 RSAPrivateKey, SEC 1 ECPrivateKey (RFC 5915),
// PKCS#8 PrivateKeyInfo, and
// PKCS#8 EncryptedPrivateKeyInfo under PBES2 (PBKDF2-HMAC-SHA-256 with a
// random 16-byte salt, AES-256-CBC), each as DER or as PEM text.

#include <cstdint>
#include <span>
#include <string_view>

#include "der/der_builder.h"
#include "keys/passphrase.h"
#include "keys/pbes2.h"
#include "keys/private_key.h"

namespace keys {

enum class KeyFileFormat : std::uint8_t {
    traditional,     // RSA: PKCS#1 "RSA PRIVATE KEY", as the program has always written;
                     // EC: SEC 1 "EC PRIVATE KEY" with its curve, as openssl writes it
    pkcs8,           // "PRIVATE KEY"
    pkcs8_encrypted, // "ENCRYPTED PRIVATE KEY"
};

// RSAPrivateKey: version 0 and the eight numbers in minimal form.
der_builder rsa_private_key_der(const RsaKey& key);

// The namedCurve OBJECT IDENTIFIER content of a curve, and the curve of
// one (false for any other curve).
std::span<const std::uint8_t> ec_curve_oid(EcCurve curve);
bool ec_curve_from_oid(std::span<const std::uint8_t> oid, EcCurve* out);

// ECPrivateKey: version 1, d as an OCTET STRING of the curve's size, [0]
// the namedCurve (left out inside PKCS#8, whose algorithm names the curve)
// and [1] the public point.
der_builder ec_private_key_der(const EcKey& key, bool with_curve);

// PrivateKeyInfo (version 0) around the key's own structure. 0 or
// kKeyAlgorithmUnsupported.
std::int32_t private_key_info_der(const PrivateKey& key, der_builder* out);

// EncryptedPrivateKeyInfo of the key's PrivateKeyInfo under the
// parameters. 0, kKeyAlgorithmUnsupported, or the cipher room's code.
std::int32_t encrypted_private_key_info_der(const PrivateKey& key, const Passphrase& passphrase,
                                            const Pbes2Params& params, der_builder* out);

// "-----BEGIN <label>-----", the Base64 of der in lines of 64, and the END
// line, each ending in a line feed.
SecretBytes pem_text(std::string_view label, std::span<const std::uint8_t> der);

// The key file's text in the format; pkcs8_encrypted takes a passphrase
// (checked: not empty, UTF-8, at most kMaxPassphraseBytes) and fresh
// parameters at kKeyFileIterations. 0, a code of check_passphrase,
// kKeyAlgorithmUnsupported, -12 when the random source fails, or the cipher
// room's code.
std::int32_t private_key_pem(const PrivateKey& key, KeyFileFormat format,
                             const Passphrase* passphrase, SecretBytes* pem);

} // namespace keys
