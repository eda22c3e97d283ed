/*
 * Builds the DER SubjectPublicKeyInfo of an RSA key: a fixed AlgorithmIdentifier, then a BIT
 * STRING holding the SEQUENCE of modulus and public exponent.
 */
#include "x509/public_key_info.h"

namespace {

// AlgorithmIdentifier rsaEncryption (1.2.840.113549.1.1.1) with NULL.
constexpr std::uint8_t kRsaEncryption[] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                           0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};

} // namespace

der_builder build_spki_der(const std::uint8_t* modulus, const std::uint8_t* public_exponent,
                           std::uint32_t key_bits) {
    // The modulus takes key_bits / 8 bytes (256 for 2048 bits) and the exponent 32, the buffer
    // sizes key_material allocates.
    const der_builder rsa_public_key = der_seq(der_unsigned_integer_le(modulus, key_bits / 8),
                                               der_unsigned_integer_le(public_exponent, 32));
    return der_seq(kRsaEncryption, der_bit_string(rsa_public_key));
}
