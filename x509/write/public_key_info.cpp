/*
 * Builds the DER SubjectPublicKeyInfo, and the bare subjectPublicKey bytes, either from
 * little-endian RSA buffers or from a keys::PrivateKey of either type. For RSA, every path goes
 * through rsa_public_key, so a key and its raw buffers encode to the same bytes.
 */
#include "x509/write/public_key_info.h"

#include "der/oids.h"
#include "keys/key_encoding.h"

namespace {

der_builder rsa_public_key(const std::uint8_t* modulus, const std::uint8_t* public_exponent,
                           std::uint32_t key_bits) {
    // The modulus is read as key_bits/8 bytes, for example 256 bytes for a 2048-bit key. The
    // exponent is always read as 32 bytes, whatever the key size.
    return der_seq(der_unsigned_integer_le(modulus, key_bits / 8),
                   der_unsigned_integer_le(public_exponent, 32));
}

} // namespace

der_builder build_spki_der(const std::uint8_t* modulus, const std::uint8_t* public_exponent,
                           std::uint32_t key_bits) {
    return der_seq(der_seq(der_oid(oid::kRsaEncryption), der_null()),
                   der_bit_string(rsa_public_key(modulus, public_exponent, key_bits)));
}

der_builder subject_public_key_der(const keys::PrivateKey& key) {
    // Any type other than ec is treated as RSA here and in build_spki_der below.
    if (key.type == keys::KeyType::ec)
        return der_builder(key.ec.point);
    return rsa_public_key(key.rsa.n.data(), key.rsa.e.data(), key.rsa.bits);
}

der_builder build_spki_der(const keys::PrivateKey& key) {
    // For EC keys the curve OID comes from keys::ec_curve_oid, and the point is placed in the BIT
    // STRING as it is stored.
    if (key.type == keys::KeyType::ec)
        return der_seq(
            der_seq(der_oid(oid::kEcPublicKey), der_oid(keys::ec_curve_oid(key.ec.curve))),
            der_bit_string(key.ec.point));
    return build_spki_der(key.rsa.n.data(), key.rsa.e.data(), key.rsa.bits);
}
