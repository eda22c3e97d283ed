#pragma once
// RSA key pairs from two provable primes. Every component is written
// little-endian into the caller's buffer after zeroing its field:
// n and d key_bits/8 bytes, e 32 bytes, p, q, dP, dQ, qInv key_bits/16 bytes.

#include <cstdint>

#include "bignum/types.h"

// e = 65537; d = e^-1 mod (p-1)(q-1); p, q, dP, dQ, qInv as in RSAPrivateKey.
std::int32_t RSA_GenerateKeysX509(std::uint32_t key_bits, std::uint8_t* modulus,
                                  std::uint8_t* public_exponent, std::uint8_t* private_exponent,
                                  std::uint8_t* prime1, std::uint8_t* prime2,
                                  std::uint8_t* exponent1, std::uint8_t* exponent2,
                                  std::uint8_t* coefficient);
std::int32_t ComputeKeysProvablePrimesX509_rsa(std::uint32_t key_bits, std::uint8_t* modulus,
                                               std::uint8_t* public_exponent,
                                               std::uint8_t* private_exponent, std::uint8_t* prime1,
                                               std::uint8_t* prime2, std::uint8_t* exponent1,
                                               std::uint8_t* exponent2, std::uint8_t* coefficient);

// Like the above with a random public exponent; writes only n, e and d.
std::int32_t RSA_GenerateKeys(std::uint32_t key_bits, std::uint8_t* modulus,
                              std::uint8_t* public_exponent, std::uint8_t* private_exponent);
std::int32_t ComputeKeysProvablePrimes_rsa(std::uint32_t key_bits, std::uint8_t* modulus,
                                           std::uint8_t* public_exponent,
                                           std::uint8_t* private_exponent);

// A random odd public exponent of at least 65537 and at most 256 bits.
std::int32_t Generatione_rsa(intbase32* e);

// Byte i goes to digit i; the value's length grows to count if shorter.
std::int32_t Convertchartointbase8_rsa(const std::uint8_t* bytes, intbase8* value,
                                       std::uint32_t count);
// Digit i goes to byte i, followed by one zero byte.
std::int32_t Convertintbase8tochar_rsa(const intbase8& value, std::uint8_t* bytes);
