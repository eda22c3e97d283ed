/*
 * Turns parsed certificates into store rows and runs the jobs on recorded certificates.
 * open_ca_store opens a folder's store and seeds it with ca.crt when it has no CA certificate yet.
 * certificate_row derives every column from the parsed record, using certificate_profile and
 * key_algorithm_text. find_recorded, export_recorded and import_certificates look up, write out
 * and add rows. days_left, state_of and state_text report how a row stands at a given time.
 */
#include "ca/records.h"

#include <algorithm>
#include <filesystem>

#include "base/publish_files.h"
#include "ca/folder.h"
#include "ca/result_codes.h"
#include "ca/revocation.h"
#include "der/oids.h"
#include "inspect/names.h"
#include "pathval/describe.h"
#include "x509/read/cert_files.h"
#include "x509/read/verify_signature.h"
#include "x509/write/pem_writer.h"

opened_store open_ca_store(const std::string& folder, const std::string& db_url) {
    opened_store opened = open_store(folder, store_url_for(folder, db_url));
    if (!opened.status.ok())
        return opened;
    std::vector<std::uint8_t> recorded;
    if (opened.status = opened.store->ca_certificate(recorded); !opened.status.ok())
        return opened;
    // A recorded CA certificate is kept as it is; only an empty one is filled from ca.crt. If that
    // file cannot be read, the store comes back open with an ok status and still no CA
    // certificate.
    if (!recorded.empty())
        return opened;
    std::vector<x509::Certificate> certificates;
    if (x509::read_certificate_file(ca_folder_file(folder, kCaCertificateName), &certificates) == 0)
        opened.status = opened.store->set_ca_certificate(certificates.front().der);
    return opened;
}

bool has_purpose(const x509::Certificate& cert, std::span<const std::uint8_t> purpose) {
    for (const x509::Span& p : cert.extensions.ext_key_usage.purposes)
        if (oid::equals(cert.bytes(p), purpose))
            return true;
    return false;
}

std::string certificate_profile(const x509::Certificate& cert) {
    // The checks run in this order, so a CA certificate is "ca" whatever purposes it lists, and a
    // responder that also has server authentication is still "ocsp". A certificate without
    // extended key usage, or with neither server nor client, falls to "server".
    if (cert.extensions.basic_constraints.present && cert.extensions.basic_constraints.ca)
        return "ca";
    // A delegated OCSP responder, which the server renews itself.
    if (has_purpose(cert, oid::kOcspSigning))
        return "ocsp";
    const bool server = has_purpose(cert, oid::kServerAuth);
    const bool client = has_purpose(cert, oid::kClientAuth);
    if (server && client)
        return "both";
    return client ? "client" : "server";
}

std::string key_algorithm_text(const x509::Certificate& cert) {
    switch (cert.key.algorithm) {
    case x509::KeyAlgorithm::rsa:
        return "RSA " + std::to_string(cert.key.bits);
    case x509::KeyAlgorithm::rsa_pss:
        return "RSA-PSS " + std::to_string(cert.key.bits);
    case x509::KeyAlgorithm::ec:
        // Curves other than P-256, P-384 and P-521 give plain "EC"; other key algorithms give
        // "unknown".
        switch (cert.key.curve) {
        case x509::NamedCurve::p256:
            return "EC P-256";
        case x509::NamedCurve::p384:
            return "EC P-384";
        case x509::NamedCurve::p521:
            return "EC P-521";
        default:
            return "EC";
        }
    default:
        break;
    }
    return "unknown";
}

std::string serial_text(const x509::Certificate& cert) {
    return serial_hex(cert.bytes(cert.serial));
}

stored_certificate certificate_row(const x509::Certificate& cert, std::string made_by,
                                   std::string key_path, std::string certificate_path) {
    stored_certificate row;
    row.serial = serial_text(cert);
    const std::span<const std::uint8_t> subject = cert.bytes(cert.subject.der);
    row.subject_der.assign(subject.begin(), subject.end());
    row.subject_text = inspect::rfc4514(cert.subject, cert.der);
    for (const x509::GeneralName& name : cert.extensions.subject_alt_name)
        row.names.push_back(inspect::general_name_value(name, cert.der));
    row.not_before = cert.not_before;
    row.not_after = cert.not_after;
    row.key_algorithm = key_algorithm_text(cert);
    row.profile = certificate_profile(cert);
    row.fingerprint = pathval::fingerprint_text(cert);
    row.der = cert.der;
    row.made_by = std::move(made_by);
    // Absolute, so that the row still says where the files are when read
    // from another working folder.
    std::error_code ec;
    // An empty path stays an empty column rather than being made absolute.
    if (!key_path.empty())
        row.key_path = std::filesystem::absolute(key_path, ec).lexically_normal().string();
    if (!certificate_path.empty())
        row.certificate_path =
            std::filesystem::absolute(certificate_path, ec).lexically_normal().string();
    return row;
}

store_status find_recorded(certificate_store& store, const std::string& serial_or_name,
                           stored_certificate& out) {
    // store_serial gives an empty string for text that is not a serial. A serial that is not found
    // falls through to a name search, while any other store error is returned as it is.
    if (const std::string serial = store_serial(serial_or_name); !serial.empty()) {
        const store_status found = store.find_by_serial(serial, out);
        if (found.code != kStoreNotFound)
            return found;
    }
    std::vector<stored_certificate> named;
    if (const store_status found = store.find_by_name(serial_or_name, named); !found.ok())
        return found;
    if (named.empty())
        return {kStoreNotFound, serial_or_name};
    // The first row of the name search is the one returned.
    out = std::move(named.front());
    return {};
}

std::int32_t export_recorded(const stored_certificate& row, const std::string& path) {
    const std::string pem = pem_text(row.der, kPemCertificate);
    const publish_file file{path, text_bytes(pem)};
    // Written through publish_files in replace mode as a single file; write_code turns its result
    // into a plain code.
    return write_code(publish_files(std::span(&file, 1), publish_mode::replace));
}

std::vector<import_result> import_certificates(certificate_store& store,
                                               const x509::Certificate& ca,
                                               const std::vector<std::string>& files) {
    std::vector<import_result> results;
    for (const std::string& file : files) {
        std::vector<x509::Certificate> certificates;
        // A file that cannot be read yields one result with an empty serial and the reader's code,
        // and the next file is tried.
        if (const std::int32_t rc = x509::read_certificate_file(file, &certificates); rc != 0) {
            results.push_back({file, {}, rc});
            continue;
        }
        for (const x509::Certificate& cert : certificates) {
            import_result result{file, serial_text(cert), 0};
            // The issuer name must equal the CA's subject byte for byte, and the signature must
            // verify. The CA's own certificate passes both and is reported as already recorded
            // rather than inserted. Any other certificate takes the store's insert code, with
            // made_by "import".
            if (!std::ranges::equal(cert.bytes(cert.issuer.der), ca.bytes(ca.subject.der)) ||
                x509::verify_certificate_signature(cert, ca) != 0)
                result.code = kCaNotIssuedHere;
            else if (cert.der == ca.der)
                result.code = kStoreAlreadyRecorded;
            else
                result.code = store.insert_certificate(certificate_row(cert, "import")).code;
            results.push_back(std::move(result));
        }
    }
    return results;
}

std::int64_t days_left(std::int64_t not_after, std::int64_t now) {
    const std::int64_t seconds = not_after - now;
    // Rounds toward the earlier day: 1.5 days left gives 1, and 1 second past gives -1. 86401
    // seconds past gives (86401 + 86399) / 86400 = 2, so -2.
    return seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
}

recorded_state state_of(const stored_certificate& row, std::int64_t now) {
    // Revocation is checked first, so a revoked row reads revoked even after it ends. Expiring
    // covers the last 30 days inclusive, 2592000 seconds.
    if (row.state == certificate_state::revoked)
        return recorded_state::revoked;
    if (now >= row.not_after)
        return recorded_state::expired;
    if (now < row.not_before)
        return recorded_state::not_yet_valid;
    return row.not_after - now <= std::int64_t{kExpiringDays} * 86400 ? recorded_state::expiring
                                                                      : recorded_state::valid;
}

const char* state_text(recorded_state state) {
    switch (state) {
    case recorded_state::valid:
        return "valid";
    case recorded_state::expiring:
        return "expiring";
    case recorded_state::expired:
        return "expired";
    case recorded_state::not_yet_valid:
        return "not yet valid";
    case recorded_state::revoked:
        // revoked leaves the switch and shares the final return.
        break;
    }
    return "revoked";
}
