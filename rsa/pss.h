#pragma once
// RSASSA-PSS with SHA-256, MGF1-SHA-256, a 32-byte salt and trailer 0xBC
// (RFC 8017 8.1, 9.1). Conventions as for the PKCS#1 v1.5 signatures.

#include <cstdint>

#include "bignum/types.h"
#include "rsa/crt_key.h"

std::int32_t RSA_PSSSignature(const std::uint8_t* message, std::uint32_t length,
                              std::uint8_t* signature, const std::uint8_t* modulus,
                              const std::uint8_t* private_exponent, std::uint32_t key_bits,
                              std::uint32_t constant_time);

// The same scheme computed on the key's two primes, constant time in the
// secret values and checked against the public key before it is written.
std::int32_t RSA_PSSSignatureCRT(const std::uint8_t* message, std::uint32_t length,
                                 std::uint8_t* signature, const rsa_crt_key& key);

// 0 when valid, -316 when not, -311 for a signature not below the modulus.
std::int32_t RSA_PSSVerification(const std::uint8_t* message, std::uint32_t length,
                                 const std::uint8_t* signature, const std::uint8_t* modulus,
                                 const std::uint8_t* public_exponent, std::uint32_t key_bits,
                                 std::uint32_t constant_time);

// EM for the message with a fresh salt, into `encoded` (key_bits / 32 limbs).
// -315 when emBits leaves fewer than 66 bytes.
std::int32_t PSSpadding_rsa(const std::uint8_t* message, std::uint32_t length,
                            std::uint32_t em_bits, intbase32* encoded);

// 0 when the representative s^e mod n is a consistent encoding of the
// message, -316 when it is not.
std::int32_t PSSdepadding_rsa(const std::uint8_t* message, std::uint32_t length,
                              const intbase32& representative, std::uint32_t em_bits);

// MGF1 with SHA-256 on little-endian byte strings: the mask's digits are the
// standard's mask reversed. mask->length becomes mask_length.
std::int32_t MGF_rsa(const intbase8& seed, std::int32_t mask_length, intbase8* mask);
