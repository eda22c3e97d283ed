/*
 * Implements RSASSA-PSS with SHA-256 on the same little-endian conventions as the v1.5 signatures.
 * PSSpadding_rsa hashes the message, draws a salt, forms H with hash_m_prime and masks the data
 * block in place with MGF1 keyed by H; the signers then exponentiate the result through the shared
 * support routines. For verification, OpenSignature_rsa recovers the representative and
 * PSSdepadding_rsa reverses the layout, unmasks, and recomputes H from the recovered salt. Every
 * check there feeds one flag rather than returning at the first failure. MGF_rsa adapts MGF1 to
 * byte-reversed intbase8 strings.
 */
#include "rsa/pss.h"

#include <cstring>

#include "bignum/basic.h"
#include "hash/sha2.h"
#include "rsa/key_sizes.h"
#include "rsa/primality.h"
#include "rsa/result_codes.h"
#include "rsa/rsa_support.h"

namespace {

constexpr std::uint32_t kHashLength = 32;
constexpr std::uint32_t kSaltLength = 32;
// 66 bytes: hash, salt, the 0x01 separator and the 0xBC trailer.
constexpr std::uint32_t kMinEncodedLength = kHashLength + kSaltLength + 2;
constexpr std::uint32_t kMaxEncodedLength = 512;

// H = SHA-256(00 x8 || mHash || salt)
std::int32_t hash_m_prime(const std::uint8_t* m_hash, const std::uint8_t* salt, std::uint8_t* h) {
    // 72 bytes; zero initialisation supplies the eight leading zero bytes.
    std::uint8_t m_prime[8 + kHashLength + kSaltLength] = {};
    std::memcpy(m_prime + 8, m_hash, kHashLength);
    std::memcpy(m_prime + 8 + kHashLength, salt, kSaltLength);
    return SHA2_BufferHash(m_prime, sizeof m_prime, 256, h);
}

} // namespace

std::int32_t MGF_rsa(const intbase8& seed, std::int32_t mask_length, intbase8* mask) {
    // Both lengths are clamped to capacity; a zero or negative mask_length yields an empty mask of
    // length 0.
    const std::uint32_t seed_length =
        seed.length < intbase8::capacity ? seed.length : intbase8::capacity;
    const std::uint32_t out_length =
        mask_length <= 0 ? 0
                         : (static_cast<std::uint32_t>(mask_length) < intbase8::capacity
                                ? static_cast<std::uint32_t>(mask_length)
                                : intbase8::capacity);
    std::uint8_t seed_be[intbase8::capacity];
    // Digits are stored least significant first, so they are reversed into a big-endian seed, and
    // the result is reversed back: mask_be[0] lands in digit[out_length - 1].
    for (std::uint32_t i = 0; i < seed_length; ++i)
        seed_be[i] = static_cast<std::uint8_t>(seed.digit[seed_length - 1 - i]);
    std::uint8_t mask_be[intbase8::capacity];
    const std::int32_t rc = Mgf1_rsa(seed_be, seed_length, mask_be, out_length);
    if (rc != 0)
        return rc;
    // The whole digit array is zeroed so digits beyond out_length read as zero.
    std::memset(mask->digit, 0, sizeof mask->digit);
    for (std::uint32_t i = 0; i < out_length; ++i)
        mask->digit[i] = mask_be[out_length - 1 - i];
    mask->length = out_length;
    return 0;
}

std::int32_t PSSpadding_rsa(const std::uint8_t* message, std::uint32_t length,
                            std::uint32_t em_bits, intbase32* encoded) {
    // Example for a 2048-bit key: em_bits = 2047, so em_len = 256.
    const std::uint32_t em_len = (em_bits + 7) / 8;
    std::uint8_t m_hash[kHashLength];
    std::int32_t rc = HashReversed_rsa(message, length, m_hash);
    if (rc != 0)
        return rc;
    if (em_len < kMinEncodedLength)
        return kRsaEncodingTooShort;
    if (em_len > kMaxEncodedLength)
        return kRsaBadKeySize;

    intbase32 salt_number;
    Init_intbase32(&salt_number, 8);
    // The salt is 256 random bits with the top bit forced on, so its first byte is always at least
    // 0x80; it is written out as 32 big-endian bytes.
    rc = GenerateIntegerFixedLength_rsa(&salt_number, 8 * kSaltLength);
    if (rc != 0)
        return rc;
    std::uint8_t salt[kSaltLength];
    ToBigEndian_rsa(salt_number, salt, kSaltLength);

    std::uint8_t em[kMaxEncodedLength];
    // H is written at em + db_len before DB is built; DB fills em[0..db_len), so the two never
    // overlap.
    std::uint8_t* h = em + em_len - 1 - kHashLength;
    rc = hash_m_prime(m_hash, salt, h);
    if (rc != 0)
        return rc;

    // For em_len = 256: db_len = 223, zeros at 0..189, 0x01 at 190, salt at 191..222, H at
    // 223..254 and 0xBC at 255.
    const std::uint32_t db_len = em_len - kHashLength - 1;
    std::uint8_t* db = em; // DB is masked in place: EM = maskedDB || H || BC
    std::memset(db, 0, db_len - kSaltLength - 1);
    db[db_len - kSaltLength - 1] = 0x01;
    std::memcpy(db + db_len - kSaltLength, salt, kSaltLength);

    std::uint8_t mask[kMaxEncodedLength];
    rc = Mgf1_rsa(h, kHashLength, mask, db_len);
    if (rc != 0)
        return rc;
    for (std::uint32_t i = 0; i < db_len; ++i)
        db[i] ^= mask[i];
    // Clears the 8 * em_len - em_bits top bits, one bit (mask 0x7F) for em_bits = 2047, so EM
    // stays below 2^em_bits.
    db[0] &= static_cast<std::uint8_t>(0xFF >> (8 * em_len - em_bits));
    em[em_len - 1] = 0xBC;

    // The byte count is rounded up to whole limbs.
    FromBigEndian_rsa(em, em_len,
                      encoded->length > (em_len + 3) / 4 ? encoded->length : (em_len + 3) / 4,
                      encoded);
    return 0;
}

std::int32_t PSSdepadding_rsa(const std::uint8_t* message, std::uint32_t length,
                              const intbase32& representative, std::uint32_t em_bits) {
    const std::uint32_t em_len = (em_bits + 7) / 8;
    std::uint8_t m_hash[kHashLength];
    std::int32_t rc = HashReversed_rsa(message, length, m_hash);
    if (rc != 0)
        return rc;
    // Out-of-range sizes count as an invalid signature rather than as an argument error.
    if (em_len < kMinEncodedLength || em_len > kMaxEncodedLength)
        return kRsaVerifyFailed;

    std::uint8_t em[kMaxEncodedLength];
    // A failed conversion only clears good; the remaining steps still run on em.
    bool good = ToBigEndian_rsa(representative, em, em_len);
    good = good && em[em_len - 1] == 0xBC;

    const std::uint32_t db_len = em_len - kHashLength - 1;
    const std::uint8_t* h = em + db_len;
    // The bits the encoder cleared must be zero in the received first byte.
    const std::uint32_t top_bits = 8 * em_len - em_bits;
    const auto top_mask = static_cast<std::uint8_t>(0xFF >> top_bits);
    good = good && (em[0] & ~top_mask) == 0;

    std::uint8_t db[kMaxEncodedLength];
    rc = Mgf1_rsa(h, kHashLength, db, db_len);
    if (rc != 0)
        return rc;
    for (std::uint32_t i = 0; i < db_len; ++i)
        db[i] ^= em[i];
    // The same top bits are cleared after unmasking, matching the encoder.
    db[0] &= top_mask;

    // zeros = em_len - 66 = db_len - 33, the index where the 0x01 separator must sit.
    const std::uint32_t zeros = em_len - kMinEncodedLength;
    std::uint8_t padding = 0;
    for (std::uint32_t i = 0; i < zeros; ++i)
        padding |= db[i];
    good = good && padding == 0 && db[zeros] == 0x01;

    std::uint8_t h_prime[kHashLength];
    // The salt is the last 32 bytes of the unmasked DB.
    rc = hash_m_prime(m_hash, db + db_len - kSaltLength, h_prime);
    if (rc != 0)
        return rc;
    // Byte differences are ORed with no early exit.
    std::uint8_t diff = 0;
    for (std::uint32_t i = 0; i < kHashLength; ++i)
        diff |= static_cast<std::uint8_t>(h[i] ^ h_prime[i]);
    good = good && diff == 0;
    return good ? 0 : kRsaVerifyFailed;
}

std::int32_t RSA_PSSSignature(const std::uint8_t* message, std::uint32_t length,
                              std::uint8_t* signature, const std::uint8_t* modulus,
                              const std::uint8_t* private_exponent, std::uint32_t key_bits,
                              std::uint32_t constant_time) {
    if (message == nullptr || signature == nullptr || modulus == nullptr ||
        private_exponent == nullptr)
        return kRsaNullPointer;
    if (!IsSupportedKeySize_rsa(key_bits))
        return kRsaBadKeySize;
    intbase32 m;
    Init_intbase32(&m, key_bits / 32);
    // em_bits = key_bits - 1 keeps EM below 2^(key_bits - 1), and for 2048 bits em_len is 256
    // bytes, filling m's 64 limbs.
    const std::int32_t rc = PSSpadding_rsa(message, length, key_bits - 1, &m);
    if (rc != 0)
        return rc;
    return SignEncodedBlock_rsa(m, modulus, private_exponent, key_bits, constant_time, signature);
}

std::int32_t RSA_PSSSignatureCRT(const std::uint8_t* message, std::uint32_t length,
                                 std::uint8_t* signature, const rsa_crt_key& key) {
    if (message == nullptr || signature == nullptr)
        return kRsaNullPointer;
    if (const std::int32_t rc = CheckCrtKey_rsa(key); rc != 0)
        return rc;
    intbase32 m;
    Init_intbase32(&m, key.key_bits / 32);
    const std::int32_t rc = PSSpadding_rsa(message, length, key.key_bits - 1, &m);
    if (rc != 0)
        return rc;
    return SignEncodedBlockCRT_rsa(m, key, signature);
}

std::int32_t RSA_PSSVerification(const std::uint8_t* message, std::uint32_t length,
                                 const std::uint8_t* signature, const std::uint8_t* modulus,
                                 const std::uint8_t* public_exponent, std::uint32_t key_bits,
                                 std::uint32_t constant_time) {
    if (message == nullptr || signature == nullptr || modulus == nullptr)
        return kRsaNullPointer;
    if (!IsSupportedKeySize_rsa(key_bits))
        return kRsaBadKeySize;
    intbase32 m;
    const std::int32_t rc =
        OpenSignature_rsa(signature, modulus, public_exponent, key_bits, constant_time, &m);
    if (rc != 0)
        return rc;
    // The same em_bits as signing, so both sides derive identical lengths and masks.
    return PSSdepadding_rsa(message, length, m, key_bits - 1);
}
