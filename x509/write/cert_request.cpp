/*
 * Builds and writes PKCS#10 certificate requests. build_certificate_request_der types each
 * alternative name with parse_typed_name and encodes the names as GeneralNames. It then makes the
 * CertificationRequestInfo through one of the two build_request_info_der overloads and signs it
 * with either a key object or the legacy RSA buffers. write_certificate_request stores the result
 * as PEM. cert_request_info and crt_request map the older interface, where the subject is six
 * pointers with byte lengths, onto the same path.
 */
#include "x509/write/cert_request.h"

#include <climits>
#include <vector>

#include "der/oids.h"
#include "rsa/key_sizes.h"
#include "rsa/result_codes.h"
#include "x509/write/pem_writer.h"
#include "x509/write/public_key_info.h"
#include "x509/write/result_codes.h"
#include "x509/write/sign_alg.h"
#include "x509/write/signed_structure.h"
#include "x509/write/typed_names.h"

namespace {

// Each text is taken by pointer and length, so it need not be NUL-terminated; each length must
// describe readable bytes.
x509::Subject subject_of(const char* country, const char* state, const char* locality,
                         const char* organization, const char* unit, const char* common_name,
                         const cert_name_lengths& lengths) {
    return {
        std::string(country, lengths.country),   std::string(state, lengths.state),
        std::string(locality, lengths.locality), std::string(organization, lengths.organization),
        std::string(unit, lengths.unit),         std::string(common_name, lengths.common_name)};
}

} // namespace

std::int32_t build_request_info_der(const x509::Subject& subject, std::uint32_t key_bits,
                                    const std::uint8_t* modulus,
                                    const std::uint8_t* public_exponent, der_builder* out,
                                    std::span<const std::uint8_t> alt_names) {
    // Checked before the modulus is read, so an unsupported size never reaches build_spki_der.
    if (!IsSupportedKeySize_rsa(key_bits))
        return kRsaBadKeySize;
    return build_request_info_der(subject, build_spki_der(modulus, public_exponent, key_bits), out,
                                  alt_names);
}

std::int32_t build_request_info_der(const x509::Subject& subject, const der_builder& spki,
                                    der_builder* out, std::span<const std::uint8_t> alt_names) {
    // INTEGER 0, meaning PKCS#10 version 1.
    constexpr std::uint8_t kVersion1[] = {der::kInteger, 0x01, 0x00};
    der_builder name;
    if (const std::int32_t rc = build_name_der(subject, &name); rc != 0)
        return rc;
    der_builder attributes;
    if (!alt_names.empty()) {
        // Attribute { extensionRequest, SET { Extensions } }, the
        // extensions written as a certificate's are.
        const der_builder extension =
            der_seq(der_oid(oid::kSubjectAltName), der_element(der::kOctetString, alt_names));
        // The subjectAltName carries no critical BOOLEAN, so it is requested as non-critical.
        attributes.append(
            der_seq(der_oid(oid::kExtensionRequest), der_element(der::kSet, der_seq(extension))));
    }
    // The [0] attributes field is written even when it is empty, because PKCS#10 does not make it
    // optional.
    attributes.wrap(der::kRequestAttributes);
    *out = der_seq(kVersion1, name, spki, attributes);
    return 0;
}

std::int32_t build_certificate_request_der(const cert_input& input, der_builder* request) {
    // A negative size would wrap to a huge unsigned value in the cast below.
    if (input.key_bits < 0)
        return kRsaBadKeySize;
    const auto bits = static_cast<std::uint32_t>(input.key_bits);
    std::vector<TypedName> names;
    for (const std::string& text : input.alt_names) {
        TypedName name;
        // The first name that parse_typed_name refuses ends the build with its code.
        if (const std::int32_t rc = parse_typed_name(text, &name); rc != 0)
            return rc;
        names.push_back(std::move(name));
    }
    // With no names the span is empty, so no extensionRequest attribute is written.
    const der_builder alt_names = names.empty() ? der_builder() : general_names_der(names);
    der_builder info;
    std::int32_t rc = 0;
    // A key object supplies its own SPKI and signs with the algorithm sig_alg_of derives from the
    // scheme; otherwise the RSA buffers supply a key_bits/8-byte modulus and private exponent, and
    // crt_key is used when set.
    if (input.key != nullptr) {
        rc = build_request_info_der(input.subject, build_spki_der(*input.key), &info,
                                    alt_names.bytes());
        if (rc == 0)
            rc = build_signed_der(info, *input.key, sig_alg_of(input.sign_scheme), request);
    } else {
        rc = build_request_info_der(input.subject, bits, input.modulus, input.public_exponent,
                                    &info, alt_names.bytes());
        if (rc == 0)
            rc = build_signed_der(
                info, rsa_signing_key{input.modulus, input.private_exponent, bits, input.crt_key},
                input.sign_scheme, request);
    }
    return rc;
}

std::int32_t write_certificate_request(const cert_input& input, const char* request_path) {
    der_builder request;
    if (const std::int32_t rc = build_certificate_request_der(input, &request); rc != 0)
        return rc;
    return write_pem_file(request.bytes().data(), request.size(), request_path,
                          kPemCertificateRequest);
}

std::int32_t cert_request_info(der_buffer* out, const char* country, const char* state,
                               const char* locality, const char* organization, const char* unit,
                               const char* common_name, const cert_name_lengths* lengths,
                               std::uint32_t key_bits, const std::uint8_t* modulus,
                               const std::uint8_t* public_exponent) {
    der_builder info;
    // lengths is dereferenced without a check; no alternative names are passed, so the attributes
    // are empty.
    const std::int32_t rc = build_request_info_der(
        subject_of(country, state, locality, organization, unit, common_name, *lengths), key_bits,
        modulus, public_exponent, &info);
    if (rc == 0)
        *out = info.release();
    return rc;
}

std::int32_t crt_request(std::uint64_t key_bits, const std::uint8_t* modulus,
                         const std::uint8_t* public_exponent, const std::uint8_t* private_exponent,
                         const char* country, const char* state, const char* locality,
                         const char* organization, const char* unit, const char* common_name,
                         const cert_name_lengths* lengths, const char* request_path,
                         std::uint64_t sign_scheme, const rsa_crt_key* crt_key) {
    cert_input input;
    // key_bits must fit cert_input's int32 field; 2^31 and above are refused here instead of being
    // truncated.
    if (key_bits > INT32_MAX)
        return kRsaBadKeySize;
    // A scheme number with no mapping fails before any other work is done.
    if (!x509::sign_scheme_from_number(sign_scheme, &input.sign_scheme))
        return kSignSchemeUnknown;
    input.subject = subject_of(country, state, locality, organization, unit, common_name, *lengths);
    input.modulus = modulus;
    input.public_exponent = public_exponent;
    input.private_exponent = private_exponent;
    input.key_bits = static_cast<std::int32_t>(key_bits);
    input.crt_key = crt_key;
    // alt_names stays empty and key stays null, so the legacy RSA signing path is taken.
    return write_certificate_request(input, request_path);
}
