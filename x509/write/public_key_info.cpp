#include "x509/write/public_key_info.h"

#include "x509/der/oids.h"

der_builder build_spki_der(const std::uint8_t* modulus, const std::uint8_t* public_exponent,
                           std::uint32_t key_bits) {
    const der_builder rsa_public_key = der_seq(der_unsigned_integer_le(modulus, key_bits / 8),
                                               der_unsigned_integer_le(public_exponent, 32));
    return der_seq(der_seq(der_oid(oid::kRsaEncryption), der_null()),
                   der_bit_string(rsa_public_key));
}
