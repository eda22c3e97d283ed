#pragma once
// AES in CBC mode with PKCS#7 padding (RFC 8018 6.1.1 step 4, RFC 5652 6.3),
// the encryption of passphrase-protected PKCS#8 keys and PKCS#12 contents.
// Keys of 16, 24 or 32 bytes; the IV is 16 bytes.

#include "cipher/aes_engine.h"
#include "cipher/result_codes.h"

#include <cstdint>

// Pads length bytes (any number, 0 too) with 1 to 16 bytes of the pad
// length and encrypts them into out, which needs room for the padded length
// (length / 16 + 1) * 16; *out_length receives it. out may be the plaintext
// buffer itself when that has the room, and must not overlap it otherwise.
// Result 0, -1601 for a null pointer (plaintext may be null when length is
// 0), -1602 for a key that is not 16, 24 or 32 bytes, -1612 when the padded
// length would not fit in 32 bits, -1604 when out is too small. Nothing is
// written on failure.
std::int32_t AES_CBCEncrypt(const std::uint8_t* key, std::uint32_t key_length,
                            const std::uint8_t* iv, const std::uint8_t* plaintext,
                            std::uint32_t length, std::uint8_t* out, std::uint32_t out_capacity,
                            std::uint32_t* out_length);

// Decrypts length bytes and removes the padding; *out_length receives the
// plaintext length. out needs room for length - 1 bytes (the longest
// plaintext such a ciphertext can hold) and may be the ciphertext buffer
// itself. Result 0; -1601, -1602 as above; -1603 when length is 0 or not a
// multiple of 16; -1604 when out is too small; -1605 when the padding is not
// well formed (a wrong key, or damaged data): the check looks at all sixteen
// bytes of the last block the same way whatever their values, and nothing is
// written to out then.
std::int32_t AES_CBCDecrypt(const std::uint8_t* key, std::uint32_t key_length,
                            const std::uint8_t* iv, const std::uint8_t* ciphertext,
                            std::uint32_t length, std::uint8_t* out, std::uint32_t out_capacity,
                            std::uint32_t* out_length);

namespace certivane::cipher_detail {

// The routines above on a given engine, for tests that run every path.
std::int32_t cbc_encrypt_padded(const AesEngine& engine, const std::uint8_t* key,
                                std::uint32_t key_length, const std::uint8_t* iv,
                                const std::uint8_t* plaintext, std::uint32_t length,
                                std::uint8_t* out, std::uint32_t out_capacity,
                                std::uint32_t* out_length);
std::int32_t cbc_decrypt_padded(const AesEngine& engine, const std::uint8_t* key,
                                std::uint32_t key_length, const std::uint8_t* iv,
                                const std::uint8_t* ciphertext, std::uint32_t length,
                                std::uint8_t* out, std::uint32_t out_capacity,
                                std::uint32_t* out_length);

} // namespace certivane::cipher_detail
