#pragma once
// The SubjectPublicKeyInfo of a key, shared by certificate and request so
// that the two carry byte-identical keys.

#include <cstdint>

#include "der/der_builder.h"
#include "keys/private_key.h"

// modulus: key_bits/8 bytes, public_exponent: 32 bytes, both little-endian.
// rsaEncryption with NULL parameters and the RSAPublicKey in a BIT STRING;
// both INTEGERs in minimal form.
der_builder build_spki_der(const std::uint8_t* modulus, const std::uint8_t* public_exponent,
                           std::uint32_t key_bits);

// The subjectPublicKey's bytes of a key (for RSA the RSAPublicKey
// SEQUENCE, for an elliptic-curve key the uncompressed point), which its
// key identifier is made from.
der_builder subject_public_key_der(const keys::PrivateKey& key);

// The SubjectPublicKeyInfo of a key's public half: rsaEncryption as above,
// or id-ecPublicKey with the namedCurve and the uncompressed point.
der_builder build_spki_der(const keys::PrivateKey& key);
