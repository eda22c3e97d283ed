#pragma once
// A private key with its values for the Chinese remainder theorem, as the
// key generator writes them (little-endian, each field zero-padded): n
// key_bits/8 bytes, e 32 bytes, p, q, dP, dQ, qInv key_bits/16 bytes. The
// private-key operations on it work on the two primes, constant time in the
// secret values, with a blinded base and the result checked against the
// public key before anything is written.

#include <cstdint>

#include "bignum/types.h"

struct rsa_crt_key {
    std::uint32_t key_bits = 0;
    const std::uint8_t* modulus = nullptr;
    const std::uint8_t* public_exponent = nullptr;
    const std::uint8_t* prime1 = nullptr;
    const std::uint8_t* prime2 = nullptr;
    const std::uint8_t* exponent1 = nullptr;
    const std::uint8_t* exponent2 = nullptr;
    const std::uint8_t* coefficient = nullptr;
};

// Whether every pointer is there and the size is supported: 0,
// kRsaNullPointer or kRsaBadKeySize.
std::int32_t CheckCrtKey_rsa(const rsa_crt_key& key);

// out = block^d mod n (out initialised here). 0; kRsaOutOfRange unless
// block < n; kBignumCrtCheckFailed when the result does not verify (a fault,
// or values that do not belong together); the random source's code.
std::int32_t PrivateBlockCRT_rsa(const intbase32& block, const rsa_crt_key& key, intbase32* out);

// The private half of a signature on the two primes: the encoded block's
// signature, little-endian, into the key_bits/8 bytes of signature.
std::int32_t SignEncodedBlockCRT_rsa(const intbase32& block, const rsa_crt_key& key,
                                     std::uint8_t* signature);
