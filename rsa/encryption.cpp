/*
 * Implements PKCS #1 v1.5 and OAEP encryption and decryption over little-endian key strings.
 * Encryption goes through encrypt_with: it reads n, has a padding function build the encoded block
 * as a number, and raises that block to e. Each padding function is reached through an adapter so
 * both schemes share one signature. Decryption first computes the raw private-key result, from d
 * in raw_decrypt or on the two primes in raw_decrypt_crt, and the matching depadding function then
 * checks the block and writes the message. Padding builds a big-endian block in a stack buffer
 * with the message bytes reversed into it, and depadding reverses them back.
 */
#include "rsa/encryption.h"

#include <cstring>

#include "bignum/basic.h"
#include "hash/sha2.h"
#include "rsa/key_sizes.h"
#include "rsa/primality.h"
#include "rsa/result_codes.h"
#include "rsa/rsa_support.h"

namespace {

// SHA-256 output length, used for lHash and for the OAEP seed.
constexpr std::uint32_t kHashLength = 32;
// Largest k in bytes, that of a 4096-bit key; every stack block below has this size.
constexpr std::uint32_t kMaxK = 512;

// One non-zero padding byte, every value 1..255 equally likely.
std::int32_t nonzero_random_byte(std::uint8_t* out) {
    // Each pass draws a fresh x and y and takes the low 8 bits of x with bit 7 flipped by the
    // lowest bit of y. A zero is discarded and the loop draws again, so the output byte is never
    // 0.
    for (;;) {
        intbase32 x, y;
        Init_intbase32(&x, 1);
        std::int32_t rc = GenerateIntegerFixedLength_rsa(&x, 8);
        if (rc != 0)
            return rc;
        Init_intbase32(&y, 1);
        rc = GenerateIntegerFixedLength_rsa(&y, 2);
        if (rc != 0)
            return rc;
        const std::uint32_t bit = y.limb[0] & 1u;
        const auto value = static_cast<std::uint8_t>(x.limb[0] ^ (128u * bit));
        if (value != 0) {
            *out = value;
            return 0;
        }
    }
}

std::int32_t hash_label(const char* label, std::uint8_t* l_hash) {
    // Hashes the label bytes up to its terminator, so label must not be null; both OAEP entries
    // check this before use.
    return SHA2_BufferHash(reinterpret_cast<const std::uint8_t*>(label),
                           static_cast<std::uint32_t>(std::strlen(label)), 256, l_hash);
}

std::int32_t encrypt_with(std::int32_t (*pad)(const std::uint8_t*, std::uint32_t, intbase32*,
                                              const char*, std::uint32_t),
                          const std::uint8_t* message, std::uint32_t length, const char* label,
                          std::uint8_t* ciphertext, const std::uint8_t* modulus,
                          const std::uint8_t* public_exponent, std::uint32_t key_bits,
                          std::uint32_t constant_time) {
    // The size is checked before any buffer is read, since k and limbs come from key_bits.
    if (!IsSupportedKeySize_rsa(key_bits))
        return kRsaBadKeySize;
    const std::uint32_t k = key_bits / 8;
    const std::uint32_t limbs = key_bits / 32;
    intbase32 n, m, e, c;
    ReadLittleEndian_rsa(modulus, k, limbs, &n);
    // m gets as many limbs as n; the padding functions keep this length or raise it to k/4.
    Init_intbase32(&m, n.length);
    std::int32_t rc = pad(message, length, &m, label, key_bits);
    if (rc != 0)
        return rc;
    // e is always read as a 32-byte field into 8 limbs, whatever the key size.
    ReadLittleEndian_rsa(public_exponent, 32, 8, &e);
    Init_intbase32(&c, limbs);
    rc = ExpModSelect_rsa(m, e, n, constant_time, &c);
    if (rc != 0)
        return rc;
    WriteLittleEndian_rsa(c, ciphertext, k);
    return 0;
}

// Fits v1_5padding_rsa to the shared padding signature; the label is ignored.
std::int32_t v1_5pad_adapter(const std::uint8_t* message, std::uint32_t length, intbase32* encoded,
                             const char*, std::uint32_t key_bits) {
    return v1_5padding_rsa(message, length, encoded, key_bits);
}

std::int32_t oaep_pad_adapter(const std::uint8_t* message, std::uint32_t length, intbase32* encoded,
                              const char* label, std::uint32_t key_bits) {
    return OAEPpadding_rsa(message, length, encoded, label, key_bits);
}

// m = c^d mod n from the little-endian strings; -311 unless c < n, so that
// c + n never decrypts as c.
std::int32_t raw_decrypt(const std::uint8_t* ciphertext, const std::uint8_t* modulus,
                         const std::uint8_t* private_exponent, std::uint32_t key_bits,
                         std::uint32_t constant_time, intbase32* m) {
    const std::uint32_t k = key_bits / 8;
    const std::uint32_t limbs = key_bits / 32;
    intbase32 n, d, c;
    ReadLittleEndian_rsa(modulus, k, limbs, &n);
    ReadLittleEndian_rsa(private_exponent, k, limbs, &d);
    // The ciphertext is read as a full k-byte field; comparing it with n is left to
    // CheckedExpMod_rsa.
    ReadLittleEndian_rsa(ciphertext, k, limbs, &c);
    Init_intbase32(m, limbs);
    return CheckedExpMod_rsa(c, d, n, constant_time, m);
}

// The ciphertext's private-key result on the two primes.
std::int32_t raw_decrypt_crt(const std::uint8_t* ciphertext, const rsa_crt_key& key, intbase32* m) {
    const std::uint32_t limbs = key.key_bits / 32;
    intbase32 c;
    ReadLittleEndian_rsa(ciphertext, key.key_bits / 8, limbs, &c);
    return PrivateBlockCRT_rsa(c, key, m);
}

} // namespace

std::int32_t v1_5padding_rsa(const std::uint8_t* message, std::uint32_t length, intbase32* encoded,
                             std::uint32_t key_bits) {
    const std::uint32_t k = key_bits / 8;
    if (!IsSupportedKeySize_rsa(key_bits))
        return kRsaBadKeySize;
    // Room is needed for 0x00 0x02, at least eight padding bytes and the 0x00 separator, 11 bytes
    // in all. For k = 128 a message of up to 117 bytes fits, leaving ps_len = 128 - 117 - 3 = 8.
    if (length > k - 11)
        return kRsaOutOfRange;
    std::uint8_t em[kMaxK];
    em[0] = 0x00;
    em[1] = 0x02;
    const std::uint32_t ps_len = k - length - 3;
    for (std::uint32_t i = 0; i < ps_len; ++i) {
        const std::int32_t rc = nonzero_random_byte(&em[2 + i]);
        if (rc != 0)
            return rc;
    }
    em[2 + ps_len] = 0x00;
    // The message arrives reversed, so its last byte goes first: a message {a,b,c} leaves c,b,a at
    // the end of em.
    for (std::uint32_t i = 0; i < length; ++i)
        em[3 + ps_len + i] = message[length - 1 - i];
    // em is big-endian. The number gets at least k/4 limbs, 64 for a 2048-bit key, or more if
    // encoded was already longer.
    FromBigEndian_rsa(em, k, encoded->length > k / 4 ? encoded->length : k / 4, encoded);
    return 0;
}

std::int32_t RSA_v1_5encryption(const std::uint8_t* message, std::uint32_t length,
                                std::uint8_t* ciphertext, const std::uint8_t* modulus,
                                const std::uint8_t* public_exponent, std::uint32_t key_bits,
                                std::uint32_t constant_time) {
    if (message == nullptr || ciphertext == nullptr || modulus == nullptr)
        return kRsaNullPointer;
    return encrypt_with(v1_5pad_adapter, message, length, "", ciphertext, modulus, public_exponent,
                        key_bits, constant_time);
}

std::int32_t v1_5depadding_rsa(const intbase32& representative, std::uint8_t* message,
                               std::uint32_t key_bits) {
    if (!IsSupportedKeySize_rsa(key_bits))
        return kRsaBadKeySize;
    const std::uint32_t k = key_bits / 8;
    std::uint8_t em[kMaxK];
    // good gathers every check, including the result of ToBigEndian_rsa, so the message is
    // unpacked and the buffer written even when the encoding is bad.
    bool good = ToBigEndian_rsa(representative, em, k);
    good = good && em[0] == 0x00 && em[1] == 0x02;
    std::uint32_t separator = k; // first zero byte from the third on
    // The whole block is scanned without stopping. separator keeps the first zero found from index
    // 2 on, or k when there is none.
    for (std::uint32_t i = 2; i < k; ++i)
        if (em[i] == 0 && separator == k)
            separator = i;
    // separator - 2 counts the padding bytes, which must be at least eight: a first zero at index
    // 10 passes, one at index 9 fails.
    good = good && separator < k && separator - 2 >= 8;
    // Without a separator nothing is copied; otherwise the message is every byte after it, so k =
    // 128 and separator = 120 give 7 bytes.
    const std::uint32_t m_len = separator < k ? k - separator - 1 : 0;
    // k + 1 bytes are cleared, so the message sits right-aligned in the first k bytes, followed by
    // a zero byte.
    std::memset(message, 0, k + 1);
    // Bytes come out in reverse, which restores the caller's order: a tail c,b,a in em gives a,b,c
    // in message.
    for (std::uint32_t j = 0; j < m_len; ++j)
        message[k - m_len + j] = em[k - 1 - j];
    return good ? 0 : kRsaBadEncoding;
}

std::int32_t RSA_v1_5decryption(const std::uint8_t* ciphertext, std::uint8_t* message,
                                const std::uint8_t* modulus, const std::uint8_t* private_exponent,
                                std::uint32_t key_bits, std::uint32_t constant_time) {
    if (ciphertext == nullptr || message == nullptr || modulus == nullptr ||
        private_exponent == nullptr)
        return kRsaNullPointer;
    if (!IsSupportedKeySize_rsa(key_bits))
        return kRsaBadKeySize;
    intbase32 m;
    const std::int32_t rc =
        raw_decrypt(ciphertext, modulus, private_exponent, key_bits, constant_time, &m);
    if (rc != 0)
        return rc;
    return v1_5depadding_rsa(m, message, key_bits);
}

std::int32_t RSA_v1_5decryptionCRT(const std::uint8_t* ciphertext, std::uint8_t* message,
                                   const rsa_crt_key& key) {
    if (ciphertext == nullptr || message == nullptr)
        return kRsaNullPointer;
    // The CRT entries check the key's pointers and size before anything is read from it.
    if (const std::int32_t rc = CheckCrtKey_rsa(key); rc != 0)
        return rc;
    intbase32 m;
    const std::int32_t rc = raw_decrypt_crt(ciphertext, key, &m);
    if (rc != 0)
        return rc;
    return v1_5depadding_rsa(m, message, key.key_bits);
}

std::int32_t OAEPpadding_rsa(const std::uint8_t* message, std::uint32_t length, intbase32* encoded,
                             const char* label, std::uint32_t key_bits) {
    if (!IsSupportedKeySize_rsa(key_bits))
        return kRsaBadKeySize;
    const std::uint32_t k = key_bits / 8;
    // The two hash-sized fields and the 0x00 and 0x01 bytes take 2*32 + 2 = 66 bytes, so for k =
    // 256 the message may have up to 190 bytes.
    if (length > k - 2 * kHashLength - 2)
        return kRsaOutOfRange;
    std::uint8_t em[kMaxK];
    // em holds a zero byte, then the 32-byte seed, then db of k - 33 bytes running to the end of
    // em.
    std::uint8_t* seed = em + 1;
    std::uint8_t* db = em + 1 + kHashLength;
    const std::uint32_t db_len = k - kHashLength - 1;

    // db starts with lHash, which is written straight into place.
    std::int32_t rc = hash_label(label, db);
    if (rc != 0)
        return rc;
    // The zero padding fills what lHash, the 0x01 byte and the message leave of db: k = 256 and a
    // 10-byte message give db_len = 223 and ps_len = 223 - 32 - 1 - 10 = 180.
    const std::uint32_t ps_len = db_len - kHashLength - 1 - length;
    std::memset(db + kHashLength, 0, ps_len);
    db[kHashLength + ps_len] = 0x01;
    for (std::uint32_t i = 0; i < length; ++i)
        db[kHashLength + ps_len + 1 + i] = message[length - 1 - i];

    intbase32 seed_number;
    Init_intbase32(&seed_number, 8);
    // The seed is a random 256-bit number written out as 32 big-endian bytes.
    rc = GenerateIntegerFixedLength_rsa(&seed_number, 8 * kHashLength);
    if (rc != 0)
        return rc;
    ToBigEndian_rsa(seed_number, seed, kHashLength);

    std::uint8_t mask[kMaxK];
    // Order matters here. db is masked with MGF1 of the plain seed, and the seed is then masked
    // with MGF1 of the masked db; depadding undoes these steps in reverse.
    if ((rc = Mgf1_rsa(seed, kHashLength, mask, db_len)) != 0)
        return rc;
    for (std::uint32_t i = 0; i < db_len; ++i)
        db[i] ^= mask[i];
    if ((rc = Mgf1_rsa(db, db_len, mask, kHashLength)) != 0)
        return rc;
    for (std::uint32_t i = 0; i < kHashLength; ++i)
        seed[i] ^= mask[i];
    // em[0] is set last because nothing above writes it.
    em[0] = 0x00;
    FromBigEndian_rsa(em, k, encoded->length > k / 4 ? encoded->length : k / 4, encoded);
    return 0;
}

std::int32_t RSA_OAEPencryption(const std::uint8_t* message, std::uint32_t length,
                                const char* label, std::uint8_t* ciphertext,
                                const std::uint8_t* modulus, const std::uint8_t* public_exponent,
                                std::uint32_t key_bits, std::uint32_t constant_time) {
    // label is checked here because hash_label takes its length with strlen.
    if (message == nullptr || ciphertext == nullptr || label == nullptr || modulus == nullptr)
        return kRsaNullPointer;
    return encrypt_with(oaep_pad_adapter, message, length, label, ciphertext, modulus,
                        public_exponent, key_bits, constant_time);
}

std::int32_t OAEPdepadding_rsa(const intbase32& representative, std::uint8_t* message,
                               const char* label, std::uint32_t key_bits) {
    if (!IsSupportedKeySize_rsa(key_bits))
        return kRsaBadKeySize;
    const std::uint32_t k = key_bits / 8;
    std::uint8_t l_hash[kHashLength];
    std::int32_t rc = hash_label(label, l_hash);
    if (rc != 0)
        return rc;
    std::uint8_t em[kMaxK];
    // As in v1.5 depadding, every check folds into good, so the unmasking and the copy run whether
    // or not the block is valid.
    bool good = ToBigEndian_rsa(representative, em, k);
    good = good && em[0] == 0x00;
    std::uint8_t* seed = em + 1;
    std::uint8_t* db = em + 1 + kHashLength;
    const std::uint32_t db_len = k - kHashLength - 1;
    std::uint8_t mask[kMaxK];
    // The seed is recovered first, from the still-masked db, and db is then unmasked with the
    // recovered seed.
    if ((rc = Mgf1_rsa(db, db_len, mask, kHashLength)) != 0)
        return rc;
    for (std::uint32_t i = 0; i < kHashLength; ++i)
        seed[i] ^= mask[i];
    if ((rc = Mgf1_rsa(seed, kHashLength, mask, db_len)) != 0)
        return rc;
    for (std::uint32_t i = 0; i < db_len; ++i)
        db[i] ^= mask[i];

    // diff ORs together the differences of all 32 bytes, so the lHash comparison has no early
    // exit.
    std::uint8_t diff = 0;
    for (std::uint32_t i = 0; i < kHashLength; ++i)
        diff |= static_cast<std::uint8_t>(db[i] ^ l_hash[i]);
    good = good && diff == 0;
    std::uint32_t i = kHashLength;
    // Skips the zero padding after lHash. The first non-zero byte must be 0x01, and a db of only
    // zeros fails.
    while (i < db_len && db[i] == 0)
        ++i;
    good = good && i < db_len && db[i] == 0x01;
    // start is the first message byte; when no non-zero byte is found, start = db_len and the
    // message is empty.
    const std::uint32_t start = i < db_len ? i + 1 : db_len;
    const std::uint32_t m_len = db_len - start;
    // Message bytes are written in reverse, followed by a zero byte at message[m_len].
    for (std::uint32_t j = 0; j < m_len; ++j)
        message[j] = db[db_len - 1 - j];
    message[m_len] = 0;
    return good ? 0 : kRsaBadEncoding;
}

std::int32_t RSA_OAEPdecryption(const std::uint8_t* ciphertext, const char* label,
                                std::uint8_t* message, const std::uint8_t* modulus,
                                const std::uint8_t* private_exponent, std::uint32_t key_bits,
                                std::uint32_t constant_time) {
    if (ciphertext == nullptr || message == nullptr || label == nullptr || modulus == nullptr ||
        private_exponent == nullptr)
        return kRsaNullPointer;
    if (!IsSupportedKeySize_rsa(key_bits))
        return kRsaBadKeySize;
    intbase32 m;
    const std::int32_t rc =
        raw_decrypt(ciphertext, modulus, private_exponent, key_bits, constant_time, &m);
    if (rc != 0)
        return rc;
    return OAEPdepadding_rsa(m, message, label, key_bits);
}

std::int32_t RSA_OAEPdecryptionCRT(const std::uint8_t* ciphertext, const char* label,
                                   std::uint8_t* message, const rsa_crt_key& key) {
    if (ciphertext == nullptr || message == nullptr || label == nullptr)
        return kRsaNullPointer;
    if (const std::int32_t rc = CheckCrtKey_rsa(key); rc != 0)
        return rc;
    intbase32 m;
    const std::int32_t rc = raw_decrypt_crt(ciphertext, key, &m);
    if (rc != 0)
        return rc;
    return OAEPdepadding_rsa(m, message, label, key.key_bits);
}

// The four raw primitives differ only in the constant_time flag. The exponent passed in decides
// whether a call encrypts or decrypts.
std::int32_t EncryptionCT_rsa(const intbase32& modulus, const intbase32& exponent,
                              const intbase32& representative, intbase32* result) {
    return ExpModSelect_rsa(representative, exponent, modulus, 1, result);
}

std::int32_t Encryption_rsa(const intbase32& modulus, const intbase32& exponent,
                            const intbase32& representative, intbase32* result) {
    return ExpModSelect_rsa(representative, exponent, modulus, 0, result);
}

std::int32_t DecryptionCT_rsa(const intbase32& modulus, const intbase32& exponent,
                              const intbase32& representative, intbase32* result) {
    return ExpModSelect_rsa(representative, exponent, modulus, 1, result);
}

std::int32_t Decryption_rsa(const intbase32& modulus, const intbase32& exponent,
                            const intbase32& representative, intbase32* result) {
    return ExpModSelect_rsa(representative, exponent, modulus, 0, result);
}
