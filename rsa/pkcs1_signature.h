#pragma once
// RSASSA-PKCS1-v1_5 with SHA-256 (RFC 8017 8.2, 9.2). Messages come with
// their bytes reversed; keys and signatures are little-endian strings of
// key_bits / 8 bytes, the public exponent 32 bytes. constant_time (low byte)
// picks the fixed-pattern exponentiation.

#include <cstdint>

#include "bignum/types.h"
#include "rsa/crt_key.h"

std::int32_t RSA_v1_5Signature(const std::uint8_t* message, std::uint32_t length,
                               std::uint8_t* signature, const std::uint8_t* modulus,
                               const std::uint8_t* private_exponent, std::uint32_t key_bits,
                               std::uint32_t constant_time);

// The same signature, byte for byte, computed on the key's two primes:
// several times faster, constant time in the secret values, and checked
// against the public key before it is written (kBignumCrtCheckFailed, and
// nothing written, when that check fails).
std::int32_t RSA_v1_5SignatureCRT(const std::uint8_t* message, std::uint32_t length,
                                  std::uint8_t* signature, const rsa_crt_key& key);

// 0 when valid, -316 when not, -311 for a signature not below the modulus.
std::int32_t RSA_v1_5Verification(const std::uint8_t* message, std::uint32_t length,
                                  const std::uint8_t* signature, const std::uint8_t* modulus,
                                  const std::uint8_t* public_exponent, std::uint32_t key_bits,
                                  std::uint32_t constant_time);

// EM = 00 01 FF.. 00 DigestInfo(SHA-256) H, as a number in `encoded`
// (initialised by the caller with k / 4 limbs).
std::int32_t v1_5Signaturepadding_rsa(const std::uint8_t* message, std::uint32_t length,
                                      std::uint32_t k, intbase32* encoded);

// Raw primitives: -311 when the representative is not below the modulus,
// else representative^exponent mod modulus.
std::int32_t SignatureCT_rsa(const intbase32& modulus, const intbase32& exponent,
                             const intbase32& representative, intbase32* result);
std::int32_t Signature_rsa(const intbase32& modulus, const intbase32& exponent,
                           const intbase32& representative, intbase32* result);
std::int32_t VerificationSignCT_rsa(const intbase32& modulus, const intbase32& exponent,
                                    const intbase32& representative, intbase32* result);
std::int32_t VerificationSign_rsa(const intbase32& modulus, const intbase32& exponent,
                                  const intbase32& representative, intbase32* result);
