#pragma once
// The SubjectPublicKeyInfo of an RSA key, shared by certificate and request
// so that the two carry byte-identical keys.

#include <cstdint>

#include "x509/der/der_builder.h"

// modulus: key_bits/8 bytes, public_exponent: 32 bytes, both little-endian.
// rsaEncryption with NULL parameters and the RSAPublicKey in a BIT STRING;
// both INTEGERs in minimal form.
der_builder build_spki_der(const std::uint8_t* modulus, const std::uint8_t* public_exponent,
                           std::uint32_t key_bits);
