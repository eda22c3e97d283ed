/*
 * Builds the certificates the local CA signs, and the validity and algorithm they need. issue_leaf
 * and issue_ocsp_responder each fill an extension plan of their own and pass it to sign_under_ca.
 * That function adds the serial, issuer, key identifiers and the request's subject, key and
 * validity, builds the DER, then parses and verifies it under the CA before handing it out.
 * issue_ca_certificate does the same for the self-signed CA certificate. leaf_validity and
 * issuing_algorithm fill a leaf_request's validity and signature algorithm from the loaded CA.
 */
#include "ca/profile.h"

#include <ctime>

#include "bignum/random.h"
#include "ca/result_codes.h"
#include "der/der_time.h"
#include "der/oids.h"
#include "x509/read/verify_signature.h"
#include "x509/write/issued_cert.h"
#include "x509/write/public_key_info.h"
#include "x509/write/result_codes.h"

namespace {

std::int64_t seconds_of(const utc_instant& at) {
    // timegm reads the fields as UTC, matching the epoch seconds of the CA's not_after. std::tm
    // counts years from 1900 and months from 0, so 2030-03-15 becomes tm_year 130, tm_mon 2.
    std::tm fields{};
    fields.tm_year = at.year - 1900;
    fields.tm_mon = at.month - 1;
    fields.tm_mday = at.day;
    fields.tm_hour = at.hour;
    fields.tm_min = at.minute;
    fields.tm_sec = at.second;
    return static_cast<std::int64_t>(timegm(&fields));
}

} // namespace

std::uint16_t leaf_key_usage(bool signature_only) {
    // RSA leaves get 1 | 4 = 5 (digitalSignature and keyEncipherment); signature-only keys get 1.
    return signature_only ? kUsageDigitalSignature : kUsageDigitalSignature | kUsageKeyEncipherment;
}

x509::SigAlg issuing_algorithm(const LoadedCa& ca, bool pss) {
    // An elliptic-curve CA signs with whatever its key gives and ignores pss. An RSA CA uses PSS
    // with SHA-256 when asked or when its own certificate is PSS-signed, else PKCS #1 v1.5 with
    // SHA-256.
    if (ca.key.type == keys::KeyType::ec)
        return keys::signing_algorithm(ca.key);
    const x509::SigScheme scheme = x509::sig_alg_details(ca.certificate.signature_algorithm).scheme;
    return pss || scheme == x509::SigScheme::rsa_pss ? x509::SigAlg::rsa_pss_sha256
                                                     : x509::SigAlg::rsa_pkcs1_sha256;
}

std::int32_t leaf_validity(const LoadedCa& ca, std::optional<std::int32_t> days, cert_validity* out,
                           bool* clipped) {
    out->not_before = utc_instant_from(static_cast<std::time_t>(now_seconds()));
    if (!validity_end(out->not_before, days.value_or(kLeafDefaultDays), &out->not_after))
        return kValidityOutOfRange;
    *clipped = seconds_of(out->not_after) > ca.certificate.not_after;
    if (*clipped)
        out->not_after = utc_instant_from(static_cast<std::time_t>(ca.certificate.not_after));
    return 0;
}

namespace {

// What every end-entity certificate the CA signs shares beside the
// extensions the caller planned: a random serial, the CA as issuer and its
// key identifier, the request's subject, key and validity, read back and
// checked under the CA before any file is written; the record read is the
// one the job reports from.
std::int32_t sign_under_ca(const x509::Certificate& ca, const keys::PrivateKey& ca_key,
                           const leaf_request& leaf, issued_cert_parts& parts, der_builder* out,
                           x509::Certificate* issued) {
    parts.algorithm = leaf.algorithm;
    parts.validity = leaf.validity;
    parts.subject = leaf.subject;
    parts.subject_public_key_info = leaf.spki;
    // The subject key identifier comes from the request's public key bits, and the serial from 16
    // random bytes; a random failure stops before anything is built.
    const std::array<std::uint8_t, 20> key_id = key_identifier(leaf.subject_public_key);
    parts.extensions.subject_key_id = key_id;
    parts.extensions.basic_constraints = extension_plan::basic::end_entity;
    std::array<std::uint8_t, 16> serial{};
    if (const std::int32_t rc = random_serial(&serial); rc != 0)
        return rc;
    parts.serial = serial;
    parts.issuer = ca.bytes(ca.subject.der);
    // The CA's own key identifier; one worked out from its key when its
    // certificate carries none (a CA made elsewhere).
    std::array<std::uint8_t, 20> issuer_id{};
    // issuer_id is declared before the branch so that it still exists when the certificate is
    // built below.
    parts.extensions.authority_key_id = ca.bytes(ca.extensions.subject_key_id);
    if (parts.extensions.authority_key_id.empty()) {
        issuer_id = key_identifier(ca.bytes(ca.key.key));
        parts.extensions.authority_key_id = issuer_id;
    }
    der_builder certificate;
    if (const std::int32_t rc = build_issued_certificate(parts, ca_key, &certificate); rc != 0)
        return rc;
    // *out is set only once the parsed certificate verifies under the CA, so a failed check leaves
    // the caller's builder untouched.
    if (x509::read_certificate(certificate.bytes(), issued) != 0 ||
        x509::verify_certificate_signature(*issued, ca) != 0)
        return kCaIssuedCheckFailed;
    *out = std::move(certificate);
    return 0;
}

} // namespace

std::int32_t issue_leaf(const LoadedCa& ca, const leaf_request& leaf, der_builder* out,
                        x509::Certificate* issued) {
    // Server authentication is always listed, client authentication only when the request asks.
    std::vector<std::span<const std::uint8_t>> purposes{oid::kServerAuth};
    if (leaf.client)
        purposes.push_back(oid::kClientAuth);
    issued_cert_parts parts;
    extension_plan& e = parts.extensions;
    e.key_usage = leaf.key_usage;
    e.extended_key_usage = purposes;
    e.subject_alt_names = leaf.alt_names;
    // A certificate without a subject names itself only in its alternative
    // names, which must then be critical.
    e.subject_alt_names_critical = leaf.subject.size() <= 2;
    e.crl_url = ca.crl_url;
    e.ocsp_url = ca.ocsp_url;
    e.ca_issuers_url = ca.ca_issuers_url;
    return sign_under_ca(ca.certificate, ca.key, leaf, parts, out, issued);
}

std::int32_t issue_ocsp_responder(const x509::Certificate& ca, const keys::PrivateKey& ca_key,
                                  const leaf_request& responder, der_builder* out,
                                  x509::Certificate* issued) {
    // Only OCSP signing, digitalSignature and no-check are set; no alternative names or URLs are
    // added.
    const std::span<const std::uint8_t> purposes[] = {oid::kOcspSigning};
    issued_cert_parts parts;
    extension_plan& e = parts.extensions;
    e.key_usage = kUsageDigitalSignature;
    e.extended_key_usage = purposes;
    e.ocsp_no_check = true;
    return sign_under_ca(ca, ca_key, responder, parts, out, issued);
}

std::int32_t issue_ca_certificate(const keys::PrivateKey& key, bool pss,
                                  std::span<const std::uint8_t> subject,
                                  const cert_validity& validity,
                                  std::span<const std::uint8_t> name_constraints, der_builder* out,
                                  x509::Certificate* made) {
    const der_builder spki = build_spki_der(key);
    const auto key_id = key_identifier(subject_public_key_der(key).bytes());
    std::array<std::uint8_t, 16> serial{};
    if (const std::int32_t rc = random_serial(&serial); rc != 0)
        return rc;
    issued_cert_parts parts;
    parts.serial = serial;
    parts.algorithm = keys::signing_algorithm(key, pss);
    parts.issuer = subject;
    parts.validity = validity;
    parts.subject = subject;
    parts.subject_public_key_info = spki.bytes();
    extension_plan& e = parts.extensions;
    // Self-signed: the issuer equals the subject, and one identifier serves as both subject and
    // authority key id.
    e.subject_key_id = key_id;
    e.authority_key_id = key_id;
    e.basic_constraints = extension_plan::basic::ca;
    e.path_len = 0; // it signs leaves only, never another CA
    e.key_usage = kUsageKeyCertSign | kUsageCrlSign | kUsageDigitalSignature;
    e.name_constraints = name_constraints;
    der_builder certificate;
    if (const std::int32_t rc = build_issued_certificate(parts, key, &certificate); rc != 0)
        return rc;
    // Verified against itself, since no other certificate signs it.
    if (x509::read_certificate(certificate.bytes(), made) != 0 ||
        x509::verify_certificate_signature(*made, *made) != 0)
        return kCaIssuedCheckFailed;
    *out = std::move(certificate);
    return 0;
}
