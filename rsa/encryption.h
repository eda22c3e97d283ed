#pragma once
// RSAES-PKCS1-v1_5 and RSAES-OAEP (SHA-256, MGF1-SHA-256) of RFC 8017 7.1,
// 7.2. Messages are handed over reversed and come back in the same order;
// keys and ciphertexts are little-endian strings of key_bits / 8 bytes.

#include <cstdint>

#include "bignum/types.h"
#include "rsa/crt_key.h"

std::int32_t RSA_v1_5encryption(const std::uint8_t* message, std::uint32_t length,
                                std::uint8_t* ciphertext, const std::uint8_t* modulus,
                                const std::uint8_t* public_exponent, std::uint32_t key_bits,
                                std::uint32_t constant_time);
// -311 when length > k - 11.
std::int32_t v1_5padding_rsa(const std::uint8_t* message, std::uint32_t length, intbase32* encoded,
                             std::uint32_t key_bits);
// Writes k + 1 bytes: zeros, then the message in the last mLen of the first
// k bytes, then a zero byte. 0 or -314.
std::int32_t RSA_v1_5decryption(const std::uint8_t* ciphertext, std::uint8_t* message,
                                const std::uint8_t* modulus, const std::uint8_t* private_exponent,
                                std::uint32_t key_bits, std::uint32_t constant_time);
// The same on the key's two primes, constant time in the secret values,
// the raw result checked against the public key before it is unpadded.
std::int32_t RSA_v1_5decryptionCRT(const std::uint8_t* ciphertext, std::uint8_t* message,
                                   const rsa_crt_key& key);
std::int32_t v1_5depadding_rsa(const intbase32& representative, std::uint8_t* message,
                               std::uint32_t key_bits);

// label: zero-terminated, may be empty.
std::int32_t RSA_OAEPencryption(const std::uint8_t* message, std::uint32_t length,
                                const char* label, std::uint8_t* ciphertext,
                                const std::uint8_t* modulus, const std::uint8_t* public_exponent,
                                std::uint32_t key_bits, std::uint32_t constant_time);
// -311 when length > k - 66.
std::int32_t OAEPpadding_rsa(const std::uint8_t* message, std::uint32_t length, intbase32* encoded,
                             const char* label, std::uint32_t key_bits);
// Writes the message followed by a zero byte (at most k bytes). 0, -311 for a
// ciphertext not below the modulus, or -314.
std::int32_t RSA_OAEPdecryption(const std::uint8_t* ciphertext, const char* label,
                                std::uint8_t* message, const std::uint8_t* modulus,
                                const std::uint8_t* private_exponent, std::uint32_t key_bits,
                                std::uint32_t constant_time);
std::int32_t RSA_OAEPdecryptionCRT(const std::uint8_t* ciphertext, const char* label,
                                   std::uint8_t* message, const rsa_crt_key& key);
std::int32_t OAEPdepadding_rsa(const intbase32& representative, std::uint8_t* message,
                               const char* label, std::uint32_t key_bits);

// Raw primitives without a range check.
std::int32_t EncryptionCT_rsa(const intbase32& modulus, const intbase32& exponent,
                              const intbase32& representative, intbase32* result);
std::int32_t Encryption_rsa(const intbase32& modulus, const intbase32& exponent,
                            const intbase32& representative, intbase32* result);
std::int32_t DecryptionCT_rsa(const intbase32& modulus, const intbase32& exponent,
                              const intbase32& representative, intbase32* result);
std::int32_t Decryption_rsa(const intbase32& modulus, const intbase32& exponent,
                            const intbase32& representative, intbase32* result);
