/*
 * Gathers the CA folder's status for display: whether ca.crt and ca.key exist, the certificate's
 * subject, validity and fingerprint, a key description, the permitted name subtrees, and whether
 * the key is readable by group or others or is under a passphrase. Early returns cover a folder
 * that cannot be named and a certificate that is missing or unreadable. Otherwise a single code
 * names the first problem found.
 */
#include "ca/show.h"

#include <cstdio>
#include <ctime>
#include <sys/stat.h>

#include "ca/folder.h"
#include "ca/result_codes.h"
#include "der/der_time.h"
#include "keys/result_codes.h"
#include "pathval/describe.h"
#include "x509/read/cert_files.h"
#include "x509/read/cert_record.h"
#include "x509/read/ip_text.h"

namespace {

std::string subtree_text(const x509::Certificate& cert, const x509::GeneralName& base) {
    const std::span<const std::uint8_t> value = cert.bytes(base.value);
    if (base.kind != x509::GeneralNameKind::ip)
        return std::string(reinterpret_cast<const char*>(value.data()), value.size());
    const std::size_t half = value.size() / 2;
    unsigned prefix = 0;
    for (std::size_t i = half; i < value.size(); ++i)
        for (unsigned bit = 0; bit < 8; ++bit)
            prefix += (value[i] >> bit) & 1u;
    return ip_address_text(value.first(half)) + "/" + std::to_string(prefix);
}

} // namespace

std::string utc_text(std::int64_t seconds) {
    const utc_instant at = utc_instant_from(static_cast<std::time_t>(seconds));
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", at.year, at.month, at.day,
                  at.hour, at.minute, at.second);
    return text;
}

ca_status ca_show(const std::string& given) {
    ca_status status;
    status.folder = resolve_ca_folder(given);
    if (status.folder.empty()) {
        status.code = kCaFolderUnknown;
        return status;
    }
    const std::string cert_path = ca_folder_file(status.folder, kCaCertificateName);
    const std::string key_path = ca_folder_file(status.folder, kCaKeyName);
    // Both presence flags are set before any return, so a missing certificate still reports
    // whether a key file is there.
    status.present = path_exists(cert_path);
    status.key_present = path_exists(key_path);
    if (!status.present) {
        status.code = kCaMissing;
        return status;
    }
    std::vector<x509::Certificate> certificates;
    if (const std::int32_t rc = x509::read_certificate_file(cert_path, &certificates); rc != 0) {
        status.code = rc;
        return status;
    }
    const x509::Certificate& cert = certificates.front();
    status.subject = pathval::name_text(cert, cert.subject);
    status.not_before = cert.not_before;
    status.not_after = cert.not_after;
    status.fingerprint = pathval::fingerprint_text(cert);
    const x509::SigAlgDetails& alg = x509::sig_alg_details(cert.signature_algorithm);
    if (cert.key.algorithm == x509::KeyAlgorithm::ec)
        status.key_text = std::string(cert.key.curve == x509::NamedCurve::p384   ? "EC P-384"
                                      : cert.key.curve == x509::NamedCurve::p256 ? "EC P-256"
                                                                                 : "EC") +
                          ", " + std::string(alg.display);
    else
        status.key_text = (cert.key.algorithm == x509::KeyAlgorithm::rsa ? "RSA " : "") +
                          std::to_string(cert.key.bits) + " bits, " + std::string(alg.display);
    for (const x509::GeneralSubtree& s : cert.extensions.name_constraints.permitted)
        status.permitted.push_back(subtree_text(cert, s.base));
    struct stat key_status {};
    // A key file readable by group or others is flagged; when stat fails, the flag stays false.
    if (::stat(key_path.c_str(), &key_status) == 0)
        status.key_exposed = (key_status.st_mode & (S_IRGRP | S_IROTH)) != 0;
    status.key_protected = ca_key_protected(status.folder);
    if (status.key_protected)
        status.key_text += "; key under a passphrase";
    const x509::Extensions& ext = cert.extensions;
    // Only one code is kept, checked in this order: not a CA, key file missing, then outside the
    // validity window, which includes a not_after equal to now.
    if (!ext.basic_constraints.present || !ext.basic_constraints.ca)
        status.code = kCaNotCa;
    else if (!status.key_present)
        status.code = kKeyFileCannotOpen;
    else if (const std::int64_t now = now_seconds(); now < cert.not_before || now >= cert.not_after)
        status.code = kCaExpired;
    return status;
}

bool ca_ends_within_a_year(const ca_status& status, std::int64_t now) {
    // True only for a CA that is present, not yet expired, and has under 365 days (31,536,000
    // seconds) left; an expired CA gives false.
    return status.present && status.not_after > now && status.not_after - now < 365 * 86400LL;
}
