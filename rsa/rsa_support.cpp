/*
 * Converts between the RSA engine's limb records and byte strings, runs the modular exponentiation
 * behind signing and verification, and supplies SHA-256 hashing of reversed messages and MGF1.
 * SignEncodedBlock_rsa and OpenSignature_rsa take key material as little-endian strings of
 * key_bits/8 bytes and read it into records of key_bits/32 limbs. Both then go through
 * CheckedExpMod_rsa, which refuses a base not below the modulus before ExpModSelect_rsa picks the
 * exponentiation.
 */
#include "rsa/rsa_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/wipe.h"
#include "bignum/basic.h"
#include "bignum/convert.h"
#include "bignum/expmod.h"
#include "hash/sha2.h"
#include "rsa/key_sizes.h"
#include "rsa/result_codes.h"

void ReadLittleEndian_rsa(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t limbs,
                          intbase32* out) {
    Init_intbase32(out, limbs);
    ChartoIntbase32(bytes, out, count);
}

void WriteLittleEndian_rsa(const intbase32& value, std::uint8_t* out, std::uint32_t count) {
    // Zeroing first leaves the high bytes zero when the value is shorter than count. The loop also
    // stops at the record's length or capacity, whichever comes first.
    std::memset(out, 0, count);
    for (std::uint32_t i = 0; i < count && i / 4 < value.length && i / 4 < intbase32::capacity; ++i)
        out[i] = static_cast<std::uint8_t>(value.limb[i / 4] >> (8 * (i % 4)));
}

bool ToBigEndian_rsa(const intbase32& value, std::uint8_t* out, std::uint32_t count) {
    const std::uint32_t limbs = std::min<std::uint32_t>(value.length, intbase32::capacity);
    // Byte i of the number comes from limb i/4 at shift 8*(i%4) and is stored from the end of out.
    // Example: one limb 0x0102 with count 3 gives 00 01 02. With count 1, the byte 01 falls
    // outside and makes the result false, after out[0] has already been written.
    for (std::uint32_t i = 0; i < 4 * limbs; ++i) {
        const auto byte = static_cast<std::uint8_t>(value.limb[i / 4] >> (8 * (i % 4)));
        if (i < count)
            out[count - 1 - i] = byte;
        else if (byte != 0)
            return false;
    }
    // Pads the leading bytes with zeros when count exceeds the bytes the record holds.
    for (std::uint32_t i = 4 * limbs; i < count; ++i)
        out[count - 1 - i] = 0;
    return true;
}

void FromBigEndian_rsa(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t limbs,
                       intbase32* out) {
    Init_intbase32(out, limbs);
    // Bytes are ORed into the limbs, so this relies on Init_intbase32 leaving them zero and on
    // count being at most 4*limbs.
    for (std::uint32_t i = 0; i < count; ++i)
        out->limb[i / 4] |= static_cast<std::uint32_t>(bytes[count - 1 - i]) << (8 * (i % 4));
}

std::int32_t ExpModSelect_rsa(const intbase32& base, const intbase32& exponent,
                              const intbase32& modulus, std::uint32_t constant_time,
                              intbase32* out) {
    // Only the low byte counts: a flag of 0x100 selects the plain exponentiation.
    if ((constant_time & 0xFFu) != 0)
        return ExpModAlw_intbase32(base, exponent, modulus, out);
    return ExpMod_intbase32(base, exponent, modulus, out);
}

std::int32_t CheckedExpMod_rsa(const intbase32& base, const intbase32& exponent,
                               const intbase32& modulus, std::uint32_t constant_time,
                               intbase32* out) {
    if (Comparison_intbase32(base, modulus) >= 0)
        return kRsaOutOfRange;
    return ExpModSelect_rsa(base, exponent, modulus, constant_time, out);
}

std::int32_t SignEncodedBlock_rsa(const intbase32& block, const std::uint8_t* modulus,
                                  const std::uint8_t* private_exponent, std::uint32_t key_bits,
                                  std::uint32_t constant_time, std::uint8_t* signature) {
    // For a 2048-bit key, k = 256 bytes and limbs = 64.
    const std::uint32_t k = key_bits / 8;
    const std::uint32_t limbs = key_bits / 32;
    intbase32 n, d, s;
    const WipeOnExit<intbase32> wipe_d(d);
    ReadLittleEndian_rsa(modulus, k, limbs, &n);
    ReadLittleEndian_rsa(private_exponent, k, limbs, &d);
    Init_intbase32(&s, 1);
    // A block not below n returns -311 here and leaves signature unwritten.
    const std::int32_t rc = CheckedExpMod_rsa(block, d, n, constant_time, &s);
    if (rc != 0)
        return rc;
    WriteLittleEndian_rsa(s, signature, k);
    return 0;
}

std::int32_t OpenSignature_rsa(const std::uint8_t* signature, const std::uint8_t* modulus,
                               const std::uint8_t* public_exponent, std::uint32_t key_bits,
                               std::uint32_t constant_time, intbase32* block) {
    const std::uint32_t k = key_bits / 8;
    const std::uint32_t limbs = key_bits / 32;
    intbase32 n, s, e;
    ReadLittleEndian_rsa(modulus, k, limbs, &n);
    ReadLittleEndian_rsa(signature, k, limbs, &s);
    // The public exponent is always read as 32 bytes into 8 limbs, so the caller's buffer must
    // hold 32 bytes.
    ReadLittleEndian_rsa(public_exponent, 32, 8, &e);
    Init_intbase32(block, limbs);
    return CheckedExpMod_rsa(s, e, n, constant_time, block);
}

std::int32_t HashReversed_rsa(const std::uint8_t* reversed, std::uint32_t length,
                              std::uint8_t digest[32]) {
    // At least one byte is requested so that an empty message still gets a buffer to hash.
    auto* work = static_cast<std::uint8_t*>(std::malloc(length ? length : 1));
    if (work == nullptr)
        return kRsaNoMemory;
    for (std::uint32_t i = 0; i < length; ++i)
        work[i] = reversed[length - 1 - i];
    const std::int32_t rc = SHA2_BufferHash(work, length, 256, digest);
    std::free(work);
    return rc;
}

std::int32_t Mgf1_rsa(const std::uint8_t* seed, std::uint32_t seed_length, std::uint8_t* mask,
                      std::uint32_t mask_length) {
    std::uint8_t input[10000 + 4];
    // Longer seeds are cut to their first 10000 bytes, which keeps the four counter bytes inside
    // input.
    if (seed_length > 10000)
        seed_length = 10000;
    std::memcpy(input, seed, seed_length);
    std::uint8_t digest[32];
    // Each round hashes seed || big-endian counter and takes up to 32 bytes. A 70-byte mask uses
    // counters 0, 1 and 2, taking 32, 32 and 6 bytes.
    for (std::uint32_t counter = 0, done = 0; done < mask_length; ++counter) {
        input[seed_length] = static_cast<std::uint8_t>(counter >> 24);
        input[seed_length + 1] = static_cast<std::uint8_t>(counter >> 16);
        input[seed_length + 2] = static_cast<std::uint8_t>(counter >> 8);
        input[seed_length + 3] = static_cast<std::uint8_t>(counter);
        const std::int32_t rc = SHA2_BufferHash(input, seed_length + 4, 256, digest);
        if (rc != 0)
            return rc;
        const std::uint32_t take = std::min<std::uint32_t>(32, mask_length - done);
        std::memcpy(mask + done, digest, take);
        done += take;
    }
    return 0;
}
