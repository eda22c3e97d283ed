#pragma once
// PBES2 (RFC 8018 6.2): a key derived from the passphrase with
// PBKDF2-HMAC-SHA-256 (or HMAC-SHA-1, as older files have it) encrypts the
// content with AES-CBC. The scheme of encrypted PKCS#8 keys and of the
// encrypted parts of PKCS#12 bundles. Other schemes are recognised only to
// be refused by name (RC2, RC4, DES, 3DES, scrypt).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "der/der_builder.h"
#include "der/der_reader.h"
#include "keys/passphrase.h"
#include "keys/private_key.h"

namespace keys {

enum class Pbkdf2Prf : std::uint8_t { hmac_sha1, hmac_sha256 };

struct Pbes2Params {
    Pbkdf2Prf prf = Pbkdf2Prf::hmac_sha256;
    std::uint32_t iterations = 0;
    std::vector<std::uint8_t> salt;
    std::uint32_t key_bytes = 32; // AES-128, -192 or -256
    std::array<std::uint8_t, 16> iv{};
};

// What a new key file gets, and the length of its salt.
inline constexpr std::uint32_t kKeyFileIterations = 600'000;
inline constexpr std::size_t kPbes2SaltBytes = 16;

// The highest iteration count a file may name (PBKDF2 or the PKCS#12 MAC):
// kKdfMaxIterations, unless lowered for the life of the process, as the fuzz
// targets do so that each input takes moments. It is never raised.
std::uint32_t max_file_iterations();
void lower_max_file_iterations(std::uint32_t limit);

// PBKDF2-HMAC-SHA-256 and AES-256-CBC with a fresh random salt and IV.
// 0, or -12 when the random source fails.
std::int32_t fresh_pbes2(std::uint32_t iterations, Pbes2Params* out);

// The AlgorithmIdentifier of the parameters.
der_builder pbes2_algorithm(const Pbes2Params& params);

// Reads an AlgorithmIdentifier (its whole element from `in`). 0;
// kKeyEncryptionLegacy or kKeyEncryptionUnsupported for another scheme;
// kKeyIterationsOutOfRange; `malformed` for a structure that is not
// well-formed (each format names its own).
std::int32_t read_pbes2_algorithm(der::Reader* in, std::int32_t malformed, Pbes2Params* out);

// Encrypts the plaintext into *ciphertext (its padded length). 0, or the
// cipher room's code.
std::int32_t pbes2_encrypt(const Pbes2Params& params, const Passphrase& passphrase,
                           std::span<const std::uint8_t> plaintext,
                           std::vector<std::uint8_t>* ciphertext);

// Decrypts and removes the padding. 0; kKeyWrongPassphrase when the padding
// does not check out or the ciphertext is not a whole number of blocks;
// kKeyIterationsOutOfRange; otherwise the cipher room's code.
std::int32_t pbes2_decrypt(const Pbes2Params& params, const Passphrase& passphrase,
                           std::span<const std::uint8_t> ciphertext, SecretBytes* plaintext);

} // namespace keys
