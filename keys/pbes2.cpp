/*
 * Reads, writes and applies PBES2 for encrypted PKCS#8 keys. read_pbes2_algorithm parses the
 * AlgorithmIdentifier, with read_pbkdf2_params for the KDF part, into a Pbes2Params. fresh_pbes2
 * makes new parameters from random salt and IV, and pbes2_algorithm encodes them. pbes2_encrypt
 * and pbes2_decrypt derive an AES key with PBKDF2 and run AES-CBC. One process-wide iteration
 * ceiling bounds counts read from files and can only be lowered; the parsers return the caller's
 * `malformed` code for broken structure and their own codes for legacy or unsupported schemes.
 */
#include "keys/pbes2.h"

#include <atomic>
#include <cstring>

#include "base/random_source.h"
#include "base/wipe.h"
#include "bignum/result_codes.h"
#include "cipher/aes_cbc.h"
#include "cipher/kdf_limits.h"
#include "cipher/pbkdf2.h"
#include "keys/format_oids.h"
#include "keys/result_codes.h"

namespace keys {

namespace {

// Ciphers that PBES2 may name but this program does not carry:
// des-ede3-cbc and rc2-cbc (1.2.840.113549.3.7, .3.2), desCBC (1.3.14.3.2.7).
constexpr oid::Bytes<8> kDesEde3Cbc = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x07};
constexpr oid::Bytes<8> kRc2Cbc = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x02};
constexpr oid::Bytes<5> kDesCbc = {0x2B, 0x0E, 0x03, 0x02, 0x07};

// Starts at kKdfMaxIterations and is only ever lowered, by lower_max_file_iterations.
std::atomic<std::uint32_t> g_max_iterations{kKdfMaxIterations};

// Returns 0 for any cipher other than the three AES-CBC identifiers; read_pbes2_algorithm takes
// that 0 to mean the cipher is not AES.
std::uint32_t aes_key_bytes(std::span<const std::uint8_t> cipher) {
    if (oid::equals(cipher, oid::kAes128Cbc))
        return 16;
    if (oid::equals(cipher, oid::kAes192Cbc))
        return 24;
    if (oid::equals(cipher, oid::kAes256Cbc))
        return 32;
    return 0;
}

// Any size other than 16 or 24 gives AES-256, so key_bytes must already be one of 16, 24 or 32.
std::span<const std::uint8_t> aes_oid(std::uint32_t key_bytes) {
    if (key_bytes == 16)
        return oid::kAes128Cbc;
    if (key_bytes == 24)
        return oid::kAes192Cbc;
    return oid::kAes256Cbc;
}

// Splits the value into little-endian bytes for der_unsigned_integer_le; 100000 (0x186A0) becomes
// A0 86 01 00.
der_builder small_integer(std::uint32_t value) {
    const std::uint8_t little[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return der_unsigned_integer_le(little, sizeof little);
}

// PBKDF2-params (RFC 8018 A.2): salt, iterationCount, keyLength OPTIONAL,
// prf DEFAULT hmacWithSHA1.
std::int32_t read_pbkdf2_params(der::Reader* in, std::int32_t malformed, Pbes2Params* out) {
    der::Tlv params, salt, count, prf, prf_oid, null_tlv;
    if (in->read(der::kSequence, &params) != der::Fault::none)
        return malformed;
    der::Reader fields = in->inside(params);
    // The salt may also be an AlgorithmIdentifier ("otherSource"), which
    // nothing writes.
    if (fields.next_is(der::kSequence))
        return kKeyEncryptionUnsupported;
    if (fields.read(der::kOctetString, &salt) != der::Fault::none ||
        fields.read(der::kInteger, &count) != der::Fault::none)
        return malformed;
    const std::span<const std::uint8_t> salt_bytes = fields.content(salt);
    // An empty salt is refused, and so is one longer than kKdfMaxInput.
    if (salt_bytes.empty() || salt_bytes.size() > kKdfMaxInput)
        return malformed;
    std::uint32_t iterations = 0;
    // After the minimal-form check, a leading byte of 0x80 or more can only mean a negative
    // number. A positive count too wide for 32 bits, such as 01 00 00 00 00, is reported as out of
    // range instead.
    if (!der::minimal_integer(fields.content(count)))
        return malformed;
    if (!der::small_unsigned(fields.content(count), &iterations)) {
        // Negative is malformed; too large for 32 bits is merely absurd.
        return fields.content(count)[0] >= 0x80 ? malformed : kKeyIterationsOutOfRange;
    }
    // The ceiling is read at each call, so a lowered ceiling applies to every later file.
    if (iterations == 0 || iterations > max_file_iterations())
        return kKeyIterationsOutOfRange;
    std::uint32_t key_length = 0;
    // keyLength is optional; 0 stands for absent and is compared with the cipher's size at the end
    // of read_pbes2_algorithm.
    if (fields.next_is(der::kInteger)) {
        der::Tlv length;
        if (fields.read(der::kInteger, &length) != der::Fault::none ||
            !der::small_unsigned(fields.content(length), &key_length) || key_length == 0)
            return malformed;
    }
    Pbkdf2Prf chosen = Pbkdf2Prf::hmac_sha1;
    // Anything left must be the prf AlgorithmIdentifier, with NULL parameters or none; only
    // HMAC-SHA-256 and HMAC-SHA-1 are taken.
    if (!fields.empty()) {
        if (fields.read(der::kSequence, &prf) != der::Fault::none)
            return malformed;
        der::Reader alg = fields.inside(prf);
        if (alg.read(der::kOid, &prf_oid) != der::Fault::none)
            return malformed;
        if (!alg.empty() &&
            (alg.read(der::kNull, &null_tlv) != der::Fault::none || null_tlv.length != 0))
            return malformed;
        if (alg.finish() != der::Fault::none)
            return malformed;
        if (oid::equals(alg.content(prf_oid), oid::kHmacWithSha256))
            chosen = Pbkdf2Prf::hmac_sha256;
        else if (!oid::equals(alg.content(prf_oid), oid::kHmacWithSha1))
            return kKeyEncryptionUnsupported;
    }
    if (fields.finish() != der::Fault::none)
        return malformed;
    // *out is written only once every field has passed.
    out->prf = chosen;
    out->iterations = iterations;
    out->salt.assign(salt_bytes.begin(), salt_bytes.end());
    // A stated key length must be the cipher's; checked once it is known.
    out->key_bytes = key_length;
    return 0;
}

} // namespace

std::uint32_t max_file_iterations() {
    return g_max_iterations.load(std::memory_order_relaxed);
}

// compare_exchange_weak reloads current when it fails, so the loop ends once the store succeeds or
// current is already at or below limit. With the ceiling at 1000000, lowering to 600000 stores it,
// and a later call with 800000 changes nothing.
void lower_max_file_iterations(std::uint32_t limit) {
    std::uint32_t current = g_max_iterations.load(std::memory_order_relaxed);
    while (limit < current && !g_max_iterations.compare_exchange_weak(current, limit)) {
    }
}

std::int32_t fresh_pbes2(std::uint32_t iterations, Pbes2Params* out) {
    // The parameters are built in a local and moved out only on success, so *out is left as it was
    // when the random source fails. key_bytes 32 makes pbes2_algorithm name AES-256-CBC.
    Pbes2Params params;
    params.prf = Pbkdf2Prf::hmac_sha256;
    params.iterations = iterations;
    params.key_bytes = 32;
    params.salt.assign(kPbes2SaltBytes, 0);
    if (!base::system_random(params.salt.data(), params.salt.size()) ||
        !base::system_random(params.iv.data(), params.iv.size()))
        return kBignumRandomSourceFailed;
    *out = std::move(params);
    return 0;
}

der_builder pbes2_algorithm(const Pbes2Params& params) {
    der_builder kdf_params;
    kdf_params.append(der_element(der::kOctetString, params.salt))
        .append(small_integer(params.iterations));
    // hmacWithSHA1 is the default and so left out (DER).
    if (params.prf == Pbkdf2Prf::hmac_sha256)
        kdf_params.append(der_seq(der_oid(oid::kHmacWithSha256), der_null()));
    // Wraps salt, count and the prf, when present, into the PBKDF2-params SEQUENCE.
    kdf_params.wrap(der::kSequence);
    return der_seq(der_oid(oid::kPbes2),
                   der_seq(der_seq(der_oid(oid::kPbkdf2), kdf_params),
                           der_seq(der_oid(aes_oid(params.key_bytes)),
                                   der_element(der::kOctetString, params.iv))));
}

std::int32_t read_pbes2_algorithm(der::Reader* in, std::int32_t malformed, Pbes2Params* out) {
    der::Tlv algorithm, scheme_oid, params, kdf, kdf_oid, cipher, cipher_oid, iv;
    if (in->read(der::kSequence, &algorithm) != der::Fault::none)
        return malformed;
    der::Reader alg = in->inside(algorithm);
    if (alg.read(der::kOid, &scheme_oid) != der::Fault::none)
        return malformed;
    const std::span<const std::uint8_t> scheme = alg.content(scheme_oid);
    if (oid::under(scheme, oid::kPkcs12PbePrefix))
        return kKeyEncryptionLegacy;
    if (!oid::equals(scheme, oid::kPbes2)) {
        // PBES1 (1.2.840.113549.1.5.1 to .11) is DES or RC2 under MD2, MD5
        // or SHA-1.
        if (oid::under(scheme, oid::kPkcs5Prefix) && scheme.back() <= 11)
            return kKeyEncryptionLegacy;
        return kKeyEncryptionUnsupported;
    }
    // The PBES2 parameters must be the only element after the scheme OID.
    if (alg.read(der::kSequence, &params) != der::Fault::none || alg.finish() != der::Fault::none)
        return malformed;
    der::Reader pbes2 = alg.inside(params);
    if (pbes2.read(der::kSequence, &kdf) != der::Fault::none)
        return malformed;
    der::Reader kdf_alg = pbes2.inside(kdf);
    if (kdf_alg.read(der::kOid, &kdf_oid) != der::Fault::none)
        return malformed;
    if (!oid::equals(kdf_alg.content(kdf_oid), oid::kPbkdf2))
        return kKeyEncryptionUnsupported; // scrypt and others
    // Parsed into a local; *out is assigned only once everything has passed.
    Pbes2Params read;
    if (const std::int32_t rc = read_pbkdf2_params(&kdf_alg, malformed, &read); rc != 0)
        return rc;
    if (kdf_alg.finish() != der::Fault::none ||
        pbes2.read(der::kSequence, &cipher) != der::Fault::none)
        return malformed;
    der::Reader cipher_alg = pbes2.inside(cipher);
    if (cipher_alg.read(der::kOid, &cipher_oid) != der::Fault::none)
        return malformed;
    const std::span<const std::uint8_t> cipher_id = cipher_alg.content(cipher_oid);
    const std::uint32_t key_bytes = aes_key_bytes(cipher_id);
    if (key_bytes == 0) {
        if (oid::equals(cipher_id, kDesEde3Cbc) || oid::equals(cipher_id, kRc2Cbc) ||
            oid::equals(cipher_id, kDesCbc))
            return kKeyEncryptionLegacy;
        return kKeyEncryptionUnsupported;
    }
    // The IV must be exactly iv's size, with nothing after it in the cipher identifier or the
    // PBES2 parameters.
    if (cipher_alg.read(der::kOctetString, &iv) != der::Fault::none ||
        cipher_alg.content(iv).size() != read.iv.size() ||
        cipher_alg.finish() != der::Fault::none || pbes2.finish() != der::Fault::none)
        return malformed;
    // A stated keyLength that differs from the cipher's, such as 16 with aes256-CBC's 32, is
    // malformed.
    if (read.key_bytes != 0 && read.key_bytes != key_bytes)
        return malformed;
    read.key_bytes = key_bytes;
    std::memcpy(read.iv.data(), cipher_alg.content(iv).data(), read.iv.size());
    *out = std::move(read);
    return 0;
}

namespace {

// The AES key of the passphrase, in *key (params.key_bytes long).
std::int32_t derive_key(const Pbes2Params& params, const Passphrase& passphrase,
                        std::uint8_t* key) {
    // Bound by the fixed kKdfMaxIterations, not by the lowered ceiling, because parameters from
    // fresh_pbes2 reach this point without passing read_pbkdf2_params.
    if (params.iterations == 0 || params.iterations > kKdfMaxIterations)
        return kKeyIterationsOutOfRange;
    const std::span<const std::uint8_t> password = passphrase.bytes();
    // An empty passphrase is passed as a non-null pointer with length 0. The first argument
    // selects the hash by its output size in bits: 256 or 160.
    static const std::uint8_t kNothing = 0;
    return PBKDF2_HMAC(params.prf == Pbkdf2Prf::hmac_sha256 ? 256 : 160,
                       password.empty() ? &kNothing : password.data(),
                       static_cast<std::uint32_t>(password.size()), params.salt.data(),
                       static_cast<std::uint32_t>(params.salt.size()), params.iterations, key,
                       params.key_bytes);
}

} // namespace

std::int32_t pbes2_encrypt(const Pbes2Params& params, const Passphrase& passphrase,
                           std::span<const std::uint8_t> plaintext,
                           std::vector<std::uint8_t>* ciphertext) {
    // The 2^30 cap keeps the length within 32 bits and keeps the padded size below from
    // overflowing.
    if (plaintext.size() > (1u << 30))
        return kCipherInputTooLong;
    // 32 bytes is the largest key_bytes; WipeOnExit clears the key on every return path.
    std::uint8_t key[32];
    WipeOnExit<std::uint8_t[32]> wipe_key(key);
    if (const std::int32_t rc = derive_key(params, passphrase, key); rc != 0)
        return rc;
    const auto length = static_cast<std::uint32_t>(plaintext.size());
    // Leaves room for up to one full block of padding: 100 bytes gives 112, and 32 bytes gives 48.
    std::vector<std::uint8_t> out((length / 16 + 1) * 16);
    std::uint32_t written = 0;
    static const std::uint8_t kNothing = 0;
    const std::int32_t rc = AES_CBCEncrypt(
        key, params.key_bytes, params.iv.data(), plaintext.empty() ? &kNothing : plaintext.data(),
        length, out.data(), static_cast<std::uint32_t>(out.size()), &written);
    if (rc != 0)
        return rc;
    out.resize(written);
    *ciphertext = std::move(out);
    return 0;
}

std::int32_t pbes2_decrypt(const Pbes2Params& params, const Passphrase& passphrase,
                           std::span<const std::uint8_t> ciphertext, SecretBytes* plaintext) {
    // An empty ciphertext, or one that is not a whole number of 16-byte blocks, gets the same code
    // as a bad padding.
    if (ciphertext.empty() || ciphertext.size() % 16 != 0)
        return kKeyWrongPassphrase;
    if (ciphertext.size() > (1u << 30))
        return kCipherInputTooLong;
    std::uint8_t key[32];
    WipeOnExit<std::uint8_t[32]> wipe_key(key);
    if (const std::int32_t rc = derive_key(params, passphrase, key); rc != 0)
        return rc;
    SecretBytes out(ciphertext.size());
    std::uint32_t length = 0;
    const std::int32_t rc =
        AES_CBCDecrypt(key, params.key_bytes, params.iv.data(), ciphertext.data(),
                       static_cast<std::uint32_t>(ciphertext.size()), out.data(),
                       static_cast<std::uint32_t>(out.size()), &length);
    if (rc == kCipherBadPadding)
        return kKeyWrongPassphrase;
    if (rc != 0)
        return rc;
    // length is the size after padding is removed; it can be 0 when the plaintext was padding
    // alone, hence the guarded memcpy.
    SecretBytes exact(length);
    if (length != 0)
        std::memcpy(exact.data(), out.data(), length);
    *plaintext = std::move(exact);
    return 0;
}

} // namespace keys
