#pragma once
// The one signing step of certificates and requests: both are
// SEQUENCE { body, AlgorithmIdentifier, BIT STRING signature }.

#include <cstdint>

#include "der/der_builder.h"
#include "der/sig_algs.h"
#include "keys/private_key.h"
#include "rsa/crt_key.h"
#include "x509/write/sign_scheme.h"

struct rsa_signing_key {
    const std::uint8_t* modulus = nullptr;          // key_bits/8 bytes, little-endian
    const std::uint8_t* private_exponent = nullptr; // key_bits/8 bytes, little-endian
    std::uint32_t key_bits = 0;
    // The same key with its primes: when present, the signature is computed
    // on them (the same bytes, faster, checked before it is used).
    const rsa_crt_key* crt = nullptr;
};

// The signature routines take at most this many message bytes.
inline constexpr std::uint64_t kMaxSignedLength = 10000;

// Signs the complete body element with the scheme and builds the signed
// structure. 0; kSignSchemeUnknown;
// kSignInputTooLong for a body over kMaxSignedLength bytes (nothing is
// signed then); or the signature routine's code.
std::int32_t build_signed_der(const der_builder& body, const rsa_signing_key& key,
                              x509::SignScheme scheme, der_builder* out);

// The same with a key of any type and the algorithm named: 0;
// kSignSchemeUnknown for an algorithm this writer does not sign with or
// the key cannot make; kSignInputTooLong; or the key's signing code (a
// signature that does not verify with the key's public half is never
// returned).
std::int32_t build_signed_der(const der_builder& body, const keys::PrivateKey& key,
                              x509::SigAlg algorithm, der_builder* out);
