#pragma once
// A private key as the signing steps hold it: "a key" of some algorithm, so
// that the local CA and the generators never carry RSA buffers around by
// hand: RSA, and ECDSA keys on the NIST curves P-256 and P-384.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "der/sig_algs.h"

namespace keys {

// Bytes that hold a secret, wiped when they go or are replaced.
class SecretBytes {
  public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t count) : bytes_(count, 0) {}
    ~SecretBytes() { clear(); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;

    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    std::span<const std::uint8_t> bytes() const { return bytes_; }
    // Wipes and empties.
    void clear();
    // A second holder of the same secret, wiped on its own; never implicit.
    SecretBytes copy() const;

  private:
    std::vector<std::uint8_t> bytes_;
};

// The eight numbers of an RSA key, least significant byte first, in the
// field sizes the key generator and the RSA routines use: n and d bits/8
// bytes, e 32 bytes, p, q, dP, dQ and qInv bits/16 bytes.
struct RsaKey {
    std::uint32_t bits = 0; // 2048, 3072 or 4096
    SecretBytes n, e, d, p, q, dp, dq, qinv;
    // Fields of the sizes above, all zero.
    void allocate(std::uint32_t key_bits);
};

// The curves an elliptic-curve key may lie on.
enum class EcCurve : std::uint8_t { p256, p384 };

// 32 or 48: the size of a private scalar and of each coordinate.
std::size_t ec_scalar_bytes(EcCurve curve);
// 256 or 384.
std::uint32_t ec_curve_bits(EcCurve curve);

// An elliptic-curve key: the private scalar d, big-endian in the curve's
// size, and its public point as SEC 1 writes it uncompressed, 04 || X || Y.
struct EcKey {
    EcCurve curve = EcCurve::p256;
    SecretBytes d;
    std::vector<std::uint8_t> point;
};

enum class KeyType : std::uint8_t { rsa, ec };

struct PrivateKey {
    KeyType type = KeyType::rsa;
    RsaKey rsa;
    EcKey ec;
    // The modulus size or the curve's.
    std::uint32_t bits() const { return type == KeyType::ec ? ec_curve_bits(ec.curve) : rsa.bits; }
    // Wipes every secret and leaves an empty RSA key.
    void clear();
    // The same key in a holder of its own (a server that signs with it on
    // one thread and issues with it on another).
    PrivateKey copy() const;
};

// A fresh RSA key of exactly key_bits bits (2048, 3072 or 4096). 0,
// kKeySizeUnsupported, the generator's code, or kKeyInconsistent when the
// generator keeps delivering keys that are not of the size asked for.
std::int32_t generate_rsa_key(std::uint32_t key_bits, PrivateKey* out);

// A fresh elliptic-curve key on the curve: d drawn from the system's random
// source into [1, n-1], and its public point. 0, -12 when the random source
// fails, or the curve routine's code.
std::int32_t generate_ec_key(EcCurve curve, PrivateKey* out);

// Calls of the key generators (RSA and elliptic-curve) in this process so
// far, retries included: a test reads it around a job that must not draw a
// key.
std::uint64_t rsa_key_draws();

// Checks that the numbers of the key belong together. For RSA: the size is
// supported, n = p*q with 1 < q < p or 1 < p < q, dP = d mod (p-1),
// dQ = d mod (q-1), qInv*q = 1 mod p, e odd and above 1, and e*d = 1
// modulo p-1 and modulo q-1 (so modulo lambda(n), and then also for a d
// made modulo phi(n)). For an elliptic-curve key: d lies in [1, n-1] and
// the public point is d*G. 0 or kKeyInconsistent / kKeySizeUnsupported.
std::int32_t check_private_key(const PrivateKey& key);

// The RSA public numbers as big-endian magnitudes without leading zeros.
std::vector<std::uint8_t> rsa_modulus_be(const PrivateKey& key);
std::vector<std::uint8_t> rsa_exponent_be(const PrivateKey& key);

// True when the key's public half is the RSA key (n, e) given as big-endian
// magnitudes (leading zero bytes allowed).
bool matches_rsa_public_key(const PrivateKey& key, std::span<const std::uint8_t> modulus,
                            std::span<const std::uint8_t> exponent);

// True when the key is an elliptic-curve key on the curve whose public point
// is the given uncompressed point.
bool matches_ec_public_key(const PrivateKey& key, EcCurve curve,
                           std::span<const std::uint8_t> point);

// True when the key can make signatures of the algorithm: an RSA key
// PKCS#1 v1.5 and PSS with SHA-256, a P-256 key ECDSA with SHA-256, a P-384
// key ECDSA with SHA-384.
bool can_sign(const PrivateKey& key, x509::SigAlg algorithm);

// The algorithm a key signs with: for RSA PKCS#1 v1.5 or, when pss, PSS
// (both SHA-256); for an elliptic-curve key ECDSA with the hash of its
// curve's size (pss is not for it and gives SigAlg::unknown).
x509::SigAlg signing_algorithm(const PrivateKey& key, bool pss = false);

// Signs the message and checks the signature with the key's public half
// before handing it out, so that a fault in the arithmetic never leaves
// the program as a signature. *signature receives the bytes as a BIT
// STRING carries them (for RSA: big-endian, the modulus's length; for
// ECDSA: the DER SEQUENCE { r, s }, with a deterministic nonce).
// 0, kKeyAlgorithmUnsupported for an algorithm the key cannot make,
// kKeySignatureSelfCheck, or the signature routine's code.
std::int32_t sign_message(const PrivateKey& key, x509::SigAlg algorithm,
                          std::span<const std::uint8_t> message,
                          std::vector<std::uint8_t>* signature);

} // namespace keys
