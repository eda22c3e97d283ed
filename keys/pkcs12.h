#pragma once
// PKCS#12 bundles (RFC 7292) as current OpenSSL writes them by default: the
// certificates in an encrypted safe and the key in a shrouded key bag, both
// PBES2 with PBKDF2-HMAC-SHA-256 and AES-256-CBC, the leaf certificate and
// the key named and linked by friendlyName and localKeyId, and an
// HMAC-SHA-256 integrity check keyed by the PKCS#12 key derivation. The
// reader takes such bundles from any program (also SHA-1 MACs and PBKDF2
// with HMAC-SHA-1), in DER, with password integrity only.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "keys/passphrase.h"
#include "keys/private_key.h"

namespace keys {

// The iteration count of the MAC and of both encryptions, as OpenSSL
// writes it (PKCS12_DEFAULT_ITER), and the salts' length.
inline constexpr std::uint32_t kPkcs12Iterations = 2048;
inline constexpr std::size_t kPkcs12SaltBytes = 16;

// What goes into a bundle. The key must belong to the certificate (the
// caller has checked); the chain follows in the order given.
struct Pkcs12Parts {
    const PrivateKey* key = nullptr;
    std::span<const std::uint8_t> certificate; // DER
    std::vector<std::span<const std::uint8_t>> chain;
    std::string friendly_name; // UTF-8; empty: none
};

// The bundle's DER. The passphrase may be empty (the front ends ask for
// that explicitly). 0; kKeyAlgorithmUnsupported; a code of
// check_passphrase; kPkcs12BadEncoding when the friendly name is not UTF-8
// or longer than 500 bytes; -12 when the random source fails; or the cipher
// room's code.
std::int32_t build_pkcs12(const Pkcs12Parts& parts, const Passphrase& passphrase,
                          std::vector<std::uint8_t>* out);

struct Pkcs12Certificate {
    std::vector<std::uint8_t> der;
    std::vector<std::uint8_t> local_key_id; // empty when the bag has none
    std::string friendly_name;              // UTF-8; empty when none
};

struct Pkcs12Contents {
    bool has_key = false;
    PrivateKey key; // checked like every key read
    std::vector<std::uint8_t> key_local_id;
    std::string key_friendly_name;
    std::vector<Pkcs12Certificate> certificates; // in the bundle's order
};

// Reads a bundle: the MAC is checked first (SHA-256 or SHA-1), then every
// safe is decrypted and every bag read; bags of other kinds (CRLs, secrets)
// are skipped. 0; kPkcs12BadEncoding; kPkcs12NoMac; kPkcs12MacUnsupported;
// kPkcs12MacMismatch (wrong passphrase or damage); kPkcs12ContentUnsupported;
// kPkcs12SeveralKeys; kKeyEncryptionLegacy or kKeyEncryptionUnsupported for
// a safe or key in another scheme; kKeyIterationsOutOfRange;
// kKeyWrongPassphrase; or a code of the key reader for the key inside.
std::int32_t read_pkcs12(std::span<const std::uint8_t> bytes, const Passphrase& passphrase,
                         Pkcs12Contents* out);

// read_pkcs12 on a file of at most 16 MiB; kPkcs12FileCannotOpen or
// kPkcs12FileTooLarge besides.
std::int32_t read_pkcs12_file(const std::string& path, const Passphrase& passphrase,
                              Pkcs12Contents* out);

// True when the bytes look like a PKCS#12 bundle (a SEQUENCE starting with
// INTEGER 3), so that a front end can tell it from a key or certificate.
bool looks_like_pkcs12(std::span<const std::uint8_t> bytes);

} // namespace keys
