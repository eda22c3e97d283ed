#pragma once
// A private key as the signing steps hold it: "a key" of some algorithm, so
// that the local CA and the generators never carry RSA buffers around by
// hand and another algorithm can join without touching them. Today only RSA.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "x509/der/sig_algs.h"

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

enum class KeyType : std::uint8_t { rsa };

struct PrivateKey {
    KeyType type = KeyType::rsa;
    RsaKey rsa;
    // The modulus size or the curve's.
    std::uint32_t bits() const { return rsa.bits; }
};

// A fresh RSA key of exactly key_bits bits (2048, 3072 or 4096). 0,
// kKeySizeUnsupported, the generator's code, or kKeyInconsistent when the
// generator keeps delivering keys that are not of the size asked for.
std::int32_t generate_rsa_key(std::uint32_t key_bits, PrivateKey* out);

// Calls of the RSA key generator in this process so far, retries included:
// a test reads it around a job that must not draw a key.
std::uint64_t rsa_key_draws();

// Checks that the numbers of the key belong together. For RSA: the size is
// supported, n = p*q with 1 < q < p or 1 < p < q, dP = d mod (p-1),
// dQ = d mod (q-1), qInv*q = 1 mod p, e odd and above 1, and e*d = 1
// modulo p-1 and modulo q-1 (so modulo lambda(n), and then also for a d
// made modulo phi(n)). 0 or kKeyInconsistent / kKeySizeUnsupported.
std::int32_t check_private_key(const PrivateKey& key);

// The RSA public numbers as big-endian magnitudes without leading zeros.
std::vector<std::uint8_t> rsa_modulus_be(const PrivateKey& key);
std::vector<std::uint8_t> rsa_exponent_be(const PrivateKey& key);

// True when the key's public half is the RSA key (n, e) given as big-endian
// magnitudes (leading zero bytes allowed).
bool matches_rsa_public_key(const PrivateKey& key, std::span<const std::uint8_t> modulus,
                            std::span<const std::uint8_t> exponent);

// True when the key can make signatures of the algorithm.
bool can_sign(const PrivateKey& key, x509::SigAlg algorithm);

// Signs the message and checks the signature with the key's public half
// before handing it out, so that a fault in the arithmetic never leaves
// the program as a signature. *signature receives the bytes as a BIT
// STRING carries them (for RSA: big-endian, the modulus's length).
// 0, kKeyAlgorithmUnsupported for an algorithm the key cannot make,
// kKeySignatureSelfCheck, or the signature routine's code.
std::int32_t sign_message(const PrivateKey& key, x509::SigAlg algorithm,
                          std::span<const std::uint8_t> message,
                          std::vector<std::uint8_t>* signature);

} // namespace keys
