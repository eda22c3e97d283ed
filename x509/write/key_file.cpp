/*
 * Writes private key files. build_key_der turns the generator's little-endian RSA values into a
 * PKCS#1 RSAPrivateKey, and write_key_file hands that DER to the PEM writer. The keys::PrivateKey
 * overloads send RSA keys down that path, and send elliptic-curve keys or a chosen format through
 * keys::private_key_pem and publish_files at mode 0600. PKCS#12 bundles take the same owner-only
 * publishing path.
 */
#include "x509/write/key_file.h"

#include "x509/write/pem_writer.h"

der_builder build_key_der(const rsa_private_key& key) {
    // For 2048 bits, n and d are read as 256 bytes, and the primes and CRT values as 128 bytes
    // each; e is always read as 32 bytes.
    const std::uint64_t full = key.key_bits / 8, half = key.key_bits / 16;
    // Version 0 marks a two-prime key, matching the eight values that follow.
    constexpr std::uint8_t kVersion0[] = {der::kInteger, 0x01, 0x00};
    return der_seq(
        kVersion0, der_unsigned_integer_le(key.modulus, full),
        der_unsigned_integer_le(key.public_exponent, 32),
        der_unsigned_integer_le(key.private_exponent, full),
        der_unsigned_integer_le(key.prime1, half), der_unsigned_integer_le(key.prime2, half),
        der_unsigned_integer_le(key.exponent1, half), der_unsigned_integer_le(key.exponent2, half),
        der_unsigned_integer_le(key.coefficient, half));
}

std::int32_t write_key_file(const rsa_private_key& key, const char* key_path) {
    const der_builder der = build_key_der(key);
    return write_pem_file(der.bytes().data(), der.size(), key_path, kPemRsaPrivateKey);
}

std::int32_t write_private_key_file(const keys::PrivateKey& key, const char* key_path) {
    // An elliptic-curve key goes through the format overload as traditional. Each RSA vector must
    // hold at least the byte count build_key_der reads for its value.
    if (key.type == keys::KeyType::ec)
        return write_private_key_file(key, key_path, keys::KeyFileFormat::traditional, nullptr);
    const keys::RsaKey& k = key.rsa;
    return key_cert(k.bits, k.n.data(), k.e.data(), k.d.data(), k.p.data(), k.q.data(), k.dp.data(),
                    k.dq.data(), k.qinv.data(), key_path);
}

std::int32_t write_private_key_file(const keys::PrivateKey& key, const char* key_path,
                                    keys::KeyFileFormat format,
                                    const keys::Passphrase* passphrase) {
    keys::SecretBytes pem;
    // An encoding failure returns before publish_files, so no file is created or replaced.
    if (const std::int32_t rc = keys::private_key_pem(key, format, passphrase, &pem); rc != 0)
        return rc;
    const publish_file file{key_path, pem.bytes(), 0600};
    return write_code(
        publish_files(std::span<const publish_file>(&file, 1), publish_mode::replace));
}

// The bundle bytes are published exactly as given, replacing any existing file.
std::int32_t write_pkcs12_file(std::span<const std::uint8_t> bundle, const char* path) {
    const publish_file file{path, bundle, 0600};
    return write_code(
        publish_files(std::span<const publish_file>(&file, 1), publish_mode::replace));
}
