/*
 * Writes OCSP messages. build_ocsp_response turns each answer into a SingleResponse and builds
 * ResponseData with a byKey responder ID and an optional nonce. It then signs that DER and wraps
 * the result as a BasicOCSPResponse inside a successful OCSPResponse. ocsp_error_response gives
 * unsigned, status-only replies. build_cert_id and build_ocsp_request produce the client's side.
 * Every time is written as GeneralizedTime.
 */
#include "x509/write/ocsp_writer.h"

#include <ctime>

#include "der/der_builder.h"
#include "der/der_tags.h"
#include "der/der_time.h"
#include "der/oids.h"
#include "x509/write/result_codes.h"
#include "x509/write/sign_alg.h"

namespace {

// Seconds since 1970 are converted to a UTC instant before encoding.
der_builder generalized(std::int64_t seconds) {
    return der_generalized_time(utc_instant_from(static_cast<std::time_t>(seconds)));
}

der_builder cert_status(const ocsp_single_answer& a) {
    // good is an empty [0], revoked a constructed [1] RevokedInfo, and unknown an empty [2].
    switch (a.status) {
    case ocsp_cert_status::good:
        return der_element(der::context_primitive(0));
    case ocsp_cert_status::revoked: {
        der_builder info = generalized(a.revoked_at);
        // The reason is written as a [0] EXPLICIT one-byte ENUMERATED holding the enum's value.
        if (a.reason) {
            const std::uint8_t value = static_cast<std::uint8_t>(*a.reason);
            info.append(der_element(der::context_constructed(0),
                                    der_element(der::kEnumerated, std::span(&value, 1))));
        }
        return std::move(info.wrap(der::context_constructed(1)));
    }
    case ocsp_cert_status::unknown:
        break;
    }
    // unknown, and any status value outside the three listed, ends up as [2].
    return der_element(der::context_primitive(2));
}

} // namespace

std::int32_t build_ocsp_response(const ocsp_response_parts& parts, const keys::PrivateKey& key,
                                 std::vector<std::uint8_t>* out) {
    der_builder algorithm;
    // Both checks run before anything is built: the scheme must have an identifier and the key
    // must be able to sign with it.
    if (!signature_algorithm(parts.algorithm, &algorithm) || !keys::can_sign(key, parts.algorithm))
        return kSignSchemeUnknown;
    der_builder responses;
    for (const ocsp_single_answer& a : parts.answers) {
        // A reason with no known text is refused before signing, using the CRL writer's input
        // code.
        if (a.reason && der::revocation_reason_text(*a.reason).empty())
            return kCrlBadInput;
        // The CertID bytes are copied as the request had them, without being parsed again.
        der_builder single(a.cert_id);
        single.append(cert_status(a));
        single.append(generalized(a.this_update));
        // A next_update of 0 omits the field; any other value is written in [0] EXPLICIT.
        if (a.next_update != 0)
            single.append(der_element(der::context_constructed(0), generalized(a.next_update)));
        responses.append(single.wrap(der::kSequence));
    }
    der_builder data;
    // ResponderID byKey is [2] around an OCTET STRING of the key hash; the version field is left
    // at its default by being omitted.
    data.append(der_element(der::context_constructed(2),
                            der_element(der::kOctetString, parts.responder_key_hash)));
    data.append(generalized(parts.produced_at));
    data.append(responses.wrap(der::kSequence));
    if (!parts.nonce.empty()) {
        const der_builder nonce =
            der_seq(der_oid(oid::kOcspNonce), der_element(der::kOctetString, parts.nonce));
        // The echoed nonce becomes the extnValue content as given, inside [1] EXPLICIT Extensions
        // holding a single Extension.
        data.append(der_element(der::context_constructed(1), der_seq(nonce)));
    }
    // The signature is taken over exactly these wrapped ResponseData bytes, so data must not
    // change after this point.
    data.wrap(der::kSequence);

    std::vector<std::uint8_t> signature;
    if (const std::int32_t rc = keys::sign_message(key, parts.algorithm, data.bytes(), &signature);
        rc != 0)
        return rc;
    der_builder basic = der_seq(data, algorithm, der_bit_string(signature));
    if (!parts.signer_certificate.empty()) {
        // With a delegated signer, the certs field is added as [0] EXPLICIT, a SEQUENCE holding
        // that single certificate.
        basic = der_seq(data, algorithm, der_bit_string(signature),
                        der_element(der::context_constructed(0),
                                    der_seq(der_builder(parts.signer_certificate))));
    }
    // responseStatus 0 means successful.
    const std::uint8_t successful[] = {der::kEnumerated, 0x01, 0x00};
    const der_builder response_bytes =
        der_seq(der_oid(oid::kOcspBasic), der_element(der::kOctetString, basic));
    const der_builder whole =
        der_seq(der_builder(successful), der_element(der::context_constructed(0), response_bytes));
    *out = whole.to_vector();
    return 0;
}

std::vector<std::uint8_t> ocsp_error_response(std::uint8_t status) {
    // Status 3 gives 30 03 0A 01 03; the byte is not checked against the listed statuses.
    return {der::kSequence, 0x03, der::kEnumerated, 0x01, status};
}

std::vector<std::uint8_t> build_cert_id(std::span<const std::uint8_t> hash_oid,
                                        std::span<const std::uint8_t> name_hash,
                                        std::span<const std::uint8_t> key_hash,
                                        std::span<const std::uint8_t> serial) {
    // The hash AlgorithmIdentifier carries NULL parameters.
    return der_seq(der_seq(der_oid(hash_oid), der_null()),
                   der_element(der::kOctetString, name_hash),
                   der_element(der::kOctetString, key_hash), der_element(der::kInteger, serial))
        .to_vector();
}

std::vector<std::uint8_t> build_ocsp_request(std::span<const std::vector<std::uint8_t>> cert_ids,
                                             std::span<const std::uint8_t> nonce) {
    der_builder list;
    for (const std::vector<std::uint8_t>& id : cert_ids)
        list.append(der_seq(der_builder(id)));
    list.wrap(der::kSequence); // requestList
    der_builder tbs = der_seq(list);
    if (!nonce.empty()) {
        // RFC 8954: the extnValue holds an OCTET STRING of the nonce.
        const der_builder value = der_element(der::kOctetString, nonce);
        const der_builder ext =
            der_seq(der_oid(oid::kOcspNonce), der_element(der::kOctetString, value));
        // requestExtensions is [2] EXPLICIT around one nonce Extension; version and requestorName
        // are omitted.
        tbs = der_seq(list, der_element(der::context_constructed(2), der_seq(ext)));
    }
    // The outer OCSPRequest carries no optionalSignature.
    return der_seq(tbs).to_vector();
}
