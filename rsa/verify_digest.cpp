/*
 * Verifies RSA signatures over a caller's digest in the PKCS#1 v1.5 and PSS encodings.
 * open_signature reverses the big-endian modulus, exponent and signature into the engine's
 * little-endian form. It then runs the public exponentiation with the constant-time flag off and
 * returns the encoded message as k big-endian bytes. The PKCS#1 check rebuilds the whole expected
 * encoding and compares it byte for byte. The PSS check unmasks the data block with the local mgf1
 * and recomputes H from the digest and the recovered salt.
 */
#include "rsa/verify_digest.h"

#include <bit>
#include <cstring>
#include <vector>

#include "hash/sha2.h"
#include "rsa/key_sizes.h"
#include "rsa/result_codes.h"
#include "rsa/rsa_support.h"

namespace {

// Largest modulus accepted, in bytes; it sizes every stack buffer below.
constexpr std::size_t kMaxModulusBytes = 512;
// Width of the exponent string the engine reads; longer exponents are refused.
constexpr std::size_t kExponentBytes = 32;

// DigestInfo ::= SEQUENCE { AlgorithmIdentifier { hash OID, NULL }, OCTET
// STRING digest }: everything before the digest.
constexpr std::uint8_t kSha256Prefix[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                          0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                          0x01, 0x05, 0x00, 0x04, 0x20};
constexpr std::uint8_t kSha384Prefix[] = {0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                          0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                          0x02, 0x05, 0x00, 0x04, 0x30};
constexpr std::uint8_t kSha512Prefix[] = {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                          0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                          0x03, 0x05, 0x00, 0x04, 0x40};

// Any other hash width gives 0, which both verifiers treat as an unsupported hash.
std::size_t digest_size(std::int32_t hash_bits) {
    return hash_bits == 256 || hash_bits == 384 || hash_bits == 512
               ? static_cast<std::size_t>(hash_bits) / 8
               : 0;
}

// s^e mod n as the k big-endian bytes of the encoded message.
std::int32_t open_signature(std::span<const std::uint8_t> modulus,
                            std::span<const std::uint8_t> exponent,
                            std::span<const std::uint8_t> signature, std::uint8_t* em) {
    const std::size_t k = modulus.size();
    // A leading zero byte is refused, so k is the true byte length of the modulus and 8k is the
    // key size checked.
    if (k == 0 || k > kMaxModulusBytes || modulus[0] == 0 ||
        !IsSupportedKeySize_rsa(static_cast<std::uint32_t>(8 * k)) || exponent.empty() ||
        exponent.size() > kExponentBytes)
        return kRsaBadKeySize;
    // A wrong length counts as an invalid signature, not as a key problem.
    if (signature.size() != k)
        return kRsaVerifyFailed;
    // The engine takes little-endian strings of k bytes (32 for e).
    std::uint8_t n_le[kMaxModulusBytes], s_le[kMaxModulusBytes], e_le[kExponentBytes] = {};
    for (std::size_t i = 0; i < k; ++i) {
        n_le[i] = modulus[k - 1 - i];
        s_le[i] = signature[k - 1 - i];
    }
    for (std::size_t i = 0; i < exponent.size(); ++i)
        e_le[i] = exponent[exponent.size() - 1 - i];
    intbase32 block;
    const auto bits = static_cast<std::uint32_t>(8 * k);
    // Flag 0 selects the plain exponentiation, since only public values enter it.
    const std::int32_t rc = OpenSignature_rsa(s_le, n_le, e_le, bits, 0, &block);
    if (rc != 0)
        return rc;
    // A block that does not fit in k bytes is reported as a failed verification.
    return ToBigEndian_rsa(block, em, static_cast<std::uint32_t>(k)) ? 0 : kRsaVerifyFailed;
}

// MGF1 (RFC 8017 B.2.1) with the hash of hash_bits.
std::int32_t mgf1(std::int32_t hash_bits, std::span<const std::uint8_t> seed, std::uint8_t* mask,
                  std::size_t mask_length) {
    const std::size_t h_len = digest_size(hash_bits);
    // input holds the seed followed by four counter bytes, which are rewritten each round.
    std::vector<std::uint8_t> input(seed.begin(), seed.end());
    input.resize(seed.size() + 4);
    // 64 bytes fit the largest output, SHA-512's.
    std::uint8_t digest[64];
    for (std::uint32_t counter = 0, done = 0; done < mask_length; ++counter) {
        for (int i = 0; i < 4; ++i)
            input[seed.size() + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(counter >> (24 - 8 * i));
        const std::int32_t rc = SHA2_BufferHash(
            input.data(), static_cast<std::uint32_t>(input.size()), hash_bits, digest);
        if (rc != 0)
            return rc;
        // Each round takes h_len bytes, or whatever remains of the mask.
        const std::size_t take = mask_length - done < h_len ? mask_length - done : h_len;
        std::memcpy(mask + done, digest, take);
        done += static_cast<std::uint32_t>(take);
    }
    return 0;
}

} // namespace

std::int32_t VerifyPkcs1Digest_rsa(std::span<const std::uint8_t> modulus,
                                   std::span<const std::uint8_t> exponent, std::int32_t hash_bits,
                                   std::span<const std::uint8_t> digest,
                                   std::span<const std::uint8_t> signature) {
    const std::size_t h_len = digest_size(hash_bits);
    if (h_len == 0 || digest.size() != h_len)
        return kRsaBadEncoding;
    // hash_bits is already one of 256, 384 and 512 here, so the last branch is SHA-512.
    const std::span<const std::uint8_t> prefix = hash_bits == 256   ? kSha256Prefix
                                                 : hash_bits == 384 ? kSha384Prefix
                                                                    : kSha512Prefix;
    std::uint8_t em[kMaxModulusBytes];
    const std::int32_t rc = open_signature(modulus, exponent, signature, em);
    if (rc != 0)
        return rc;
    // EM = 00 01 FF..FF 00 DigestInfo, with at least eight FF bytes.
    const std::size_t k = modulus.size();
    const std::size_t t_len = prefix.size() + h_len;
    // Three fixed bytes and at least eight FF bytes must fit beside T.
    if (k < t_len + 11)
        return kRsaVerifyFailed;
    std::uint8_t expected[kMaxModulusBytes];
    expected[0] = 0x00;
    expected[1] = 0x01;
    // Example for SHA-256 and k = 256: t_len = 51, so 202 FF bytes fill 2..203. The zero sits at
    // 204, the prefix at 205..223 and the digest at 224..255.
    std::memset(expected + 2, 0xFF, k - t_len - 3);
    expected[k - t_len - 1] = 0x00;
    std::memcpy(expected + k - t_len, prefix.data(), prefix.size());
    std::memcpy(expected + k - h_len, digest.data(), h_len);
    // Comparing the whole rebuilt encoding avoids parsing the padding or the DigestInfo out of the
    // signature.
    return std::memcmp(em, expected, k) == 0 ? 0 : kRsaVerifyFailed;
}

std::int32_t VerifyPssDigest_rsa(std::span<const std::uint8_t> modulus,
                                 std::span<const std::uint8_t> exponent, std::int32_t hash_bits,
                                 std::span<const std::uint8_t> digest,
                                 std::span<const std::uint8_t> signature) {
    const std::size_t h_len = digest_size(hash_bits);
    const std::size_t s_len = h_len;
    if (h_len == 0 || digest.size() != h_len)
        return kRsaBadEncoding;
    std::uint8_t block[kMaxModulusBytes];
    std::int32_t rc = open_signature(modulus, exponent, signature, block);
    if (rc != 0)
        return rc;
    // emBits = modBits - 1: a modulus whose top byte is 01 leaves a first
    // octet of the block that must be zero and is not part of EM.
    const std::size_t k = modulus.size();
    // A top byte 0x80 gives mod_bits = 8k, em_bits = 8k - 1 and em_len = k. A top byte 0x01 gives
    // em_bits = 8k - 8 and em_len = k - 1.
    const std::size_t mod_bits = 8 * k - static_cast<std::size_t>(std::countl_zero(modulus[0]));
    const std::size_t em_bits = mod_bits - 1;
    const std::size_t em_len = (em_bits + 7) / 8;
    if (em_len < k && block[0] != 0)
        return kRsaVerifyFailed;
    const std::uint8_t* em = block + (k - em_len);
    // EM must have room for H, the salt, the 01 separator and the BC trailer, and must end in that
    // trailer.
    if (em_len < h_len + s_len + 2 || em[em_len - 1] != 0xBC)
        return kRsaVerifyFailed;
    const std::size_t db_len = em_len - h_len - 1;
    const std::uint8_t* h = em + db_len;
    // Keeps the em_bits low bits of the first octet: 0x7F when 8*em_len - em_bits is 1, 0xFF when
    // it is 0.
    const auto top_mask = static_cast<std::uint8_t>(0xFFu >> (8 * em_len - em_bits));
    if ((em[0] & ~top_mask) != 0)
        return kRsaVerifyFailed;
    std::uint8_t db[kMaxModulusBytes];
    // The mask is derived from H, the h_len bytes right after the masked data block.
    if ((rc = mgf1(hash_bits, {h, h_len}, db, db_len)) != 0)
        return rc;
    for (std::size_t i = 0; i < db_len; ++i)
        db[i] ^= em[i];
    // The mask may set bits above em_bits, and those bits were already checked zero in em, so they
    // are cleared.
    db[0] &= top_mask;
    // DB = zero padding || 01 || salt. For k = 256, SHA-256 and the top bit set: db_len = 223 and
    // zeros = 190, so 01 sits at 190 and the salt at 191..222.
    const std::size_t zeros = em_len - h_len - s_len - 2;
    for (std::size_t i = 0; i < zeros; ++i)
        if (db[i] != 0)
            return kRsaVerifyFailed;
    if (db[zeros] != 0x01)
        return kRsaVerifyFailed;
    // H' = Hash(00 x8 || mHash || salt)
    std::uint8_t m_prime[8 + 64 + 64] = {};
    // The zero initialisation of m_prime supplies the eight leading zero bytes.
    std::memcpy(m_prime + 8, digest.data(), h_len);
    // The salt is the last s_len bytes of the unmasked DB.
    std::memcpy(m_prime + 8 + h_len, db + db_len - s_len, s_len);
    std::uint8_t h_prime[64];
    if ((rc = SHA2_BufferHash(m_prime, static_cast<std::uint32_t>(8 + h_len + s_len), hash_bits,
                              h_prime)) != 0)
        return rc;
    // The signature is valid only when the recomputed H' equals the H carried in the block.
    return std::memcmp(h, h_prime, h_len) == 0 ? 0 : kRsaVerifyFailed;
}
