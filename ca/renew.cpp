/*
 * Renews a certificate the local CA signed, and lists the recorded certificates due for renewal.
 * ca_renew finds the old certificate by stored serial or by file, and checks that the CA signed it
 * and that it is neither revoked nor made through ACME. It makes a new key of the same kind unless
 * the key is reused, and issues a leaf with the old subject, names and key usage. It then
 * publishes the new files, keeping the old ones as ".1" copies, while recording a row that points
 * back at the old serial. due_for_renewal reads those renews links to skip certificates already
 * replaced.
 */
#include "ca/renew.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <unistd.h>

#include "base/publish_files.h"
#include "base/wipe.h"
#include "ca/key_match.h"
#include "ca/profile.h"
#include "ca/result_codes.h"
#include "der/oids.h"
#include "inspect/format.h"
#include "inspect/names.h"
#include "keys/key_encoding.h"
#include "keys/key_reader.h"
#include "keys/private_key.h"
#include "keys/result_codes.h"
#include "pathval/describe.h"
#include "x509/read/cert_files.h"
#include "x509/read/verify_signature.h"
#include "x509/write/input_rules.h"
#include "x509/write/pem_writer.h"
#include "x509/write/public_key_info.h"
#include "x509/write/result_codes.h"

namespace {

constexpr std::int64_t kDay = 86400;
// No certificate or key file of ours comes near it.
constexpr std::size_t kMaxKeptFile = std::size_t{1} << 20;

// A failed outcome: stage, code and the file or serial the code is about, with every other field
// left at its default.
ca_renew_outcome stopped(ca_stage stage, std::int32_t code, std::string subject) {
    ca_renew_outcome out;
    out.outcome.stage = stage;
    out.outcome.code = code;
    out.outcome.subject = std::move(subject);
    return out;
}

// A null flag means no cancellation was asked for.
bool cancelled(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load();
}

// The bytes of a file about to be replaced, to keep as its ".1" copy; an
// absent file keeps nothing. Wiped by the caller (it may be a key).
bool read_kept(const std::string& path, std::vector<std::uint8_t>* out, bool* present) {
    out->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // An absent file (ENOENT) is success with *present false; any other open error fails.
    if (fd < 0) {
        *present = false;
        return errno == ENOENT;
    }
    *present = true;
    std::uint8_t chunk[4096];
    for (;;) {
        // EINTR is retried and end of file (0) is success. A read error, or a file that would grow
        // past kMaxKeptFile (1 MiB), returns false. The stack chunk is wiped either way, since key
        // bytes pass through it.
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || out->size() + static_cast<std::size_t>(n) > kMaxKeptFile) {
            ::close(fd);
            wipe(chunk, sizeof chunk);
            return n == 0;
        }
        out->insert(out->end(), chunk, chunk + n);
    }
}

struct wiped_bytes {
    std::vector<std::uint8_t> bytes;
    // Wipes the kept bytes on every return path of ca_renew, since the old key file's contents may
    // sit in them.
    ~wiped_bytes() { wipe(bytes.data(), bytes.size()); }
};

std::string key_algorithm_text(const x509::PublicKey& key) {
    if (key.algorithm == x509::KeyAlgorithm::rsa)
        return "RSA " + std::to_string(key.bits);
    if (key.algorithm == x509::KeyAlgorithm::ec)
        return "EC " + std::string(inspect::curve_name(key.curve));
    return std::string(inspect::key_algorithm_name(key.algorithm));
}

bool has_purpose(const x509::Certificate& cert, std::span<const std::uint8_t> purpose) {
    return std::any_of(cert.extensions.ext_key_usage.purposes.begin(),
                       cert.extensions.ext_key_usage.purposes.end(),
                       [&](x509::Span p) { return oid::equals(cert.bytes(p), purpose); });
}

std::string fingerprint_hex(const x509::Certificate& cert) {
    std::string out;
    // Colons are dropped and A-F lowered, so "AB:0C" becomes "ab0c".
    for (const char c : pathval::fingerprint_text(cert))
        if (c != ':')
            out += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    return out;
}

// The new certificate's row, naming the files it is written to.
stored_certificate row_of(const x509::Certificate& cert, const std::string& profile,
                          const std::string& made_by, const std::string& cert_path,
                          const std::string& key_path, const std::string& renews) {
    stored_certificate row;
    row.serial = store_serial(inspect::plain_hex(cert.bytes(cert.serial)));
    row.subject_der.assign(cert.bytes(cert.subject.der).begin(),
                           cert.bytes(cert.subject.der).end());
    row.subject_text = inspect::rfc4514(cert.subject, cert.der);
    for (const x509::GeneralName& name : cert.extensions.subject_alt_name)
        row.names.push_back(inspect::general_name_value(name, cert.der));
    row.not_before = cert.not_before;
    row.not_after = cert.not_after;
    row.key_algorithm = key_algorithm_text(cert.key);
    row.profile = profile;
    row.fingerprint = fingerprint_hex(cert);
    row.der = cert.der;
    row.made_by = made_by;
    row.key_path = key_path;
    row.certificate_path = cert_path;
    // renews holds the old serial; due_for_renewal treats any row named there as already replaced.
    row.renews = renews;
    return row;
}

// The ".key" beside a ".crt" (or any certificate file).
std::string key_beside(const std::string& cert_path) {
    // "certs/web.crt" gives "certs/web.key". "certs.d/web" has its last dot before the last slash,
    // so it gives "certs.d/web.key". "web" gives "web.key".
    const std::size_t slash = cert_path.rfind('/');
    const std::size_t dot = cert_path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return cert_path + ".key";
    return cert_path.substr(0, dot) + ".key";
}

} // namespace

bool made_through_acme(const stored_certificate& row) {
    return row.made_by.rfind("acme", 0) == 0;
}

ca_renew_outcome ca_renew(const ca_renew_params& params, certificate_store& store) {
    const std::string folder = resolve_ca_folder(params.folder);
    if (folder.empty())
        return stopped(ca_stage::invalid_input, kCaFolderUnknown, {});
    // Every stop before the CA is loaded counts as invalid input; a days failure also names
    // ca_field::days, so the front end can point at that option.
    if (params.validity_days)
        if (const std::int32_t rc = days_rule(*params.validity_days); rc != 0) {
            ca_renew_outcome out = stopped(ca_stage::invalid_input, rc, {});
            out.outcome.field = ca_field::days;
            return out;
        }

    // The old certificate: its row, or its file (and its row when it has one).
    stored_certificate old_row;
    bool recorded = false;
    std::vector<x509::Certificate> read;
    std::string cert_path = params.cert_path;
    std::string key_path = params.key_path;
    // By serial, the row must exist and its DER must parse, and the files are the ones the row
    // names. A row without a certificate path cannot be renewed in place.
    if (!params.serial.empty()) {
        if (const store_status found = store.find_by_serial(params.serial, old_row); !found.ok())
            return stopped(ca_stage::invalid_input, found.code, params.serial);
        recorded = true;
        if (const std::int32_t rc = x509::certificates_from_bytes(old_row.der, &read); rc != 0)
            return stopped(ca_stage::invalid_input, rc, params.serial);
        cert_path = old_row.certificate_path;
        key_path = old_row.key_path;
        if (cert_path.empty())
            return stopped(ca_stage::invalid_input, kCaRenewNoFiles, params.serial);
    } else {
        if (const std::int32_t rc = x509::read_certificate_file(cert_path, &read); rc != 0)
            return stopped(ca_stage::invalid_input, rc, cert_path);
        if (key_path.empty())
            key_path = key_beside(cert_path);
        // Recorded for `renew --due`, which may run from any folder.
        std::error_code error;
        cert_path = std::filesystem::absolute(cert_path, error).lexically_normal().string();
        key_path = std::filesystem::absolute(key_path, error).lexically_normal().string();
        // By file, the certificate counts as recorded only when the store has a row with its
        // serial holding exactly the same DER.
        recorded = store
                       .find_by_serial(inspect::plain_hex(read.front().bytes(read.front().serial)),
                                       old_row)
                       .ok() &&
                   old_row.der == read.front().der;
    }
    const x509::Certificate& old = read.front();
    const std::string old_serial = store_serial(inspect::plain_hex(old.bytes(old.serial)));
    if (recorded && made_through_acme(old_row))
        return stopped(ca_stage::invalid_input, kCaRenewAcme, old_serial);
    if (recorded && old_row.state == certificate_state::revoked)
        return stopped(ca_stage::invalid_input, kCaRenewRevoked, old_serial);
    // A certificate signed with no key of ours (a request's) keeps its key:
    // only its holder can make a new one.
    const bool reuse_key = params.reuse_key || (recorded && old_row.key_path.empty());

    LoadedCa ca;
    {
        std::string subject;
        if (const std::int32_t rc = load_ca(folder, params.ca_passphrase, &ca, &subject); rc != 0)
            return stopped(rc == kCaMissing ? ca_stage::no_ca : ca_stage::ca_unusable, rc, subject);
    }
    // Only what this CA signed is renewed: the issuer bytes must equal the CA's subject and the
    // signature must verify.
    if (!std::ranges::equal(old.bytes(old.issuer.der),
                            ca.certificate.bytes(ca.certificate.subject.der)) ||
        x509::verify_certificate_signature(old, ca.certificate) != 0)
        return stopped(ca_stage::invalid_input, kCaNotIssuedHere,
                       cert_path.empty() ? old_serial : cert_path);
    const x509::Extension* san = old.extensions.find(x509::ExtensionId::subject_alt_name);
    // The new certificate copies the old alternative names verbatim, so a certificate without
    // names cannot be renewed.
    if (san == nullptr || old.extensions.subject_alt_name.empty())
        return stopped(ca_stage::invalid_input, kCaRequestNoNames, cert_path);

    // The key: the old public key again, or a new one of the same kind.
    keys::PrivateKey key;
    keys::SecretBytes key_pem;
    if (!reuse_key) {
        keys::PrivateKey old_key;
        keys::KeyFileFacts facts;
        // The old key is read only to learn whether it is encrypted: an encrypted key file stops
        // renewal with kCaRenewKeyProtected. Any other read failure, including a missing file,
        // does not.
        if (keys::read_private_key_file(key_path, &old_key, &facts) != 0 && facts.encrypted)
            return stopped(ca_stage::invalid_input, kCaRenewKeyProtected, key_path);
        // Same kind as the old public key: RSA with the same bit count, or EC on P-256 or P-384.
        // Any other key keeps kCaRequestKeyUnsupported.
        std::int32_t rc = kCaRequestKeyUnsupported;
        if (old.key.algorithm == x509::KeyAlgorithm::rsa)
            rc = keys::generate_rsa_key(old.key.bits, &key);
        else if (old.key.algorithm == x509::KeyAlgorithm::ec &&
                 old.key.curve == x509::NamedCurve::p256)
            rc = keys::generate_ec_key(keys::EcCurve::p256, &key);
        else if (old.key.algorithm == x509::KeyAlgorithm::ec &&
                 old.key.curve == x509::NamedCurve::p384)
            rc = keys::generate_ec_key(keys::EcCurve::p384, &key);
        if (rc != 0)
            return stopped(ca_stage::key_generation, rc, key_path);
        if (const std::int32_t pem_rc =
                keys::private_key_pem(key, keys::KeyFileFormat::traditional, nullptr, &key_pem);
            pem_rc != 0)
            return stopped(ca_stage::output_file, pem_rc, key_path);
    }
    // Checked once, after key generation and before signing; nothing has been written yet.
    if (cancelled(params.cancel))
        return stopped(ca_stage::cancelled, kGenerateCancelled, {});

    // The validity: as long as the old one unless told, never past the CA.
    const std::int64_t lifetime = old.not_after - old.not_before;
    // The old lifetime is rounded up to whole days and held to 1..36500. Exactly 90 days gives 90,
    // one second more gives 91, and a zero-length life gives 1.
    const std::int32_t days = params.validity_days.value_or(static_cast<std::int32_t>(
        std::clamp<std::int64_t>((lifetime + kDay - 1) / kDay, 1, 36500)));
    cert_validity validity;
    bool clipped = false;
    if (const std::int32_t rc = leaf_validity(ca, days, &validity, &clipped); rc != 0) {
        ca_renew_outcome out = stopped(ca_stage::invalid_input, rc, {});
        out.outcome.field = ca_field::days;
        return out;
    }

    const bool client = has_purpose(old, oid::kClientAuth);
    // Built only for a new key; with reuse_key, the old certificate's SubjectPublicKeyInfo and key
    // bits are used. leaf.spki and leaf.subject_public_key are spans over these builders' bytes,
    // so the builders stay alive until issue_leaf returns.
    const der_builder new_spki = reuse_key ? der_builder() : build_spki_der(key);
    const der_builder new_key_bits = reuse_key ? der_builder() : subject_public_key_der(key);
    leaf_request leaf;
    leaf.algorithm = issuing_algorithm(ca, false);
    leaf.validity = validity;
    leaf.subject = old.bytes(old.subject.der);
    leaf.spki = reuse_key ? old.bytes(old.key.spki) : new_spki.bytes();
    leaf.subject_public_key = reuse_key ? old.bytes(old.key.key) : new_key_bits.bytes();
    // The old key usage bits are kept when present; otherwise the default for the key type
    // applies, with RSA also getting keyEncipherment.
    leaf.key_usage = old.extensions.key_usage.present
                         ? old.extensions.key_usage.bits
                         : leaf_key_usage(old.key.algorithm != x509::KeyAlgorithm::rsa);
    leaf.alt_names = old.bytes(san->value);
    leaf.client = client;
    der_builder certificate;
    x509::Certificate issued;
    if (const std::int32_t rc = issue_leaf(ca, leaf, &certificate, &issued); rc != 0)
        return stopped(ca_stage::signature, rc, {});

    // The files: the old ones kept as ".1", the new ones in their place.
    wiped_bytes old_cert_bytes, old_key_bytes;
    bool old_cert_present = false, old_key_present = false;
    // The old contents are read before anything is written, so the ".1" copies hold the previous
    // files. With reuse_key, the key file is neither copied nor replaced.
    if (!read_kept(cert_path, &old_cert_bytes.bytes, &old_cert_present))
        return stopped(ca_stage::output_file, kWriteFailed, cert_path);
    if (!reuse_key && !read_kept(key_path, &old_key_bytes.bytes, &old_key_present))
        return stopped(ca_stage::output_file, kWriteFailed, key_path);
    const std::string cert_pem = pem_text(certificate.bytes(), kPemCertificate);
    std::vector<publish_file> files;
    // The files are listed as the old certificate's copy, the old key's copy, the new key and then
    // the new certificate; all key files get mode 0600.
    if (old_cert_present)
        files.push_back({cert_path + ".1", old_cert_bytes.bytes});
    if (old_key_present)
        files.push_back({key_path + ".1", old_key_bytes.bytes, 0600});
    if (!reuse_key)
        files.push_back({key_path, key_pem.bytes(), 0600});
    files.push_back({cert_path, text_bytes(cert_pem)});

    // A recorded row's profile carries over; otherwise the profile is "both" when the old
    // certificate had client authentication, else "server".
    const std::string profile =
        recorded && !old_row.profile.empty() ? old_row.profile : (client ? "both" : "server");
    const stored_certificate row =
        row_of(issued, profile, params.made_by, cert_path, key_path, old_serial);
    store_status recording;
    // The store insert runs as publish_files' callback. When it fails, the step is held and the
    // store's own code is returned, naming the old serial when that serial was already renewed.
    const publish_result placed = publish_files(files, publish_mode::replace, [&] {
        recording = store.insert_certificate(row);
        return recording.ok();
    });
    if (!placed.ok()) {
        if (placed.step == publish_step::held)
            return stopped(ca_stage::output_file, recording.code,
                           recording.code == kStoreAlreadyRenewed ? old_serial : recording.subject);
        ca_renew_outcome out =
            stopped(ca_stage::output_file, write_code(placed), files[placed.index].path);
        // Placing failed after the row was committed: the certificate is
        // recorded (ca export writes it again), the old files are back.
        out.new_serial = row.serial;
        out.old_serial = old_serial;
        return out;
    }
    ca_renew_outcome out;
    out.old_serial = old_serial;
    out.new_serial = row.serial;
    out.outcome.certificate_path = cert_path;
    // No key path is reported when the key was reused, since no key file was written.
    out.outcome.key_path = reuse_key ? std::string() : key_path;
    out.outcome.not_after = issued.not_after;
    out.outcome.validity_clipped = clipped;
    out.outcome.ca_key_exposed = ca.key_exposed;
    out.outcome.names = row.names;
    return out;
}

store_status due_for_renewal(certificate_store& store, std::int64_t now,
                             std::optional<std::int32_t> within_days,
                             std::vector<renewal_candidate>& out) {
    out.clear();
    // Every row is listed, and the serials some row renews are gathered first so that their
    // predecessors can be skipped.
    std::vector<stored_certificate> rows;
    if (store_status listed = store.list({}, rows); !listed.ok())
        return listed;
    std::set<std::string> renewed;
    for (const stored_certificate& row : rows)
        if (row.renews)
            renewed.insert(*row.renews);
    for (stored_certificate& row : rows) {
        // Skipped: revoked rows, rows already renewed, rows with no certificate file, the CA's own
        // certificate and OCSP responders.
        if (row.state == certificate_state::revoked || renewed.count(row.serial) != 0 ||
            row.certificate_path.empty() || row.profile == "ca" || row.profile == "ocsp")
            continue;
        const std::int64_t left = row.not_after - now;
        // With within_days, a row is due when fewer than that many days remain. Otherwise it is
        // due when less than a third of its life is left: a 90-day certificate becomes due with
        // under 30 days to go.
        const bool due = within_days ? left < static_cast<std::int64_t>(*within_days) * kDay
                                     : left * 3 < row.not_after - row.not_before;
        if (!due)
            continue;
        // ACME rows are listed with their flag set, since ca_renew itself refuses them.
        const bool acme = made_through_acme(row);
        out.push_back({std::move(row), acme});
    }
    return {};
}
