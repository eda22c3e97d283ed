#pragma once
// The certificate input record: everything a self-signed certificate or a
// request is made from (a request uses the subject, the key and the
// scheme). The caller owns the alternative names, the key and the key
// buffers.

#include <cstdint>
#include <span>
#include <string>

#include "x509/write/sign_scheme.h"
#include "x509/write/subject.h"

#include "keys/private_key.h"
#include "rsa/crt_key.h"

struct cert_input {
    x509::Subject subject; // also the issuer: the certificate signs itself
    // Non-empty alternative names in the order they were given.
    std::span<const std::string> alt_names;
    const std::uint8_t* modulus = nullptr;          // key_bits/8 bytes, little-endian
    const std::uint8_t* private_exponent = nullptr; // key_bits/8 bytes, little-endian
    const std::uint8_t* public_exponent = nullptr;  // 32 bytes, little-endian
    const rsa_crt_key* crt_key = nullptr; // the same key with its primes, for faster signing
    // The key itself: when set, the public key is its and it signs (the
    // buffers above are then only the RSA key's legacy view); an
    // elliptic-curve key needs it, with an ECDSA scheme of its curve.
    const keys::PrivateKey* key = nullptr;
    std::int32_t key_bits = 2048;
    x509::SignScheme sign_scheme = x509::SignScheme::pkcs1;
    std::uint64_t is_ca = 0;        // 1 for a CA certificate
    std::int32_t validity_days = 0; // 0: one calendar year
};
