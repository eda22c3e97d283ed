/*
 * Computes the private-key result of a block on the two primes of a CRT key. PrivateBlockCRT_rsa
 * checks the key, reads n, e and the five secret fields into limb numbers, and rejects a block not
 * below n. It then passes everything to ExpModCrt_intbase32 together with a fresh 128-bit blinding
 * value. The signing entry adds only the writing out of that result. The secret numbers live in a
 * local that wipes itself on every return path.
 */
#include "rsa/crt_key.h"

#include "base/wipe.h"
#include "bignum/basic.h"
#include "bignum/crt.h"
#include "bignum/random.h"
#include "bignum/result_codes.h"
#include "rsa/key_sizes.h"
#include "rsa/result_codes.h"
#include "rsa/rsa_support.h"

namespace {

// The secret numbers of a key, wiped when they go out of scope.
struct secret_numbers {
    intbase32 p, q, dp, dq, qinv;
    secret_numbers() = default;
    // Copying is deleted so the values cannot be duplicated into an object this destructor would
    // not wipe.
    secret_numbers(const secret_numbers&) = delete;
    secret_numbers& operator=(const secret_numbers&) = delete;
    ~secret_numbers() { wipe(this, sizeof *this); }
};

// Blinding numbers drawn before giving up: only r < 2 (or a key whose n has
// a factor below 2^126) has no inverse.
constexpr int kBlindingAttempts = 4;

} // namespace

std::int32_t CheckCrtKey_rsa(const rsa_crt_key& key) {
    if (key.modulus == nullptr || key.public_exponent == nullptr || key.prime1 == nullptr ||
        key.prime2 == nullptr || key.exponent1 == nullptr || key.exponent2 == nullptr ||
        key.coefficient == nullptr)
        return kRsaNullPointer;
    return IsSupportedKeySize_rsa(key.key_bits) ? 0 : kRsaBadKeySize;
}

std::int32_t PrivateBlockCRT_rsa(const intbase32& block, const rsa_crt_key& key, intbase32* out) {
    if (const std::int32_t rc = CheckCrtKey_rsa(key); rc != 0)
        return rc;
    // k is the modulus length in bytes and limbs in 32-bit words, and each secret field is half of
    // both: 2048 bits give 256 bytes and 64 limbs, and 128 bytes and 32 limbs per field.
    const std::uint32_t k = key.key_bits / 8, limbs = key.key_bits / 32;
    const std::uint32_t half = k / 2, half_limbs = limbs / 2;
    intbase32 n, e;
    ReadLittleEndian_rsa(key.modulus, k, limbs, &n);
    ReadLittleEndian_rsa(key.public_exponent, 32, 8, &e);
    Init_intbase32(out, limbs);
    if (Comparison_intbase32(block, n) >= 0)
        return kRsaOutOfRange;
    secret_numbers s;
    ReadLittleEndian_rsa(key.prime1, half, half_limbs, &s.p);
    ReadLittleEndian_rsa(key.prime2, half, half_limbs, &s.q);
    ReadLittleEndian_rsa(key.exponent1, half, half_limbs, &s.dp);
    ReadLittleEndian_rsa(key.exponent2, half, half_limbs, &s.dq);
    ReadLittleEndian_rsa(key.coefficient, half, half_limbs, &s.qinv);
    const crt_key_intbase32 numbers{&n, &e, &s.p, &s.q, &s.dp, &s.dq, &s.qinv};
    std::int32_t rc = kBignumNoInverse;
    // A fresh blinding value is drawn only while the previous try ended in kBignumNoInverse. Any
    // other code, success included, ends the loop, and after four such tries that code is
    // returned.
    for (int attempt = 0; attempt < kBlindingAttempts && rc == kBignumNoInverse; ++attempt) {
        std::uint64_t blind[2];
        // A failing random source aborts at once with its own code.
        if ((rc = RandomBuffer(sizeof blind, reinterpret_cast<std::uint8_t*>(blind))) != 0)
            return rc;
        rc = ExpModCrt_intbase32(block, numbers, blind, out);
        wipe(blind, sizeof blind);
    }
    return rc;
}

std::int32_t SignEncodedBlockCRT_rsa(const intbase32& block, const rsa_crt_key& key,
                                     std::uint8_t* signature) {
    intbase32 s;
    const std::int32_t rc = PrivateBlockCRT_rsa(block, key, &s);
    if (rc != 0)
        return rc;
    WriteLittleEndian_rsa(s, signature, key.key_bits / 8);
    return 0;
}
