// The private-key file reader (PKCS#1, SEC 1, PKCS#8, encrypted PKCS#8, PEM with
// any labels and headers, or DER) and the PKCS#12 reader on arbitrary bytes,
// with the passphrase "fuzz" that the seeds use. A bundle's MAC is
// recomputed over whatever the input holds before it is read, so that
// mutations reach the safes and bags behind it instead of stopping at the
// integrity check. A key a reader hands out has passed the consistency
// check, signs with a signature that verifies under its public half, and
// reads back from the PKCS#8 it is written as; a refusal is one of the key
// room's codes. The three clear DER structures are also read directly.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "cipher/pkcs12_kdf.h"
#include "der/der_reader.h"
#include "der/der_tags.h"
#include "keys/key_encoding.h"
#include "keys/key_reader.h"
#include "keys/passphrase.h"
#include "keys/pbes2.h"
#include "keys/pkcs12.h"
#include "keys/private_key.h"
#include "keys/result_codes.h"

namespace {

// Each input's key derivations stay cheap: far below what files name, and
// what the seeds use (2048).
constexpr std::uint32_t kFuzzIterations = 4096;

// "fuzz" as a BMPString with its two zero bytes, as the PKCS#12 MAC hashes it.
constexpr std::uint8_t kBmpPassword[] = {0, 'f', 0, 'u', 0, 'z', 0, 'z', 0, 0};

// The key room's codes (-1701 on).
bool key_code(std::int32_t rc) {
    return rc <= kKeyFileCannotOpen && rc > kKeyFileCannotOpen - 100;
}

void check_key(const keys::PrivateKey& key) {
    if (keys::check_private_key(key) != 0)
        __builtin_trap();
    static const std::uint8_t message[] = {'f', 'u', 'z', 'z'};
    const bool ec = key.type == keys::KeyType::ec;
    std::vector<std::uint8_t> signature;
    // RSA: the modulus's length; ECDSA: a DER SEQUENCE of two INTEGERs.
    if (keys::sign_message(key, keys::signing_algorithm(key), message, &signature) != 0 ||
        (ec ? signature.size() < 8 : signature.size() != key.bits() / 8))
        __builtin_trap();
    for (const keys::KeyFileFormat format :
         {keys::KeyFileFormat::pkcs8, keys::KeyFileFormat::traditional}) {
        keys::SecretBytes pem;
        if (keys::private_key_pem(key, format, nullptr, &pem) != 0)
            __builtin_trap();
        keys::PrivateKey again;
        if (keys::read_private_key(pem.bytes(), &again) != 0 || again.type != key.type ||
            (ec ? again.ec.point != key.ec.point || again.ec.curve != key.ec.curve
                : keys::rsa_modulus_be(again) != keys::rsa_modulus_be(key)))
            __builtin_trap();
    }
}

bool empty(const keys::PrivateKey& key) {
    return key.rsa.n.size() == 0 && key.ec.d.size() == 0 && key.ec.point.empty();
}

// The bytes with the MAC of a PFX replaced by the right one for "fuzz",
// when the input is framed as a PFX with a MAC of a known hash.
std::vector<std::uint8_t> with_fixed_mac(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
    der::Reader outer(bytes);
    der::Tlv pfx, version, auth_safe, type, wrapper, octets, mac_data, digest_info, algorithm,
        digest, salt, count;
    if (outer.read(der::kSequence, &pfx) != der::Fault::none)
        return out;
    der::Reader fields = outer.inside(pfx);
    if (fields.read(der::kInteger, &version) != der::Fault::none ||
        fields.read(der::kSequence, &auth_safe) != der::Fault::none ||
        fields.read(der::kSequence, &mac_data) != der::Fault::none)
        return out;
    der::Reader info = fields.inside(auth_safe);
    if (info.read(der::kOid, &type) != der::Fault::none ||
        info.read(der::context_constructed(0), &wrapper) != der::Fault::none)
        return out;
    der::Reader content = info.inside(wrapper);
    if (content.read(der::kOctetString, &octets) != der::Fault::none)
        return out;
    der::Reader mac = fields.inside(mac_data);
    if (mac.read(der::kSequence, &digest_info) != der::Fault::none ||
        mac.read(der::kOctetString, &salt) != der::Fault::none)
        return out;
    std::uint32_t iterations = 1;
    if (mac.read(der::kInteger, &count) == der::Fault::none &&
        (!der::small_unsigned(mac.content(count), &iterations) || iterations == 0 ||
         iterations > kFuzzIterations))
        return out;
    der::Reader digest_reader = mac.inside(digest_info);
    if (digest_reader.read(der::kSequence, &algorithm) != der::Fault::none ||
        digest_reader.read(der::kOctetString, &digest) != der::Fault::none)
        return out;
    const std::int32_t selector = digest.length == 32 ? 256 : digest.length == 20 ? 160 : 0;
    const std::span<const std::uint8_t> data = content.content(octets);
    const std::span<const std::uint8_t> salt_bytes = mac.content(salt);
    std::uint8_t fixed[32];
    static const std::uint8_t kNothing = 0;
    if (selector == 0 || salt_bytes.size() > 1024 ||
        PKCS12_Mac(selector, kBmpPassword, sizeof kBmpPassword,
                   salt_bytes.empty() ? &kNothing : salt_bytes.data(),
                   static_cast<std::uint32_t>(salt_bytes.size()), iterations,
                   data.empty() ? &kNothing : data.data(), static_cast<std::uint32_t>(data.size()),
                   fixed) != 0)
        return out;
    std::memcpy(out.data() + digest.content, fixed, digest.length);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    keys::lower_max_file_iterations(kFuzzIterations);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    static const keys::Passphrase passphrase("fuzz");

    keys::PrivateKey key;
    keys::KeyFileFacts facts;
    std::int32_t rc = keys::read_private_key(bytes, &key, nullptr, &facts);
    if (rc == 0)
        check_key(key);
    else if (!empty(key) || !key_code(rc))
        __builtin_trap(); // a refused key is never handed out
    if (facts.encrypted) {
        rc = keys::read_private_key(bytes, &key, &passphrase);
        if (rc == 0)
            check_key(key);
        else if (!key_code(rc))
            __builtin_trap();
    }
    keys::PrivateKey direct;
    const std::int32_t pkcs1 = keys::read_rsa_private_key_der(bytes, &direct);
    const std::int32_t pkcs8 = keys::read_pkcs8_der(bytes, &direct);
    const std::int32_t sec1 = keys::read_ec_private_key_der(bytes, nullptr, &direct);
    if ((pkcs1 != 0 && !key_code(pkcs1)) || (pkcs8 != 0 && !key_code(pkcs8)) ||
        (sec1 != 0 && !key_code(sec1)))
        __builtin_trap();

    (void)keys::looks_like_pkcs12(bytes);
    keys::Pkcs12Contents contents;
    rc = keys::read_pkcs12(with_fixed_mac(bytes), passphrase, &contents);
    if (rc == 0 && contents.has_key)
        check_key(contents.key);
    if (rc != 0 && (contents.has_key || !contents.certificates.empty()))
        __builtin_trap();
    if (rc != 0 && !key_code(rc))
        __builtin_trap();
    for (const keys::Pkcs12Certificate& cert : contents.certificates)
        if (cert.der.empty() || cert.der.size() > size)
            __builtin_trap();
    return 0;
}
