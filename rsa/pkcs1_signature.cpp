/*
 * Builds and checks RSASSA-PKCS1-v1_5 signatures over SHA-256. Each signing entry point validates
 * its arguments and has v1_5Signaturepadding_rsa hash the message and lay out the encoded block as
 * a number. It then hands that number to a support routine that exponentiates with the private
 * key, either directly or through the CRT key. Verification runs the other way: OpenSignature_rsa
 * recovers the representative with the public exponent, the expected block is rebuilt from the
 * message, and the two are compared limb by limb. The four raw primitives at the end are thin
 * wrappers over CheckedExpMod_rsa that differ only in the flag they pass.
 */
#include "rsa/pkcs1_signature.h"

#include <cstring>

#include "bignum/basic.h"
#include "bignum/expmod.h"
#include "rsa/key_sizes.h"
#include "rsa/result_codes.h"
#include "rsa/rsa_support.h"

namespace {

// This 19-byte prefix sits directly in front of the 32-byte digest; 19 + 32 = 51, which gives the
// offsets k - 51 and k - 32 below.
constexpr std::uint8_t kSha256DigestInfo[19] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                                0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                                0x01, 0x05, 0x00, 0x04, 0x20};

} // namespace

// The hash runs first, so a hashing failure is returned before the key size is checked; on success
// exactly k bytes of em are built and converted into `encoded`.
std::int32_t v1_5Signaturepadding_rsa(const std::uint8_t* message, std::uint32_t length,
                                      std::uint32_t k, intbase32* encoded) {
    std::uint8_t digest[32];
    const std::int32_t rc = HashReversed_rsa(message, length, digest);
    if (rc != 0)
        return rc;
    std::uint8_t em[512];
    // k is the modulus length in bytes. 54 is the smallest k that holds 00 01, the zero separator,
    // the prefix and the digest (2 + 1 + 19 + 32), with k - 54 bytes of 0xFF; above 512 the local
    // buffer would be too small.
    if (k > sizeof em || k < 54)
        return kRsaBadKeySize;
    em[0] = 0x00;
    em[1] = 0x01;
    // For k = 256 (a 2048-bit key): 202 bytes of 0xFF at indices 2..203, the zero at 204, the
    // prefix at 205..223 and the digest at 224..255.
    std::memset(em + 2, 0xFF, k - 54);
    em[k - 52] = 0x00;
    std::memcpy(em + k - 51, kSha256DigestInfo, sizeof kSha256DigestInfo);
    std::memcpy(em + k - 32, digest, 32);
    // k bytes fill k / 4 32-bit limbs; a larger length already set by the caller is kept rather
    // than shrunk.
    FromBigEndian_rsa(em, k, encoded->length > k / 4 ? encoded->length : k / 4, encoded);
    return 0;
}

std::int32_t RSA_v1_5Signature(const std::uint8_t* message, std::uint32_t length,
                               std::uint8_t* signature, const std::uint8_t* modulus,
                               const std::uint8_t* private_exponent, std::uint32_t key_bits,
                               std::uint32_t constant_time) {
    if (message == nullptr || signature == nullptr || modulus == nullptr ||
        private_exponent == nullptr)
        return kRsaNullPointer;
    if (!IsSupportedKeySize_rsa(key_bits))
        return kRsaBadKeySize;
    intbase32 m;
    // key_bits / 32 limbs hold exactly key_bits / 8 bytes, the k that padding is asked to fill.
    Init_intbase32(&m, key_bits / 32);
    const std::int32_t rc = v1_5Signaturepadding_rsa(message, length, key_bits / 8, &m);
    if (rc != 0)
        return rc;
    // The leading 00 01 bytes keep the block's value below 2^(8k - 15).
    return SignEncodedBlock_rsa(m, modulus, private_exponent, key_bits, constant_time, signature);
}

std::int32_t RSA_v1_5SignatureCRT(const std::uint8_t* message, std::uint32_t length,
                                  std::uint8_t* signature, const rsa_crt_key& key) {
    if (message == nullptr || signature == nullptr)
        return kRsaNullPointer;
    // The CRT key is checked before any hashing, so a rejected key never reaches padding or
    // exponentiation.
    if (const std::int32_t rc = CheckCrtKey_rsa(key); rc != 0)
        return rc;
    intbase32 m;
    Init_intbase32(&m, key.key_bits / 32);
    const std::int32_t rc = v1_5Signaturepadding_rsa(message, length, key.key_bits / 8, &m);
    if (rc != 0)
        return rc;
    return SignEncodedBlockCRT_rsa(m, key, signature);
}

std::int32_t RSA_v1_5Verification(const std::uint8_t* message, std::uint32_t length,
                                  const std::uint8_t* signature, const std::uint8_t* modulus,
                                  const std::uint8_t* public_exponent, std::uint32_t key_bits,
                                  std::uint32_t constant_time) {
    if (message == nullptr || signature == nullptr || modulus == nullptr)
        return kRsaNullPointer;
    if (!IsSupportedKeySize_rsa(key_bits))
        return kRsaBadKeySize;
    const std::uint32_t limbs = key_bits / 32;
    intbase32 m, expected;
    // Recovery comes first; a signature not below the modulus ends here with its own code before
    // the message is hashed.
    std::int32_t rc =
        OpenSignature_rsa(signature, modulus, public_exponent, key_bits, constant_time, &m);
    if (rc != 0)
        return rc;
    Init_intbase32(&expected, limbs);
    // The expected block is rebuilt exactly as signing builds it, so validity reduces to equality
    // of the two numbers.
    rc = v1_5Signaturepadding_rsa(message, length, key_bits / 8, &expected);
    if (rc != 0)
        return rc;
    // Every limb is folded into diff with no early exit, so the loop takes the same time wherever
    // the first difference lies.
    std::uint32_t diff = 0;
    for (std::uint32_t i = 0; i < limbs; ++i)
        diff |= m.limb[i] ^ expected.limb[i];
    return diff == 0 ? 0 : kRsaVerifyFailed;
}

std::int32_t SignatureCT_rsa(const intbase32& modulus, const intbase32& exponent,
                             const intbase32& representative, intbase32* result) {
    // The representative is the base and the modulus the third argument; Signature_rsa makes the
    // same call with 0 in place of 1.
    return CheckedExpMod_rsa(representative, exponent, modulus, 1, result);
}

std::int32_t Signature_rsa(const intbase32& modulus, const intbase32& exponent,
                           const intbase32& representative, intbase32* result) {
    return CheckedExpMod_rsa(representative, exponent, modulus, 0, result);
}

std::int32_t VerificationSignCT_rsa(const intbase32& modulus, const intbase32& exponent,
                                    const intbase32& representative, intbase32* result) {
    // This is the same call as SignatureCT_rsa: given a public exponent, the same modular power
    // performs verification.
    return CheckedExpMod_rsa(representative, exponent, modulus, 1, result);
}

std::int32_t VerificationSign_rsa(const intbase32& modulus, const intbase32& exponent,
                                  const intbase32& representative, intbase32* result) {
    return CheckedExpMod_rsa(representative, exponent, modulus, 0, result);
}
