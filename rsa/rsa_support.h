#pragma once
// Small helpers shared by the signature and encryption schemes: key-string
// conversion, the exponentiation the constant-time flag selects, hashing a
// reversed message, and MGF1 on plain big-endian byte strings.

#include <cstddef>
#include <cstdint>

#include "bignum/types.h"

// A little-endian byte string of `count` bytes as a number of `limbs` limbs.
void ReadLittleEndian_rsa(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t limbs,
                          intbase32* out);

// Zeroes `count` bytes of out, then writes the value little-endian into them.
void WriteLittleEndian_rsa(const intbase32& value, std::uint8_t* out, std::uint32_t count);

// Big-endian bytes of a number: exactly `count` bytes, most significant first.
// False when the value does not fit.
bool ToBigEndian_rsa(const intbase32& value, std::uint8_t* out, std::uint32_t count);

// The number whose big-endian bytes are given, in a record of `limbs` limbs.
void FromBigEndian_rsa(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t limbs,
                       intbase32* out);

// base^exponent mod modulus by the exponentiation that the low byte of the
// flag selects: the fixed-pattern one when set.
std::int32_t ExpModSelect_rsa(const intbase32& base, const intbase32& exponent,
                              const intbase32& modulus, std::uint32_t constant_time,
                              intbase32* out);

// base^exponent mod modulus as above, refused with -311 unless base < modulus.
std::int32_t CheckedExpMod_rsa(const intbase32& base, const intbase32& exponent,
                               const intbase32& modulus, std::uint32_t constant_time,
                               intbase32* out);

// The private half of a signature: the encoded block raised to d mod n, written
// little-endian into the key_bits/8 bytes of signature. -311 unless block < n.
std::int32_t SignEncodedBlock_rsa(const intbase32& block, const std::uint8_t* modulus,
                                  const std::uint8_t* private_exponent, std::uint32_t key_bits,
                                  std::uint32_t constant_time, std::uint8_t* signature);

// The public half of a verification: the little-endian signature raised to e
// mod n, giving the encoded block to check. -311 unless signature < n.
std::int32_t OpenSignature_rsa(const std::uint8_t* signature, const std::uint8_t* modulus,
                               const std::uint8_t* public_exponent, std::uint32_t key_bits,
                               std::uint32_t constant_time, intbase32* block);

// SHA-256 of the message whose bytes are given in reverse order.
// 0, -302 without memory, or the hash's code.
std::int32_t HashReversed_rsa(const std::uint8_t* reversed, std::uint32_t length,
                              std::uint8_t digest[32]);

// MGF1 with SHA-256 (RFC 8017 B.2.1) on big-endian strings; seed_length at
// most 10000 bytes. 0 or the hash's code.
std::int32_t Mgf1_rsa(const std::uint8_t* seed, std::uint32_t seed_length, std::uint8_t* mask,
                      std::uint32_t mask_length);
