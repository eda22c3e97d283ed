/*
 * Builds certificates from explicit parts. random_serial draws a positive 16-byte serial.
 * build_issued_tbs lays out the TBSCertificate fields in X.509 order. build_issued_certificate
 * passes that body to build_signed_der to be signed with the chosen algorithm and key.
 */
#include "x509/write/issued_cert.h"

#include "bignum/random.h"
#include "bignum/result_codes.h"
#include "der/der_time.h"
#include "x509/write/result_codes.h"
#include "x509/write/sign_alg.h"
#include "x509/write/signed_structure.h"

std::int32_t random_serial(std::array<std::uint8_t, 16>* out) {
    // A failing source is reported rather than drawn from again forever.
    for (int draw = 0; draw < 64; ++draw) {
        // Each draw refills all 16 bytes; a nonzero code from the source is returned at once.
        const std::int32_t rc = RandomBuffer(static_cast<std::int32_t>(out->size()), out->data());
        if (rc != 0)
            return rc;
        (*out)[0] &= 0x7F;
        if ((*out)[0] != 0)
            return 0;
    }
    return kBignumRandomSourceFailed; // 64 zero first bytes: not a random source
}

std::int32_t build_issued_tbs(const issued_cert_parts& parts, der_builder* out) {
    // The [0] EXPLICIT version holds INTEGER 2, which is how v3 is encoded.
    constexpr std::uint8_t kVersion3[] = {der::kVersionWrapper, 0x03, der::kInteger, 0x01, 0x02};
    der_builder algorithm;
    // The algorithm is checked first, so nothing is assembled for a scheme without an identifier.
    if (!signature_algorithm(parts.algorithm, &algorithm))
        return kSignSchemeUnknown;
    der_builder fields(kVersion3);
    fields.append(der_element(der::kInteger, parts.serial));
    fields.append(algorithm);
    fields.append(parts.issuer);
    fields.append(der_seq(der_time(parts.validity.not_before), der_time(parts.validity.not_after)));
    fields.append(parts.subject);
    fields.append(parts.subject_public_key_info);
    fields.append(build_extensions(parts.extensions));
    *out = std::move(fields.wrap(der::kSequence));
    return 0;
}

std::int32_t build_issued_certificate(const issued_cert_parts& parts, const keys::PrivateKey& key,
                                      der_builder* out) {
    der_builder tbs;
    if (const std::int32_t rc = build_issued_tbs(parts, &tbs); rc != 0)
        return rc;
    return build_signed_der(tbs, key, parts.algorithm, out);
}
