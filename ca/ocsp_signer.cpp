/*
 * Reads, checks and times the CA folder's delegated OCSP responder. load_ocsp_signer accepts the
 * certificate only when it lists OCSP signing and verifies under the CA's certificate. It then
 * requires the key file to hold that certificate's private half. ocsp_signer_due and
 * ocsp_signer_lifetime_days decide when to replace it and for how long.
 */
#include "ca/ocsp_signer.h"

#include <algorithm>
#include <vector>

#include "ca/folder.h"
#include "ca/key_match.h"
#include "ca/records.h"
#include "ca/result_codes.h"
#include "der/oids.h"
#include "keys/key_reader.h"
#include "keys/result_codes.h"
#include "x509/read/cert_files.h"
#include "x509/read/verify_signature.h"

std::int32_t load_ocsp_signer(const ca_signing_key& ca, ocsp_signer* out, bool* present,
                              std::string* subject) {
    const std::string cert_path = ca_folder_file(ca.folder, kOcspSignerCertificateName);
    const std::string key_path = ca_folder_file(ca.folder, kOcspSignerKeyName);
    *present = path_exists(cert_path);
    if (!*present)
        return 0;
    *subject = cert_path;
    std::vector<x509::Certificate> certificates;
    if (const std::int32_t rc = x509::read_certificate_file(cert_path, &certificates); rc != 0)
        return rc;
    x509::Certificate& cert = certificates.front();
    // One this CA issued for OCSP signing; anything else would be answers
    // no client accepts.
    if (!has_purpose(cert, oid::kOcspSigning) ||
        x509::verify_certificate_signature(cert, ca.certificate) != 0)
        return kCaNotIssuedHere;
    *subject = key_path;
    if (const std::int32_t rc = keys::read_private_key_file(key_path, &out->key); rc != 0)
        return rc;
    if (!key_belongs_to(out->key, cert))
        return kKeyCertificateMismatch;
    subject->clear();
    out->algorithm = keys::signing_algorithm(out->key, x509::sig_alg_details(ca.algorithm).scheme ==
                                                           x509::SigScheme::rsa_pss);
    out->certificate = std::move(cert);
    return 0;
}

bool ocsp_signer_due(const x509::Certificate& certificate, std::int64_t now) {
    const std::int64_t life = certificate.not_after - certificate.not_before;
    // Example: a 7-day certificate lives 604800 s and becomes due once fewer than 201600 s (2 days
    // 8 hours) remain; a clock before not_before also counts as due.
    return now < certificate.not_before || (certificate.not_after - now) * 3 < life;
}

std::int32_t ocsp_signer_lifetime_days(const x509::Certificate& certificate) {
    const std::int64_t days = (certificate.not_after - certificate.not_before) / 86400;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(days, 1, kOcspSignerMaxDays));
}
