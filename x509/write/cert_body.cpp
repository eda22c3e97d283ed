/*
 * Assembles the to-be-signed body of a self-signed certificate. build_body_fields_now reads the
 * clock and draws a serial through stamp_now, then passes them to build_body_fields_der. That
 * function encodes version through subjectPublicKeyInfo as a run of elements with no outer header.
 * build_tbs_der adds the extensions and wraps both in one SEQUENCE. Every function returns 0 or
 * the first failing step's code, and writes *out only on success.
 */
#include "x509/write/cert_body.h"

#include <ctime>

#include "rsa/key_sizes.h"
#include "rsa/result_codes.h"
#include "x509/write/cert_extensions.h"
#include "x509/write/public_key_info.h"
#include "x509/write/result_codes.h"
#include "x509/write/serial_number.h"
#include "x509/write/sign_alg.h"

std::int32_t build_body_fields_der(const cert_input& input, const std::uint8_t serial[12],
                                   const cert_validity& validity, der_builder* out) {
    // The [0] wrapper holds INTEGER 2, which X.509 uses to mean version 3.
    constexpr std::uint8_t kVersion3[] = {der::kVersionWrapper, 0x03, der::kInteger, 0x01, 0x02};
    const auto key_bits = static_cast<std::uint32_t>(input.key_bits);
    // The size check covers only the legacy RSA buffers; a key object supplies its own SPKI.
    if (input.key == nullptr && !IsSupportedKeySize_rsa(key_bits))
        return kRsaBadKeySize;
    der_builder algorithm;
    if (!signature_algorithm(input.sign_scheme, &algorithm))
        return kSignSchemeUnknown;
    der_builder name;
    if (const std::int32_t rc = build_name_der(input.subject, &name); rc != 0)
        return rc;
    der_builder fields(kVersion3);
    fields.append(der_element(der::kInteger, std::span<const std::uint8_t>(serial, 12)));
    fields.append(algorithm);
    fields.append(name); // issuer: the certificate signs itself
    fields.append(der_seq(der_time(validity.not_before), der_time(validity.not_after)));
    // The same encoded name is appended again, this time as the subject.
    fields.append(name);
    fields.append(input.key != nullptr
                      ? build_spki_der(*input.key)
                      : build_spki_der(input.modulus, input.public_exponent, key_bits));
    *out = std::move(fields);
    return 0;
}

std::int32_t build_tbs_der(const cert_input& input, const std::uint8_t serial[12],
                           const cert_validity& validity, der_builder* out) {
    der_builder fields, extensions;
    if (const std::int32_t rc = build_body_fields_der(input, serial, validity, &fields); rc != 0)
        return rc;
    if (const std::int32_t rc = build_extensions_der(input, &extensions); rc != 0)
        return rc;
    *out = der_seq(fields, extensions);
    return 0;
}

std::int32_t stamp_now(const cert_input& input, cert_stamp* out) {
    // One reading of the clock for both ends.
    out->validity.not_before = utc_instant_from(std::time(nullptr));
    // validity_end derives not_after from not_before and validity_days; if it fails, the function
    // stops before a serial is drawn.
    if (!validity_end(out->validity.not_before, input.validity_days, &out->validity.not_after))
        return kValidityOutOfRange;
    return new_serial_number(out->serial);
}

std::int32_t build_body_fields_now(const cert_input& input, der_builder* out) {
    cert_stamp stamp;
    const std::int32_t rc = stamp_now(input, &stamp);
    if (rc != 0)
        return rc;
    return build_body_fields_der(input, stamp.serial, stamp.validity, out);
}
