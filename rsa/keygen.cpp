/*
 * Generates RSA keys from two provable primes and writes their components as little-endian byte
 * fields. Each entry first settles on a public exponent, 65537 or a random odd one, and moves it
 * up to the next value that passes trial division and Miller-Rabin. compute_key then draws p and q
 * and forms n, (p-1)(q-1) and d. The X.509 entry also derives dP, dQ and qInv from d and the
 * primes. Intermediate secret numbers are wiped when their scope ends.
 */
#include "rsa/keygen.h"

#include <cstring>

#include "base/wipe.h"
#include "bignum/basic.h"
#include "bignum/convert.h"
#include "bignum/gcd.h"
#include "bignum/muldiv.h"
#include "bignum/random.h"
#include "rsa/key_sizes.h"
#include "rsa/primality.h"
#include "rsa/provable_prime.h"
#include "rsa/result_codes.h"

namespace {

void write_field(const intbase32& value, std::uint8_t* out, std::uint32_t bytes) {
    // The field is zeroed first, so a value shorter than the field is zero-padded at its high end.
    std::memset(out, 0, bytes);
    intbase32 v;
    const WipeOnExit<intbase32> wipe_v(v);
    Copy_intbase32(value, &v); // normalised: never more limbs than the field holds
    Intbase32tochar(v, out);
}

// Searches upwards in steps of 2 from *e for a value that passes trial
// division and Miller-Rabin.
std::int32_t accept_public_exponent(std::uint32_t key_bits, intbase32* e) {
    // Negative round counts and negative test results are error codes and are returned unchanged.
    const std::int32_t rounds = NbIterationsRabinMillerpq_rsa(key_bits);
    if (rounds < 0)
        return rounds;
    const std::uint32_t bound = TrialDivisionBound_rsa(key_bits);
    for (;;) {
        const std::int32_t t = TrialDivision_rsa(*e, bound);
        if (t < 0)
            return t;
        // Miller-Rabin runs only for values that pass trial division (t == 1). Any other value
        // moves e up by two, which keeps an odd e odd.
        if (t == 1) {
            const std::int32_t m = MillerRabin_rsa(*e, static_cast<std::uint32_t>(rounds));
            if (m < 0)
                return m;
            if (m == 1)
                return 0;
        }
        PlusTwo_intbase32(e);
    }
}

struct KeyNumbers {
    intbase32 p, q, n, phi, d;
};

// Steps shared by both entries: the primes, n, phi and d for a given e.
std::int32_t compute_key(std::uint32_t key_bits, const intbase32& e, KeyNumbers* k) {
    // p and q each take half the key's limbs, 32 of 64 for 2048 bits, while n and phi take all of
    // them.
    const std::uint32_t half_limbs = key_bits / 64;
    const std::uint32_t limbs = key_bits / 32;
    Init_intbase32(&k->p, half_limbs);
    Init_intbase32(&k->q, half_limbs);
    std::int32_t rc = GenerationRandomProvablePrimepq_rsa(key_bits, &k->p, &k->q);
    if (rc != 0)
        return rc;
    Init_intbase32(&k->n, limbs);
    Mult_intbase32(k->p, k->q, &k->n);
    intbase32 p1, q1;
    const WipeOnExit<intbase32> wipe_p1(p1), wipe_q1(q1);
    Init_intbase32(&p1, half_limbs);
    Init_intbase32(&q1, half_limbs);
    if ((rc = Minus1_intbase32(k->p, &p1)) != 0 || (rc = Minus1_intbase32(k->q, &q1)) != 0)
        return rc;
    Init_intbase32(&k->phi, limbs);
    Mult_intbase32(p1, q1, &k->phi);
    Init_intbase32(&k->d, limbs);
    // d = e^-1 mod (p-1)(q-1). The inverse's result code is the function's, so a failed inverse
    // ends key generation rather than drawing new primes.
    return InverseModulo_intbase32(e, k->phi, &k->d);
}

} // namespace

std::int32_t ComputeKeysProvablePrimesX509_rsa(std::uint32_t key_bits, std::uint8_t* modulus,
                                               std::uint8_t* public_exponent,
                                               std::uint8_t* private_exponent, std::uint8_t* prime1,
                                               std::uint8_t* prime2, std::uint8_t* exponent1,
                                               std::uint8_t* exponent2, std::uint8_t* coefficient) {
    if (modulus == nullptr || public_exponent == nullptr || private_exponent == nullptr)
        return kRsaNullPointer;
    intbase32 e;
    Init_intbase32(&e, 8);
    // e starts at 65537, and accept_public_exponent moves it only if the tests reject it.
    e.limb[0] = 65537;
    std::int32_t rc = accept_public_exponent(key_bits, &e);
    if (rc != 0)
        return rc;

    KeyNumbers k;
    const WipeOnExit<KeyNumbers> wipe_k(k);
    rc = compute_key(key_bits, e, &k);
    if (rc != 0)
        return rc;

    const std::uint32_t bytes = key_bits / 8;
    // n, e, d, p and q are written before dP, dQ and qInv are computed, so they are already in the
    // caller's buffers if a later step fails.
    write_field(k.n, modulus, bytes);
    write_field(e, public_exponent, 32);
    write_field(k.d, private_exponent, bytes);
    write_field(k.p, prime1, bytes / 2);
    write_field(k.q, prime2, bytes / 2);

    const std::uint32_t half_limbs = key_bits / 64;
    intbase32 p1, q1, dp, dq, qinv;
    const WipeOnExit<intbase32> wipe_p1(p1), wipe_q1(q1), wipe_dp(dp), wipe_dq(dq), wipe_qinv(qinv);
    Minus1_intbase32(k.p, &p1);
    Minus1_intbase32(k.q, &q1);
    Init_intbase32(&dp, half_limbs);
    Init_intbase32(&dq, half_limbs);
    Init_intbase32(&qinv, half_limbs);
    // dP = d mod (p-1), dQ = d mod (q-1) and qInv = q^-1 mod p; the code of the first failing step
    // is returned.
    if ((rc = ClassicalModulo_intbase32(k.d, p1, &dp)) != 0 ||
        (rc = ClassicalModulo_intbase32(k.d, q1, &dq)) != 0 ||
        (rc = InverseModulo_intbase32(k.q, k.p, &qinv)) != 0)
        return rc;
    write_field(dp, exponent1, bytes / 2);
    write_field(dq, exponent2, bytes / 2);
    write_field(qinv, coefficient, bytes / 2);
    return 0;
}

std::int32_t RSA_GenerateKeysX509(std::uint32_t key_bits, std::uint8_t* modulus,
                                  std::uint8_t* public_exponent, std::uint8_t* private_exponent,
                                  std::uint8_t* prime1, std::uint8_t* prime2,
                                  std::uint8_t* exponent1, std::uint8_t* exponent2,
                                  std::uint8_t* coefficient) {
    return ComputeKeysProvablePrimesX509_rsa(key_bits, modulus, public_exponent, private_exponent,
                                             prime1, prime2, exponent1, exponent2, coefficient);
}

std::int32_t Generatione_rsa(intbase32* e) {
    if (e == nullptr)
        return kRsaNullPointer;
    intbase32 threshold;
    Init_intbase32(&threshold, 1);
    threshold.limb[0] = 65536;
    // Each pass sets the bits numbered by six random bytes (0 to 255) on top of those already set,
    // and passes repeat until e is at least 65536. For example, bytes 3, 9, 20, 1, 1, 0 set bit
    // 20, which gives at least 2^20 and ends the loop.
    do {
        std::uint8_t bytes[6];
        const std::int32_t rc = RandomBuffer(6, bytes);
        if (rc != 0)
            return rc;
        for (std::uint8_t b : bytes)
            Bittoone_intbase32(e, b);
    } while (Comparison_intbase32(*e, threshold) < 0);
    // Setting bit 0 makes e odd, and since e was at least 65536 it is then at least 65537.
    if ((e->limb[0] & 1u) == 0)
        Bittoone_intbase32(e, 0);
    return 0;
}

std::int32_t ComputeKeysProvablePrimes_rsa(std::uint32_t key_bits, std::uint8_t* modulus,
                                           std::uint8_t* public_exponent,
                                           std::uint8_t* private_exponent) {
    if (modulus == nullptr || public_exponent == nullptr || private_exponent == nullptr)
        return kRsaNullPointer;
    intbase32 e;
    Init_intbase32(&e, 8);
    std::int32_t rc = Generatione_rsa(&e);
    if (rc != 0)
        return rc;
    rc = accept_public_exponent(key_bits, &e);
    if (rc != 0)
        return rc;
    KeyNumbers k;
    const WipeOnExit<KeyNumbers> wipe_k(k);
    rc = compute_key(key_bits, e, &k);
    if (rc != 0)
        return rc;
    const std::uint32_t bytes = key_bits / 8;
    write_field(k.n, modulus, bytes);
    write_field(e, public_exponent, 32);
    write_field(k.d, private_exponent, bytes);
    return 0;
}

std::int32_t RSA_GenerateKeys(std::uint32_t key_bits, std::uint8_t* modulus,
                              std::uint8_t* public_exponent, std::uint8_t* private_exponent) {
    return ComputeKeysProvablePrimes_rsa(key_bits, modulus, public_exponent, private_exponent);
}

std::int32_t Convertchartointbase8_rsa(const std::uint8_t* bytes, intbase8* value,
                                       std::uint32_t count) {
    // Copies count bytes, one per digit; the length never shrinks.
    for (std::uint32_t i = 0; i < count; ++i)
        value->digit[i] = bytes[i];
    if (value->length < count)
        value->length = count;
    return 0;
}

std::int32_t Convertintbase8tochar_rsa(const intbase8& value, std::uint8_t* bytes) {
    for (std::uint32_t i = 0; i < value.length; ++i)
        bytes[i] = static_cast<std::uint8_t>(value.digit[i] & 0xFF);
    // bytes must hold length + 1 entries because of the trailing zero.
    bytes[value.length] = 0;
    return 0;
}
