#include "x509/write/cert_extensions.h"

#include <arpa/inet.h>

#include "hash/sha2.h"
#include "x509/der/oids.h"
#include "x509/write/result_codes.h"

namespace {

constexpr std::uint8_t kTrue[] = {der::kBoolean, 0x01, 0xFF};
// digitalSignature (bit 0), keyCertSign (5), cRLSign (6): one unused bit.
constexpr std::uint8_t kCaKeyUsageBits[] = {der::kBitString, 0x02, 0x01, 0x86};

der_builder plain_extension(std::span<const std::uint8_t> type, const der_builder& value) {
    return der_seq(der_oid(type), der_element(der::kOctetString, value));
}

der_builder critical_extension(std::span<const std::uint8_t> type, const der_builder& value) {
    return der_seq(der_oid(type), kTrue, der_element(der::kOctetString, value));
}

bool plain_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\0')
            return false;
    return true;
}

} // namespace

bool general_name(std::string_view text, der_builder* out) {
    if (text.empty() || !plain_ascii(text))
        return false;
    const std::string terminated(text);
    std::uint8_t address[16];
    if (inet_pton(AF_INET, terminated.c_str(), address) == 1)
        *out = der_element(der::kIpAddress, std::span<const std::uint8_t>(address, 4));
    else if (inet_pton(AF_INET6, terminated.c_str(), address) == 1)
        *out = der_element(der::kIpAddress, std::span<const std::uint8_t>(address, 16));
    else if (text.find('@') != std::string_view::npos)
        *out = der_element(der::kRfc822Name, text_span(text));
    else
        *out = der_element(der::kDnsName, text_span(text));
    return true;
}

bool alt_name_extension(std::span<const std::string> names, der_builder* out) {
    der_builder list;
    for (const std::string& name : names) {
        der_builder encoded;
        if (!general_name(name, &encoded))
            return false;
        list.prepend(encoded);
    }
    *out = plain_extension(oid::kSubjectAltName, list.wrap(der::kSequence));
    return true;
}

std::int32_t build_extensions_der(const cert_input& input, der_builder* out) {
    // The key identifier: SHA-256 of the modulus bytes as stored.
    std::uint8_t digest[32] = {};
    SHA2_BufferHash(input.modulus, static_cast<std::uint32_t>(input.key_bits / 8), 256, digest);
    const der_builder key_id = der_element(der::kOctetString, digest);

    der_builder list;
    list.append(plain_extension(oid::kSubjectKeyIdentifier, key_id));
    list.append(plain_extension(oid::kAuthorityKeyIdentifier,
                                der_seq(der_element(der::context_primitive(0), digest))));
    if (input.is_ca != 0) {
        // A CA certificate must say so critically and allow certificate
        // signing; cA FALSE is the default and so is left out otherwise.
        list.append(critical_extension(oid::kBasicConstraints, der_seq(kTrue)));
        list.append(critical_extension(oid::kKeyUsage, der_builder(kCaKeyUsageBits)));
    } else {
        list.append(plain_extension(oid::kBasicConstraints, der_seq()));
    }
    if (!input.alt_names.empty()) {
        der_builder names;
        if (!alt_name_extension(input.alt_names, &names))
            return kAltNameInvalid;
        list.append(names);
    }
    *out = der_element(der::kExtensionsWrapper, list.wrap(der::kSequence));
    return 0;
}
