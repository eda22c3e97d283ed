/*
 * Encodes certificate extensions from an extension_plan made of spans and strings, which the
 * caller keeps alive until build_extensions returns. build_extensions writes each present
 * extension as SEQUENCE { OID, optional critical TRUE, OCTET STRING value } in a fixed order, then
 * wraps the list in a SEQUENCE and the [3] tag. build_extensions_der fills a plan for the
 * self-signed certificate from cert_input: key identifiers from a hash of the public key, basic
 * constraints and key usage from is_ca, and alternative names typed by general_name.
 * key_identifier and general_name are also called on their own.
 */
#include "x509/write/cert_extensions.h"

#include <arpa/inet.h>

#include "der/oids.h"
#include "hash/sha2.h"
#include "x509/write/result_codes.h"

namespace {

// DER BOOLEAN TRUE, whose content byte must be 0xFF; it is also the cA flag inside basic
// constraints.
constexpr std::uint8_t kTrue[] = {der::kBoolean, 0x01, 0xFF};

der_builder extension_element(std::span<const std::uint8_t> type, bool critical,
                              std::span<const std::uint8_t> value) {
    der_builder out = der_oid(type);
    // critical FALSE is the DEFAULT, so DER leaves the BOOLEAN out rather than writing FALSE.
    if (critical)
        out.append(kTrue);
    out.append(der_element(der::kOctetString, value));
    out.wrap(der::kSequence);
    return out;
}

der_builder plain_extension(std::span<const std::uint8_t> type, const der_builder& value) {
    return extension_element(type, false, value.bytes());
}

bool plain_ascii(std::string_view text) {
    // High bytes and NUL are refused; NUL matters because general_name passes the text to
    // inet_pton as a C string, which would stop at it.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\0')
            return false;
    return true;
}

// A BIT STRING of the named bits, bit 0 the first byte's top bit, without
// trailing zero bits (DER).
der_builder named_bits(std::uint16_t bits) {
    int top = 15;
    // Finds the highest set bit; for 0x61 (digitalSignature, keyCertSign, cRLSign) top becomes 6,
    // which gives one content byte with 7 - 6 = 1 unused bit.
    while (top > 0 && (bits & (1u << top)) == 0)
        --top;
    const int bytes = top / 8 + 1;
    std::uint8_t content[3] = {static_cast<std::uint8_t>(7 - top % 8), 0, 0};
    // Bit n goes into byte n/8, counted from that byte's top bit: for 0x61, bits 0, 5 and 6 give
    // 0x80|0x04|0x02 = 0x86, so the element is 03 02 01 86.
    for (int bit = 0; bit <= top; ++bit)
        if ((bits & (1u << bit)) != 0)
            content[1 + bit / 8] =
                static_cast<std::uint8_t>(content[1 + bit / 8] | (0x80u >> (bit % 8)));
    return der_element(der::kBitString,
                       std::span<const std::uint8_t>(content, static_cast<std::size_t>(bytes) + 1));
}

der_builder basic_constraints_value(const extension_plan& plan) {
    der_builder value;
    if (plan.basic_constraints == extension_plan::basic::ca) {
        value.append(kTrue);
        if (plan.path_len) {
            std::uint8_t le[4];
            // der_unsigned_integer_le takes the value as four little-endian bytes.
            for (int i = 0; i < 4; ++i)
                le[i] = static_cast<std::uint8_t>(*plan.path_len >> (8 * i));
            value.append(der_unsigned_integer_le(le, 4));
        }
    }
    value.wrap(der::kSequence);
    return value;
}

// The legacy self-signed names: the last one first.
bool reversed_general_names(std::span<const std::string> names, der_builder* out) {
    der_builder list;
    for (const std::string& name : names) {
        der_builder encoded;
        if (!general_name(name, &encoded))
            return false;
        // Prepending reverses the order, so names {a, b} are encoded as b then a; the first
        // refused name returns false with *out untouched.
        list.prepend(encoded);
    }
    *out = std::move(list.wrap(der::kSequence));
    return true;
}

} // namespace

der_builder build_extensions(const extension_plan& plan) {
    der_builder list;
    if (!plan.subject_key_id.empty())
        list.append(plain_extension(oid::kSubjectKeyIdentifier,
                                    der_element(der::kOctetString, plan.subject_key_id)));
    if (!plan.authority_key_id.empty())
        list.append(plain_extension(
            oid::kAuthorityKeyIdentifier,
            der_seq(der_element(der::context_primitive(0), plan.authority_key_id))));
    if (plan.basic_constraints != extension_plan::basic::none) {
        const bool ca = plan.basic_constraints == extension_plan::basic::ca;
        // Only a CA's basic constraints are marked critical.
        list.append(
            extension_element(oid::kBasicConstraints, ca, basic_constraints_value(plan).bytes()));
    }
    if (plan.key_usage != 0)
        list.append(extension_element(oid::kKeyUsage, true, named_bits(plan.key_usage).bytes()));
    if (!plan.extended_key_usage.empty()) {
        der_builder purposes;
        for (const std::span<const std::uint8_t> purpose : plan.extended_key_usage)
            purposes.append(der_oid(purpose));
        list.append(plain_extension(oid::kExtKeyUsage, purposes.wrap(der::kSequence)));
    }
    if (!plan.name_constraints.empty())
        list.append(extension_element(oid::kNameConstraints, true, plan.name_constraints));
    if (!plan.subject_alt_names.empty())
        list.append(extension_element(oid::kSubjectAltName, plan.subject_alt_names_critical,
                                      plan.subject_alt_names));
    // A uniformResourceIdentifier is [6] IA5String.
    const auto uri = [](std::string_view url) {
        return der_element(der::context_primitive(6), text_span(url));
    };
    if (!plan.crl_url.empty()) {
        // DistributionPoint { distributionPoint [0] { fullName [0] { URI } } }
        const der_builder full_name = der_element(der::context_constructed(0), uri(plan.crl_url));
        list.append(
            plain_extension(oid::kCrlDistributionPoints,
                            der_seq(der_seq(der_element(der::context_constructed(0), full_name)))));
    }
    if (!plan.ocsp_url.empty() || !plan.ca_issuers_url.empty()) {
        der_builder access;
        // When both are given, OCSP comes before caIssuers; each AccessDescription is SEQUENCE {
        // method OID, location URI }.
        if (!plan.ocsp_url.empty())
            access.append(der_seq(der_oid(oid::kAccessOcsp), uri(plan.ocsp_url)));
        if (!plan.ca_issuers_url.empty())
            access.append(der_seq(der_oid(oid::kAccessCaIssuers), uri(plan.ca_issuers_url)));
        list.append(plain_extension(oid::kAuthorityInfoAccess, access.wrap(der::kSequence)));
    }
    if (plan.ocsp_no_check) {
        // The extension value is a DER NULL.
        static constexpr std::uint8_t kNull[] = {0x05, 0x00};
        list.append(extension_element(oid::kOcspNoCheck, false, kNull));
    }
    // Even an empty plan yields the [3] wrapper around an empty SEQUENCE.
    return der_element(der::kExtensionsWrapper, list.wrap(der::kSequence));
}

std::array<std::uint8_t, 20> key_identifier(std::span<const std::uint8_t> subject_public_key) {
    std::uint8_t digest[32] = {};
    // The digest is 32 bytes; only its first 20 are kept.
    SHA2_BufferHash(subject_public_key.data(),
                    static_cast<std::uint32_t>(subject_public_key.size()), 256, digest);
    std::array<std::uint8_t, 20> id{};
    std::copy(digest, digest + id.size(), id.begin());
    return id;
}

bool general_name(std::string_view text, der_builder* out) {
    if (text.empty() || !plain_ascii(text))
        return false;
    // Makes a terminated copy, because inet_pton reads a C string.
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
    if (!reversed_general_names(names, &list))
        return false;
    *out = plain_extension(oid::kSubjectAltName, list);
    return true;
}

std::int32_t build_extensions_der(const cert_input& input, der_builder* out) {
    // The key identifier of the self-signed certificate: SHA-256 of the
    // modulus bytes as stored; for an elliptic-curve key the first 160 bits
    // of the SHA-256 of its point, as the local CA makes them.
    std::uint8_t digest[32] = {};
    // id points at the full 32-byte RSA digest unless the 20-byte elliptic-curve identifier
    // replaces it.
    std::span<const std::uint8_t> id(digest);
    // Declared outside the branch so that id still points at live bytes when build_extensions
    // runs.
    std::array<std::uint8_t, 20> point_id{};
    if (input.key != nullptr && input.key->type == keys::KeyType::ec) {
        point_id = key_identifier(input.key->ec.point);
        id = point_id;
    } else {
        SHA2_BufferHash(input.modulus, static_cast<std::uint32_t>(input.key_bits / 8), 256, digest);
    }
    extension_plan plan;
    // The certificate is self-signed, so the authority key identifier is the subject's own.
    plan.subject_key_id = id;
    plan.authority_key_id = id;
    // A CA certificate must say so critically and allow certificate signing
    // (digitalSignature, keyCertSign, cRLSign).
    plan.basic_constraints =
        input.is_ca != 0 ? extension_plan::basic::ca : extension_plan::basic::end_entity;
    // 0x61 sets bits 0, 5 and 6; an end entity gets no keyUsage extension at all.
    plan.key_usage = input.is_ca != 0 ? 0x61 : 0;
    // Owns the bytes that plan.subject_alt_names points into, so it must live until
    // build_extensions returns.
    der_builder names;
    if (!input.alt_names.empty()) {
        if (!reversed_general_names(input.alt_names, &names))
            return kAltNameInvalid;
        plan.subject_alt_names = names.bytes();
    }
    *out = build_extensions(plan);
    return 0;
}
