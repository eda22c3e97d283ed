#pragma once
// The private key file: the key as a PKCS#1 RSAPrivateKey in PEM, or as
// PKCS#8, clear or under a passphrase, written owner-only; and PKCS#12
// bundle files.

#include <cstdint>

#include <span>

#include "der/der_builder.h"
#include "keys/key_encoding.h"
#include "keys/passphrase.h"
#include "keys/private_key.h"

// The eight values as the key generator delivers them, little-endian:
// n, d key_bits/8 bytes; e 32 bytes; p, q, dP, dQ, qInv key_bits/16 bytes.
struct rsa_private_key {
    std::uint32_t key_bits = 0;
    const std::uint8_t* modulus = nullptr;
    const std::uint8_t* public_exponent = nullptr;
    const std::uint8_t* private_exponent = nullptr;
    const std::uint8_t* prime1 = nullptr;
    const std::uint8_t* prime2 = nullptr;
    const std::uint8_t* exponent1 = nullptr;
    const std::uint8_t* exponent2 = nullptr;
    const std::uint8_t* coefficient = nullptr;
};

// RSAPrivateKey DER: version 0 and the eight INTEGERs in minimal form.
der_builder build_key_der(const rsa_private_key& key);

// Writes the PEM key file at key_path (mode 0600). 0 or the PEM writer's
// code; the DER and its Base64 text are wiped before they are freed.
std::int32_t write_key_file(const rsa_private_key& key, const char* key_path);

// Name kept for compatibility (see the README): the eight values one by one.
inline std::int32_t key_cert(std::uint32_t key_bits, const std::uint8_t* modulus,
                             const std::uint8_t* public_exponent,
                             const std::uint8_t* private_exponent, const std::uint8_t* prime1,
                             const std::uint8_t* prime2, const std::uint8_t* exponent1,
                             const std::uint8_t* exponent2, const std::uint8_t* coefficient,
                             const char* key_path) {
    return write_key_file(rsa_private_key{key_bits, modulus, public_exponent, private_exponent,
                                          prime1, prime2, exponent1, exponent2, coefficient},
                          key_path);
}

// Writes the key's PEM file at key_path (mode 0600 from its first byte):
// an RSA key as PKCS#1 "RSA PRIVATE KEY", an elliptic-curve key as SEC 1
// "EC PRIVATE KEY" with its curve. 0 or the PEM writer's code.
std::int32_t write_private_key_file(const keys::PrivateKey& key, const char* key_path);

// The same in the given format; pkcs8_encrypted takes the passphrase. 0, a
// code of keys::private_key_pem, or the writer's code; nothing is written
// when the key cannot be encoded.
std::int32_t write_private_key_file(const keys::PrivateKey& key, const char* key_path,
                                    keys::KeyFileFormat format, const keys::Passphrase* passphrase);

// A PKCS#12 bundle (DER) at path, owner-only from its first byte.
std::int32_t write_pkcs12_file(std::span<const std::uint8_t> bundle, const char* path);
