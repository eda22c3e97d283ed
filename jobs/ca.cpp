/*
 * Runs a local certificate authority kept in one folder: ca_init creates a self-signed CA
 * certificate and key there, ca_issue generates a fresh key and a leaf certificate for given
 * names, ca_sign issues a leaf for the key and names in a certificate request, and ca_show,
 * ca_key_protected and ca_load_signing_key report on or hand out the folder's CA. Every entry
 * point resolves the folder first, and the issuing ones check their options before load_ca checks
 * that the certificate is a current CA matching its key. Leaves are built by issue_leaf, read back
 * and verified, then staged beside their targets by write_outputs and renamed into place. A
 * caller-owned atomic flag is polled so a job can stop before anything is published.
 */
#include "jobs/ca.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bignum/random.h"
#include "der/der_time.h"
#include "der/oids.h"
#include "hash/sha2.h"
#include "jobs/generate_inputs.h"
#include "jobs/key_match.h"
#include "jobs/result_codes.h"
#include "jobs/same_file.h"
#include "keys/key_reader.h"
#include "keys/private_key.h"
#include "keys/result_codes.h"
#include "rsa/result_codes.h"
#include "x509/read/cert_files.h"
#include "x509/read/cert_record.h"
#include "x509/read/ip_text.h"
#include "x509/read/name_constraints.h"
#include "x509/read/result_codes.h"
#include "x509/read/verify_signature.h"
#include "x509/write/cert_extensions.h"
#include "x509/write/issued_cert.h"
#include "x509/write/key_file.h"
#include "x509/write/name_builder.h"
#include "x509/write/pem_writer.h"
#include "x509/write/public_key_info.h"
#include "x509/write/result_codes.h"
#include "x509/write/typed_names.h"

namespace fs = std::filesystem;

namespace {

// RFC 5280's upper bound for a common name.
constexpr std::size_t kMaxCommonName = 64;

// keyUsage bits (RFC 5280 numbering).
constexpr std::uint16_t kDigitalSignature = 1u << 0;
constexpr std::uint16_t kKeyEncipherment = 1u << 2;
constexpr std::uint16_t kKeyCertSign = 1u << 5;
constexpr std::uint16_t kCrlSign = 1u << 6;

// A leaf's key signs (TLS handshakes); an RSA key may also take a key
// encrypted to it, which an elliptic-curve key cannot.
std::uint16_t leaf_key_usage(bool signature_only) {
    // With signature_only false the result has bits 0 and 2 set, the value 5; with true only bit
    // 0, the value 1. ca_issue passes whether the new key is EC, and ca_sign picks the argument
    // from the request's key algorithm.
    return signature_only ? kDigitalSignature : kDigitalSignature | kKeyEncipherment;
}

// Builds a failed outcome: stage says where the job stopped, code the reason, and subject the
// file, folder, option or name it concerns. Every other field of ca_outcome keeps its default, and
// callers return the result unchanged.
ca_outcome refused(ca_stage stage, std::int32_t code, std::string subject) {
    ca_outcome out;
    out.stage = stage;
    out.code = code;
    out.subject = std::move(subject);
    return out;
}

// A null pointer means the caller gave no way to cancel, so the job runs on to the end.
bool cancelled(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load();
}

std::string file_in(const std::string& folder, const char* name) {
    return (fs::path(folder) / name).string();
}

// Uses lstat, so a symbolic link counts as present even when its target is gone; ca_init therefore
// also refuses a folder holding a dangling link under either CA file name.
bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// An empty argument falls back to default_ca_folder, which can itself be empty; every caller
// reports that empty result as kCaFolderUnknown.
std::string resolve_folder(const std::string& given) {
    return given.empty() ? default_ca_folder() : given;
}

// Whole seconds since the epoch, the scale on which parsed certificates' not_before and not_after
// are compared here.
std::int64_t now_seconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Turns a broken-down UTC instant back into epoch seconds; timegm reads the fields as UTC rather
// than local time, so the value can be compared with certificate times in leaf_validity.
std::int64_t seconds_of(const utc_instant& at) {
    std::tm fields{};
    fields.tm_year = at.year - 1900;
    fields.tm_mon = at.month - 1;
    fields.tm_mday = at.day;
    fields.tm_hour = at.hour;
    fields.tm_min = at.minute;
    fields.tm_sec = at.second;
    return static_cast<std::int64_t>(timegm(&fields));
}

// A file beside the target that only becomes the target once complete.
std::string staging_path(const std::string& target) {
    // For a target /out/site.crt the result is /out/.site.crt followed by a fixed tag and twelve
    // lowercase hex digits from six random bytes: a hidden name in the same folder, so the later
    // rename stays within one file system.
    const fs::path path(target);
    std::uint8_t random[6] = {};
    RandomBuffer(sizeof random, random);
    std::string name = ".";
    name += path.filename().string();
    name += ".certivane-";
    for (std::uint8_t b : random) {
        name += "0123456789abcdef"[b >> 4];
        name += "0123456789abcdef"[b & 15];
    }
    return (path.parent_path() / name).string();
}

// An empty path stands for no staged file (a certificate-only job), so nothing is removed;
// unlink's result is not looked at.
void discard(const std::string& path) {
    if (!path.empty())
        ::unlink(path.c_str());
}

// Moves a finished file into place without ever replacing one that is
// there: the CA's files appear only where there were none.
int publish_new(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes the rename fail with EEXIST when the target is present, and that
    // errno goes back to ca_init, which maps it to ca_exists.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL or ENOSYS means the call or its flag is not supported here; any other error, EEXIST
    // included, is returned as it is.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without the no-replace rename: a hard link fails the same
    // way when the target exists.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    // Zero means the target now holds the staged file; nonzero values are errno codes, not this
    // program's result codes.
    return 0;
}

// Flushes the folder's own entries so the renames in ca_init reach the disk; if the folder cannot
// be opened, this does nothing.
void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The folder and the parents it needs; the folder itself owner-only, as it
// holds the CA's key.
std::int32_t make_folder(const std::string& folder) {
    // An existing directory is accepted with whatever mode it already has; only a folder created
    // here gets 0700. Returns 0 or kCaFolderUnusable.
    std::error_code ec;
    const fs::path path(folder);
    const fs::file_status status = fs::status(path, ec);
    if (fs::exists(status))
        return fs::is_directory(status) ? 0 : kCaFolderUnusable;
    // Parents are made with default permissions and any error is ignored; the mkdir and the final
    // status check decide success.
    if (path.has_parent_path() && !path.parent_path().empty())
        fs::create_directories(path.parent_path(), ec);
    // EEXIST is let through because the folder may have appeared since the status call; the check
    // below then makes sure it is a directory.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return kCaFolderUnusable;
    return fs::is_directory(fs::status(path, ec)) ? 0 : kCaFolderUnusable;
}

// Uppercase hex, two digits per byte; a separator of '\0' means none. For bytes AB 01 with ':' the
// result is AB:01, with nothing before the first pair.
std::string hex_pairs(std::span<const std::uint8_t> bytes, char separator) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        if (!out.empty() && separator != '\0')
            out += separator;
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Short labels for common attribute types; an empty view tells name_text to fall back to the raw
// type.
std::string_view attribute_label(std::span<const std::uint8_t> type) {
    if (oid::equals(type, oid::kCommonName))
        return "CN";
    if (oid::equals(type, oid::kOrganizationName))
        return "O";
    if (oid::equals(type, oid::kOrganizationalUnitName))
        return "OU";
    if (oid::equals(type, oid::kCountryName))
        return "C";
    if (oid::equals(type, oid::kStateOrProvinceName))
        return "ST";
    if (oid::equals(type, oid::kLocalityName))
        return "L";
    if (oid::equals(type, oid::kEmailAddress))
        return "emailAddress";
    return {};
}

// Renders a name as comma-separated type=value pairs in the order the certificate holds them. For
// text attributes CN then O the result is CN=a, O=b. Unknown types print as OID. plus the hex of
// the encoded identifier, and values not decoded as text print as # plus their hex.
std::string name_text(const x509::Certificate& cert, const x509::Name& name) {
    std::string out;
    for (const x509::NameAttribute& a : name.attributes) {
        if (!out.empty())
            out += ", ";
        const std::string_view label = attribute_label(cert.bytes(a.type));
        if (label.empty()) {
            out += "OID.";
            out += hex_pairs(cert.bytes(a.type), '\0');
        } else {
            out += label;
        }
        out += '=';
        if (a.is_string) {
            out += a.text;
        } else {
            out += '#';
            out += hex_pairs(cert.bytes(a.value), '\0');
        }
    }
    return out;
}

// Works on any record with a bytes() accessor and is used here on a request. Returns the first
// common name that was decoded as text, or empty when there is none, which ca_sign treats as
// having no names.
template <typename Record>
std::string common_name_of(const Record& record, const x509::Name& name) {
    for (const x509::NameAttribute& a : name.attributes)
        if (oid::equals(record.bytes(a.type), oid::kCommonName) && a.is_string)
            return a.text;
    return {};
}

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

// Maps typed names parsed from the command line to the kinds the constraint checks use; dns is
// both its own case and the fallback.
x509::GeneralNameKind general_name_kind(TypedNameKind kind) {
    switch (kind) {
    case TypedNameKind::ip:
        return x509::GeneralNameKind::ip;
    case TypedNameKind::email:
        return x509::GeneralNameKind::rfc822;
    case TypedNameKind::dns:
        break;
    }
    return x509::GeneralNameKind::dns;
}

// IP values are formatted as addresses; every other kind is taken byte for byte as text, with no
// check for printable characters.
std::string general_name_text(std::span<const std::uint8_t> value, x509::GeneralNameKind kind) {
    if (kind == x509::GeneralNameKind::ip)
        return ip_address_text(value);
    return std::string(reinterpret_cast<const char*>(value.data()), value.size());
}

// The CA read from its folder, checked as far as issuing needs.
struct LoadedCa {
    // The paths are filled in before any check so that refusals can name them, and is_input later
    // keeps outputs off both.
    std::string certificate_path;
    std::string key_path;
    x509::Certificate certificate;
    keys::PrivateKey key;
    // Set when the key file's facts say others can read it; it only reaches the outcome as a
    // warning and never stops issuing.
    bool key_exposed = false;
};

// Checks run in order and stop at the first failure: the certificate file is present and readable;
// it is a CA (basicConstraints with ca set, and keyCertSign when keyUsage is present); it is valid
// at this second; the key file is readable with the passphrase; and the key matches the
// certificate. On success it returns a default outcome and *ca holds both.
ca_outcome load_ca(const std::string& folder, const keys::Passphrase* passphrase, LoadedCa* ca) {
    ca->certificate_path = file_in(folder, kCaCertificateName);
    ca->key_path = file_in(folder, kCaKeyName);
    if (!exists(ca->certificate_path))
        return refused(ca_stage::no_ca, kCaMissing, folder);
    std::vector<x509::Certificate> certificates;
    if (const std::int32_t rc = x509::read_certificate_file(ca->certificate_path, &certificates);
        rc != 0)
        return refused(ca_stage::ca_unusable, rc, ca->certificate_path);
    // Only the first certificate in the file is used as the CA; any further ones are ignored.
    ca->certificate = std::move(certificates.front());
    const x509::Certificate& cert = ca->certificate;
    const x509::Extensions& ext = cert.extensions;
    if (!ext.basic_constraints.present || !ext.basic_constraints.ca ||
        (ext.key_usage.present && (ext.key_usage.bits & x509::kKeyCertSign) == 0))
        return refused(ca_stage::ca_unusable, kCaNotCa, ca->certificate_path);
    const std::int64_t now = now_seconds();
    // not_after is exclusive: at exactly that second the CA already counts as expired.
    if (now < cert.not_before || now >= cert.not_after)
        return refused(ca_stage::ca_unusable, kCaExpired, ca->certificate_path);
    keys::KeyFileFacts facts;
    if (const std::int32_t rc =
            keys::read_private_key_file(ca->key_path, &ca->key, &facts, passphrase);
        rc != 0)
        return refused(ca_stage::ca_unusable, rc, ca->key_path);
    ca->key_exposed = facts.readable_by_others;
    if (!key_belongs_to(ca->key, cert))
        return refused(ca_stage::ca_unusable, kKeyCertificateMismatch, ca->key_path);
    return {};
}

// An RSA CA signs with the scheme of its own certificate unless PSS is asked
// for; an elliptic-curve CA with ECDSA and its curve's hash.
x509::SigAlg issuing_algorithm(const LoadedCa& ca, bool pss) {
    // For EC the choice comes from keys::signing_algorithm on the key alone, so pss has no effect;
    // ca_issue refuses pss with a non-RSA CA beforehand, and the other callers pass false.
    if (ca.key.type == keys::KeyType::ec)
        return keys::signing_algorithm(ca.key);
    // An RSA CA whose own certificate is signed with PSS keeps using PSS for leaves even when pss
    // is false; SHA-256 is used either way.
    const x509::SigScheme scheme = x509::sig_alg_details(ca.certificate.signature_algorithm).scheme;
    return pss || scheme == x509::SigScheme::rsa_pss ? x509::SigAlg::rsa_pss_sha256
                                                     : x509::SigAlg::rsa_pkcs1_sha256;
}

// From now for `days` days (or the default), never past the CA's own end.
std::int32_t leaf_validity(const LoadedCa& ca, std::optional<std::int32_t> days, cert_validity* out,
                           bool* clipped) {
    // not_before is the present second; not_after comes from validity_end applied to it and the
    // day count, and a false return becomes kValidityOutOfRange.
    out->not_before = utc_instant_from(static_cast<std::time_t>(now_seconds()));
    if (!validity_end(out->not_before, days.value_or(kLeafDefaultDays), &out->not_after))
        return kValidityOutOfRange;
    *clipped = seconds_of(out->not_after) > ca.certificate.not_after;
    // Example: with 365 days asked and the CA ending in 100 days, not_after becomes the CA's own
    // end and *clipped is true, which the callers report as validity_clipped.
    if (*clipped)
        out->not_after = utc_instant_from(static_cast<std::time_t>(ca.certificate.not_after));
    return 0;
}

// What a leaf of the CA says about itself beside its names and key.
struct LeafPlan {
    // A 16-byte serial from random_serial, a 20-byte subject key identifier, and the extended key
    // usage identifiers the leaf will carry.
    std::array<std::uint8_t, 16> serial{};
    std::array<std::uint8_t, 20> key_id{};
    std::vector<std::span<const std::uint8_t>> purposes;
};

// Fills issued_cert_parts for an end-entity certificate and signs it with the CA key under
// algorithm. The DER is handed back only after it parses and its signature verifies against the CA
// certificate. subject, spki and alt_names are encoded DER borrowed from the caller;
// subject_public_key is the bare key, hashed into the subject key identifier. An empty Name
// encodes as a SEQUENCE tag and a zero length (two bytes), which is what the size test for a
// critical subjectAltName detects.
std::int32_t issue_leaf(const LoadedCa& ca, x509::SigAlg algorithm, const cert_validity& validity,
                        std::span<const std::uint8_t> subject, std::span<const std::uint8_t> spki,
                        std::span<const std::uint8_t> subject_public_key, std::uint16_t key_usage,
                        std::span<const std::uint8_t> alt_names, bool client, der_builder* out) {
    LeafPlan plan;
    if (const std::int32_t rc = random_serial(&plan.serial); rc != 0)
        return rc;
    plan.key_id = key_identifier(subject_public_key);
    // serverAuth is always included; clientAuth is added only when the caller asks, so every leaf
    // can serve a TLS server and optionally a client.
    plan.purposes.push_back(oid::kServerAuth);
    if (client)
        plan.purposes.push_back(oid::kClientAuth);
    issued_cert_parts parts;
    parts.serial = plan.serial;
    parts.algorithm = algorithm;
    parts.issuer = ca.certificate.bytes(ca.certificate.subject.der);
    parts.validity = validity;
    parts.subject = subject;
    parts.subject_public_key_info = spki;
    extension_plan& e = parts.extensions;
    e.subject_key_id = plan.key_id;
    // The CA's own key identifier; one worked out from its key when its
    // certificate carries none (a CA made elsewhere).
    std::array<std::uint8_t, 20> issuer_id{};
    e.authority_key_id = ca.certificate.bytes(ca.certificate.extensions.subject_key_id);
    if (e.authority_key_id.empty()) {
        // issuer_id is declared outside this branch so that the span stored in authority_key_id
        // still points at live bytes when build_issued_certificate reads it.
        issuer_id = key_identifier(ca.certificate.bytes(ca.certificate.key.key));
        e.authority_key_id = issuer_id;
    }
    e.basic_constraints = extension_plan::basic::end_entity;
    e.key_usage = key_usage;
    e.extended_key_usage = plan.purposes;
    e.subject_alt_names = alt_names;
    // A certificate without a subject names itself only in its alternative
    // names, which must then be critical.
    e.subject_alt_names_critical = subject.size() <= 2;
    der_builder certificate;
    if (const std::int32_t rc = build_issued_certificate(parts, ca.key, &certificate); rc != 0)
        return rc;
    // Read back and checked under the CA before any file is written.
    x509::Certificate issued;
    // A parse failure and a signature failure both become kCaIssuedCheckFailed, so a certificate
    // that does not verify never reaches a file.
    if (x509::read_certificate(certificate.bytes(), &issued) != 0 ||
        x509::verify_certificate_signature(issued, ca.certificate) != 0)
        return kCaIssuedCheckFailed;
    *out = std::move(certificate);
    return 0;
}

// A fresh key of the kind asked for.
std::int32_t fresh_key(const std::optional<keys::EcCurve>& curve, std::int32_t key_bits,
                       keys::PrivateKey* key) {
    // A set curve means an EC key, and key_bits is ignored; otherwise key_bits, already checked by
    // key_kind_rule in the callers, is the RSA size.
    if (curve)
        return keys::generate_ec_key(*curve, key);
    return keys::generate_rsa_key(static_cast<std::uint32_t>(key_bits), key);
}

// A key file in the clear as before, or PKCS#8 under the passphrase.
std::int32_t write_key(const keys::PrivateKey& key, const std::string& path,
                       const keys::Passphrase* passphrase) {
    // Without a passphrase the writer's default format is kept; with one, the key is written as
    // encrypted PKCS#8.
    if (passphrase == nullptr)
        return write_private_key_file(key, path.c_str());
    return write_private_key_file(key, path.c_str(), keys::KeyFileFormat::pkcs8_encrypted,
                                  passphrase);
}

// A passphrase for a new key file, checked before any key is drawn.
std::int32_t check_new_passphrase(const keys::Passphrase* passphrase) {
    // ca_init and ca_issue call this before loading the CA or generating a key, so a passphrase
    // that keys::check_passphrase rejects costs no key generation.
    return passphrase == nullptr ? 0 : keys::check_passphrase(*passphrase, false);
}

// Output files other than the CA's own and the input.
bool is_input(const std::string& path, const LoadedCa& ca, const std::string& input = {}) {
    // True when path is, as same_file judges it, the CA certificate, the CA key, or the input when
    // one is given.
    return same_file(path, ca.certificate_path) || same_file(path, ca.key_path) ||
           (!input.empty() && same_file(path, input));
}

// Writes the certificate (and the key, when there is one) beside their
// targets, then moves them into place, the key first.
ca_outcome write_outputs(const der_builder& certificate, const keys::PrivateKey* key,
                         const keys::Passphrase* key_passphrase, const std::string& cert_path,
                         const std::string& key_path, const std::atomic<bool>* cancel) {
    // Both staging names are made first; key_stage is empty when there is no key, and discard then
    // skips it.
    const std::string cert_stage = staging_path(cert_path);
    const std::string key_stage = key != nullptr ? staging_path(key_path) : std::string();
    if (key != nullptr) {
        if (const std::int32_t rc = write_key(*key, key_stage, key_passphrase); rc != 0)
            return refused(ca_stage::output_file, rc, key_path);
    }
    if (const std::int32_t rc = write_pem_file(certificate.bytes().data(), certificate.size(),
                                               cert_stage.c_str(), kPemCertificate);
        rc != 0) {
        discard(key_stage);
        return refused(ca_stage::output_file, rc, cert_path);
    }
    // Cancellation is checked once both staged files are complete and before anything is renamed,
    // so a cancelled job leaves no output behind.
    if (cancelled(cancel)) {
        discard(key_stage);
        discard(cert_stage);
        return refused(ca_stage::cancelled, kGenerateCancelled, {});
    }
    // std::rename replaces an existing target, so leaves may overwrite earlier files at key_path
    // and cert_path, unlike ca_init's publish_new. The key moves first, so the certificate is put
    // in place only after its key.
    if (key != nullptr && std::rename(key_stage.c_str(), key_path.c_str()) != 0) {
        discard(key_stage);
        discard(cert_stage);
        return refused(ca_stage::output_file, kWriteCannotReplace, key_path);
    }
    if (std::rename(cert_stage.c_str(), cert_path.c_str()) != 0) {
        discard(cert_stage);
        return refused(ca_stage::output_file, kWriteCannotReplace, cert_path);
    }
    // A successful outcome carries just the paths; the callers add the expiry, names and warnings.
    ca_outcome done;
    done.certificate_path = cert_path;
    done.key_path = key != nullptr ? key_path : std::string();
    return done;
}

} // namespace

// A non-empty environment override is returned as it stands. Otherwise XDG_DATA_HOME is used when
// it is an absolute path, then HOME plus .local/share, each with two fixed folder names appended,
// e.g. HOME=/home/u gives a folder under /home/u/.local/share. With none of these set, the result
// is empty.
std::string default_ca_folder() {
    if (const char* dir = std::getenv("CERTIVANE_CA_DIR"); dir != nullptr && *dir != '\0')
        return dir;
    std::string data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/')
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        data = std::string(home) + "/.local/share";
    else
        return {};
    return (fs::path(data) / "certivane" / "ca").string();
}

// The result is ./ plus the name's file stem, a dot and the extension, in the current folder. An
// unparsable name gives an empty path; ca_issue calls this only with a name that has already
// parsed.
std::string default_output_path(const std::string& first_name, const std::string& extension) {
    TypedName name;
    if (parse_typed_name(first_name, &name) != 0)
        return {};
    return "./" + file_stem_of(name) + "." + extension;
}

// The user name comes from the password database, else the USER variable, else is left empty; the
// host from gethostname, else empty. The joined text falls back to a fixed name when it is not
// valid UTF-8, and is then cut to kMaxCommonName characters.
std::string default_ca_common_name() {
    std::string user;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_name != nullptr)
        user = entry->pw_name;
    else if (const char* env = std::getenv("USER"); env != nullptr)
        user = env;
    char host[HOST_NAME_MAX + 1] = {};
    // One byte is held back so the buffer stays terminated even if gethostname truncates without
    // adding a terminator.
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = '\0';
    std::string name = "Certivane local CA " + user + "@" + host;
    if (!is_utf8(name))
        name = "Certivane local CA";
    // Cut at a character boundary.
    std::size_t characters = 0, cut = 0;
    // Bytes of the form 10xxxxxx continue a character, so only lead bytes are counted, and the
    // loop stops on the lead byte of the 65th character. A 70-character ASCII name gives cut 64;
    // with multibyte characters the cut lands between characters, never inside one.
    for (; cut < name.size(); ++cut) {
        if ((static_cast<unsigned char>(name[cut]) & 0xC0) != 0x80 && ++characters > kMaxCommonName)
            break;
    }
    return name.substr(0, cut);
}

// Example: 0 seconds gives 1970-01-01 00:00:00 UTC; snprintf keeps the text within the 40-byte
// buffer.
std::string utc_text(std::int64_t seconds) {
    const utc_instant at = utc_instant_from(static_cast<std::time_t>(seconds));
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", at.year, at.month, at.day,
                  at.hour, at.minute, at.second);
    return text;
}

// Every option is checked, the validity worked out and the passphrase tested before the CA files
// are looked for. Then the folder must hold neither CA file, a key is generated, and the
// self-signed certificate is built and verified. Finally both files are staged and published
// without replacing anything.
ca_outcome ca_init(const ca_init_params& params) {
    const std::string folder = resolve_folder(params.folder);
    if (folder.empty())
        return refused(ca_stage::invalid_input, kCaFolderUnknown, "--ca-dir");
    const std::string common_name =
        params.common_name.empty() ? default_ca_common_name() : params.common_name;
    if (const std::int32_t rc = text_rule(common_name, kMaxCommonName, true); rc != 0)
        return refused(ca_stage::invalid_input, rc, "--cn");
    if (const std::int32_t rc = text_rule(params.organization, kMaxCommonName, false); rc != 0)
        return refused(ca_stage::invalid_input, rc, "--org");
    if (const std::int32_t rc = key_kind_rule(params.curve.has_value(), params.key_bits); rc != 0)
        return refused(ca_stage::invalid_input, rc, "--bits");
    // PSS needs an RSA key, and here the key type is known from the options alone.
    if (params.curve && params.pss)
        return refused(ca_stage::invalid_input, kPssWithEcKey, "--pss");
    if (params.validity_days)
        if (const std::int32_t rc = days_rule(*params.validity_days); rc != 0)
            return refused(ca_stage::invalid_input, rc, "--days");
    std::vector<PermittedSubtree> permitted;
    for (const std::string& text : params.permitted) {
        PermittedSubtree subtree;
        if (const std::int32_t rc = parse_permitted_subtree(text, &subtree); rc != 0)
            return refused(ca_stage::invalid_input, rc, text);
        permitted.push_back(std::move(subtree));
    }
    cert_validity validity;
    validity.not_before = utc_instant_from(static_cast<std::time_t>(now_seconds()));
    if (!params.validity_days) {
        // The default is whole calendar years from now via add_calendar_years; an explicit day
        // count goes through validity_end, and its failure is reported against --days.
        validity.not_after = add_calendar_years(validity.not_before, kCaDefaultYears);
    } else if (!validity_end(validity.not_before, *params.validity_days, &validity.not_after)) {
        return refused(ca_stage::invalid_input, kValidityOutOfRange, "--days");
    }
    // Years past 9999 are refused even when the arithmetic worked, since certificate times carry a
    // four-digit year.
    if (validity.not_after.year > 9999)
        return refused(ca_stage::invalid_input, kValidityOutOfRange, "--days");

    if (const std::int32_t rc = check_new_passphrase(params.key_passphrase); rc != 0)
        return refused(ca_stage::invalid_input, rc, {});
    const std::string cert_path = file_in(folder, kCaCertificateName);
    const std::string key_path = file_in(folder, kCaKeyName);
    // This early check spares a key generation when a CA is already there; publish_new below still
    // refuses if a file appears in the meantime.
    if (exists(cert_path) || exists(key_path))
        return refused(ca_stage::ca_exists, kCaExists, folder);
    // make_folder's own code is not passed on; every failure is reported as kCaFolderUnusable.
    if (make_folder(folder) != 0)
        return refused(ca_stage::invalid_input, kCaFolderUnusable, folder);

    keys::PrivateKey key;
    if (const std::int32_t rc = fresh_key(params.curve, params.key_bits, &key); rc != 0)
        return refused(ca_stage::key_generation, rc, {});
    // Checked once the key exists, and again after staging and before publishing.
    if (cancelled(params.cancel))
        return refused(ca_stage::cancelled, kGenerateCancelled, {});

    der_builder subject;
    x509::Subject names;
    names.organization = params.organization;
    names.common_name = common_name;
    if (const std::int32_t rc = build_name_der(names, &subject); rc != 0)
        return refused(ca_stage::invalid_input, rc, "--cn");
    const der_builder spki = build_spki_der(key);
    // The identifier is derived from the bare public key and serves as both subject and authority
    // key identifier, since the CA signs itself.
    const auto key_id = key_identifier(subject_public_key_der(key).bytes());
    const der_builder constraints = name_constraints_der(permitted);
    std::array<std::uint8_t, 16> serial{};
    if (const std::int32_t rc = random_serial(&serial); rc != 0)
        return refused(ca_stage::signature, rc, {});
    issued_cert_parts parts;
    parts.serial = serial;
    parts.algorithm = keys::signing_algorithm(key, params.pss);
    // Issuer equals subject: the certificate is self-signed and is verified below with itself as
    // issuer.
    parts.issuer = subject.bytes();
    parts.validity = validity;
    parts.subject = subject.bytes();
    parts.subject_public_key_info = spki.bytes();
    extension_plan& e = parts.extensions;
    e.subject_key_id = key_id;
    e.authority_key_id = key_id;
    e.basic_constraints = extension_plan::basic::ca;
    e.path_len = 0; // it signs leaves only, never another CA
    e.key_usage = kKeyCertSign | kCrlSign | kDigitalSignature;
    // Name constraints appear only when at least one permitted subtree was given; otherwise
    // constraints is built but left out.
    if (!permitted.empty())
        e.name_constraints = constraints.bytes();
    der_builder certificate;
    if (const std::int32_t rc = build_issued_certificate(parts, key, &certificate); rc != 0)
        return refused(ca_stage::signature, rc, {});
    x509::Certificate made;
    // The new certificate must parse and verify under its own key before anything is written.
    if (x509::read_certificate(certificate.bytes(), &made) != 0 ||
        x509::verify_certificate_signature(made, made) != 0)
        return refused(ca_stage::signature, kCaIssuedCheckFailed, {});

    // Both files complete beside their places, then put there, never over
    // a file that appeared meanwhile.
    const std::string key_stage = staging_path(key_path);
    const std::string cert_stage = staging_path(cert_path);
    // The key is staged before the certificate and is published before it too.
    if (const std::int32_t rc = write_key(key, key_stage, params.key_passphrase); rc != 0)
        return refused(ca_stage::output_file, rc, key_path);
    if (const std::int32_t rc = write_pem_file(certificate.bytes().data(), certificate.size(),
                                               cert_stage.c_str(), kPemCertificate);
        rc != 0) {
        discard(key_stage);
        return refused(ca_stage::output_file, rc, cert_path);
    }
    if (cancelled(params.cancel)) {
        discard(key_stage);
        discard(cert_stage);
        return refused(ca_stage::cancelled, kGenerateCancelled, {});
    }
    // EEXIST means a CA file appeared since the early check and is reported as ca_exists; other
    // errors become kWriteCannotReplace.
    if (const int error = publish_new(key_stage, key_path); error != 0) {
        discard(key_stage);
        discard(cert_stage);
        return error == EEXIST ? refused(ca_stage::ca_exists, kCaExists, folder)
                               : refused(ca_stage::output_file, kWriteCannotReplace, key_path);
    }
    if (const int error = publish_new(cert_stage, cert_path); error != 0) {
        discard(key_path); // ours, published a moment ago: no CA without its certificate
        discard(cert_stage);
        return error == EEXIST ? refused(ca_stage::ca_exists, kCaExists, folder)
                               : refused(ca_stage::output_file, kWriteCannotReplace, cert_path);
    }
    // Makes the two new directory entries durable; its outcome is not checked.
    sync_folder(folder);
    ca_outcome done;
    done.certificate_path = cert_path;
    done.key_path = key_path;
    // not_after is taken from the parsed certificate rather than from validity.
    done.not_after = made.not_after;
    return done;
}

// The folder, names, options and output paths are checked first. Then the CA is loaded with
// ca_passphrase, outputs are kept off the CA's files, and every name, plus a DNS-like common name,
// is held to the CA's name constraints. Only after that is a key generated and the leaf issued and
// written.
ca_outcome ca_issue(const ca_issue_params& params) {
    const std::string folder = resolve_folder(params.folder);
    if (folder.empty())
        return refused(ca_stage::invalid_input, kCaFolderUnknown, "--ca-dir");
    if (params.names.empty())
        return refused(ca_stage::invalid_input, kCaNoNames, "NAME");
    std::vector<TypedName> names;
    for (const std::string& text : params.names) {
        TypedName name;
        if (const std::int32_t rc = parse_typed_name(text, &name); rc != 0)
            return refused(ca_stage::invalid_input, rc, text);
        names.push_back(std::move(name));
    }
    // With no --cn the first name's text becomes the common name; names a.test and b.test give CN
    // a.test, with both in subjectAltName.
    const std::string common_name =
        params.common_name.empty() ? names.front().text : params.common_name;
    if (const std::int32_t rc = text_rule(common_name, kMaxCommonName, true); rc != 0)
        return refused(ca_stage::invalid_input, rc, "--cn");
    if (const std::int32_t rc = key_kind_rule(params.curve.has_value(), params.key_bits); rc != 0)
        return refused(ca_stage::invalid_input, rc, "--bits");
    if (params.validity_days)
        if (const std::int32_t rc = days_rule(*params.validity_days); rc != 0)
            return refused(ca_stage::invalid_input, rc, "--days");
    // The defaults derive from the first name, which has already parsed, so they are ./ plus its
    // stem with .key and .crt.
    const std::string key_path =
        params.key_path.empty() ? default_output_path(names.front().text, "key") : params.key_path;
    const std::string cert_path = params.cert_path.empty()
                                      ? default_output_path(names.front().text, "crt")
                                      : params.cert_path;
    for (const std::string* path : {&key_path, &cert_path})
        if (const std::int32_t rc = path_rule(*path); rc != 0)
            return refused(ca_stage::invalid_input, rc, *path);
    // A single path for key and certificate would make the certificate's rename replace the key.
    if (same_file(key_path, cert_path))
        return refused(ca_stage::invalid_input, kKeyAndOutputSameFile, cert_path);

    if (const std::int32_t rc = check_new_passphrase(params.key_passphrase); rc != 0)
        return refused(ca_stage::invalid_input, rc, {});
    LoadedCa ca;
    if (ca_outcome loaded = load_ca(folder, params.ca_passphrase, &ca); !loaded.ok())
        return loaded;
    // The CA key type is known only after loading, so PSS is refused here for a non-RSA CA; --pss
    // governs the CA's signing, not the new key.
    if (params.pss && ca.key.type != keys::KeyType::rsa)
        return refused(ca_stage::invalid_input, kPssWithEcKey, "--pss");
    for (const std::string* path : {&key_path, &cert_path})
        if (is_input(*path, ca))
            return refused(ca_stage::invalid_input, kCaOutputIsInput, *path);
    // Each name is checked as its own kind: dns, ip, or email as rfc822.
    for (const TypedName& name : names) {
        if (!x509::name_within_constraints(ca.certificate, general_name_kind(name.kind),
                                           name.value()))
            return refused(ca_stage::not_permitted, kCaNameNotPermitted, name.text);
    }
    // Verifiers that find no DNS name in the alternative names check a common
    // name that looks like one against the constraints too.
    if (TypedName cn;
        parse_typed_name(common_name, &cn) == 0 && cn.kind == TypedNameKind::dns &&
        !x509::name_within_constraints(ca.certificate, x509::GeneralNameKind::dns, cn.value()))
        return refused(ca_stage::not_permitted, kCaNameNotPermitted, "--cn");
    cert_validity validity;
    bool clipped = false;
    if (const std::int32_t rc = leaf_validity(ca, params.validity_days, &validity, &clipped);
        rc != 0)
        return refused(ca_stage::invalid_input, rc, "--days");

    keys::PrivateKey key;
    if (const std::int32_t rc = fresh_key(params.curve, params.key_bits, &key); rc != 0)
        return refused(ca_stage::key_generation, rc, {});
    if (cancelled(params.cancel))
        return refused(ca_stage::cancelled, kGenerateCancelled, {});
    der_builder subject;
    x509::Subject subject_names;
    // The leaf subject holds only the common name, with no organization.
    subject_names.common_name = common_name;
    if (const std::int32_t rc = build_name_der(subject_names, &subject); rc != 0)
        return refused(ca_stage::invalid_input, rc, "--cn");
    const der_builder spki = build_spki_der(key);
    const der_builder alt_names = general_names_der(names);
    der_builder certificate;
    // Key usage follows the new key: an EC key gets digitalSignature only, and an RSA key also
    // gets keyEncipherment.
    if (const std::int32_t rc = issue_leaf(
            ca, issuing_algorithm(ca, params.pss), validity, subject.bytes(), spki.bytes(),
            subject_public_key_der(key).bytes(), leaf_key_usage(key.type == keys::KeyType::ec),
            alt_names.bytes(), params.client, &certificate);
        rc != 0)
        return refused(ca_stage::signature, rc, {});
    ca_outcome done =
        write_outputs(certificate, &key, params.key_passphrase, cert_path, key_path, params.cancel);
    if (!done.ok())
        return done;
    x509::Certificate issued;
    // Its return is not checked, because the same bytes already parsed inside issue_leaf.
    x509::read_certificate(certificate.bytes(), &issued);
    done.not_after = issued.not_after;
    done.validity_clipped = clipped;
    // A CA key readable by others is passed on as a warning only.
    done.ca_key_exposed = ca.key_exposed;
    for (const TypedName& name : names)
        done.names.push_back(name.text);
    return done;
}

// Issues a leaf for a request's own key. The request's signature is verified, key usage comes from
// its key algorithm, the names come from its subjectAltName or common name, and the default output
// name from the first of those. No new key is made, so only a certificate is written.
ca_outcome ca_sign(const ca_sign_params& params) {
    const std::string folder = resolve_folder(params.folder);
    if (folder.empty())
        return refused(ca_stage::invalid_input, kCaFolderUnknown, "--ca-dir");
    if (params.validity_days)
        if (const std::int32_t rc = days_rule(*params.validity_days); rc != 0)
            return refused(ca_stage::invalid_input, rc, "--days");
    x509::Request request;
    if (const std::int32_t rc = x509::read_request_file(params.request_path, &request); rc != 0)
        return refused(ca_stage::request_refused, rc, params.request_path);
    // A signature that simply does not match is reported with the request-specific code; other
    // verifier codes pass through unchanged.
    if (const std::int32_t rc = x509::verify_request_signature(request); rc != 0)
        return refused(ca_stage::request_refused,
                       rc == kVerifySignatureMismatch ? kCaRequestSignatureBad : rc,
                       params.request_path);
    // Starts as signature-only; only a plain RSA key gains keyEncipherment. An RSA-PSS key stays
    // signature-only, and any other algorithm is refused.
    std::uint16_t key_usage = leaf_key_usage(true);
    switch (request.key.algorithm) {
    case x509::KeyAlgorithm::rsa:
        key_usage = leaf_key_usage(false);
        break;
    case x509::KeyAlgorithm::ec:
    case x509::KeyAlgorithm::rsa_pss:
        break;
    default:
        return refused(ca_stage::request_refused, kCaRequestKeyUnsupported, params.request_path);
    }

    // The names: the requested subjectAltName as it is, or else the common
    // name when that is one.
    struct Named {
        x509::GeneralNameKind kind;
        std::span<const std::uint8_t> value;
    };
    std::vector<Named> named;
    std::span<const std::uint8_t> alt_names;
    der_builder from_common_name;
    TypedName common_name;
    std::string first_stem;
    // Both the extension and its parsed list must be present; the encoded extension value is then
    // reused unchanged as the leaf's subjectAltName.
    if (const x509::Extension* san = request.extensions.find(x509::ExtensionId::subject_alt_name);
        san != nullptr && !request.extensions.subject_alt_name.empty()) {
        alt_names = request.bytes(san->value);
        for (const x509::GeneralName& g : request.extensions.subject_alt_name)
            named.push_back({g.kind, request.bytes(g.value)});
    } else {
        // Without usable alternative names, the request's common name must parse as a typed name.
        // It is encoded as a single-entry subjectAltName held in from_common_name, which must
        // outlive alt_names.
        if (parse_typed_name(common_name_of(request, request.subject), &common_name) != 0)
            return refused(ca_stage::request_refused, kCaRequestNoNames, params.request_path);
        from_common_name = general_names_der(std::span<const TypedName>(&common_name, 1));
        alt_names = from_common_name.bytes();
        first_stem = file_stem_of(common_name);
        named.push_back({general_name_kind(common_name.kind), common_name.value()});
    }
    // With a subjectAltName, the stem comes from its first entry when that is a DNS name, IP or
    // email that parses. Otherwise it comes from the request file's name: req/web.csr gives web
    // and the default ./web.crt.
    if (first_stem.empty()) {
        const Named& first = named.front();
        TypedName name;
        if ((first.kind == x509::GeneralNameKind::dns || first.kind == x509::GeneralNameKind::ip ||
             first.kind == x509::GeneralNameKind::rfc822) &&
            parse_typed_name(general_name_text(first.value, first.kind), &name) == 0)
            first_stem = file_stem_of(name);
        else
            first_stem = fs::path(params.request_path).stem().string();
    }
    const std::string cert_path =
        params.cert_path.empty() ? "./" + first_stem + ".crt" : params.cert_path;

    if (const std::int32_t rc = path_rule(cert_path); rc != 0)
        return refused(ca_stage::invalid_input, rc, cert_path);
    LoadedCa ca;
    if (ca_outcome loaded = load_ca(folder, params.ca_passphrase, &ca); !loaded.ok())
        return loaded;
    // The certificate may not land on the CA's files or on the request being read.
    if (is_input(cert_path, ca, params.request_path))
        return refused(ca_stage::invalid_input, kCaOutputIsInput, cert_path);
    // Every entry of the request's subjectAltName is checked, whatever its kind, and a refusal
    // names the entry as text.
    for (const Named& n : named)
        if (!x509::name_within_constraints(ca.certificate, n.kind, n.value))
            return refused(ca_stage::not_permitted, kCaNameNotPermitted,
                           general_name_text(n.value, n.kind));
    cert_validity validity;
    bool clipped = false;
    if (const std::int32_t rc = leaf_validity(ca, params.validity_days, &validity, &clipped);
        rc != 0)
        return refused(ca_stage::invalid_input, rc, "--days");
    // Checked before signing; write_outputs checks again before renaming.
    if (cancelled(params.cancel))
        return refused(ca_stage::cancelled, kGenerateCancelled, {});
    der_builder certificate;
    // No PSS is asked for here, but an RSA CA still follows its own certificate's scheme.
    if (const std::int32_t rc = issue_leaf(
            ca, issuing_algorithm(ca, false), validity, request.bytes(request.subject.der),
            request.bytes(request.key.spki), request.bytes(request.key.key), key_usage, alt_names,
            params.client, &certificate);
        rc != 0)
        return refused(ca_stage::signature, rc, {});
    // With no key and no key path, only the certificate is staged and renamed, and the outcome's
    // key_path stays empty.
    ca_outcome done = write_outputs(certificate, nullptr, nullptr, cert_path, {}, params.cancel);
    if (!done.ok())
        return done;
    x509::Certificate issued;
    x509::read_certificate(certificate.bytes(), &issued);
    done.not_after = issued.not_after;
    done.validity_clipped = clipped;
    done.ca_key_exposed = ca.key_exposed;
    for (const Named& n : named)
        done.names.push_back(general_name_text(n.value, n.kind));
    return done;
}

// Gathers facts about the folder even when parts are missing: whether each file is present, then
// the subject, validity, a SHA-256 fingerprint, the key description, permitted subtrees and key
// protection. code keeps its default value only when the checks at the end find nothing.
ca_status ca_show(const std::string& given) {
    ca_status status;
    status.folder = resolve_folder(given);
    if (status.folder.empty()) {
        status.code = kCaFolderUnknown;
        return status;
    }
    const std::string cert_path = file_in(status.folder, kCaCertificateName);
    const std::string key_path = file_in(status.folder, kCaKeyName);
    status.present = exists(cert_path);
    status.key_present = exists(key_path);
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
    status.subject = name_text(cert, cert.subject);
    status.not_before = cert.not_before;
    status.not_after = cert.not_after;
    std::uint8_t digest[32] = {};
    // The fingerprint is SHA-256 over the whole DER certificate, shown as colon-separated
    // uppercase pairs: 32 bytes give 95 characters.
    SHA2_BufferHash(cert.der.data(), static_cast<std::uint32_t>(cert.der.size()), 256, digest);
    status.fingerprint = hex_pairs(digest, ':');
    const x509::SigAlgDetails& alg = x509::sig_alg_details(cert.signature_algorithm);
    // EC keys are shown by curve (P-256, P-384 or just EC) and RSA keys by size; any other
    // algorithm shows only its bit count. Each is followed by the signature algorithm's display
    // name.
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
    // stat follows links, unlike exists; the key counts as exposed when group or others may read
    // it. If stat fails, key_exposed keeps its default.
    if (::stat(key_path.c_str(), &key_status) == 0)
        status.key_exposed = (key_status.st_mode & (S_IRGRP | S_IROTH)) != 0;
    // This reads the key file a second time, without a passphrase, only to learn whether it is
    // encrypted.
    status.key_protected = ca_key_protected(status.folder);
    if (status.key_protected)
        status.key_text += "; key under a passphrase";
    const x509::Extensions& ext = cert.extensions;
    // Only one code is kept, in this precedence: not a CA, key file missing, outside its validity.
    // Unlike load_ca, this does not check keyUsage or whether the key matches the certificate.
    if (!ext.basic_constraints.present || !ext.basic_constraints.ca)
        status.code = kCaNotCa;
    else if (!status.key_present)
        status.code = kKeyFileCannotOpen;
    else if (const std::int64_t now = now_seconds(); now < cert.not_before || now >= cert.not_after)
        status.code = kCaExpired;
    return status;
}

bool ca_key_protected(const std::string& given) {
    const std::string folder = resolve_folder(given);
    if (folder.empty())
        return false;
    keys::PrivateKey key;
    keys::KeyFileFacts facts;
    keys::read_private_key_file(file_in(folder, kCaKeyName), &key, &facts);
    return facts.encrypted;
}

// Runs the same load_ca checks, then hands the certificate and key to the caller by move, together
// with the algorithm issuing_algorithm picks without PSS; out->folder is filled in even on
// failure.
ca_outcome ca_load_signing_key(const std::string& given, const keys::Passphrase* passphrase,
                               ca_signing_key* out) {
    out->folder = resolve_folder(given);
    if (out->folder.empty())
        return refused(ca_stage::invalid_input, kCaFolderUnknown, "--ca-dir");
    LoadedCa ca;
    if (ca_outcome loaded = load_ca(out->folder, passphrase, &ca); !loaded.ok())
        return loaded;
    out->algorithm = issuing_algorithm(ca, false);
    out->certificate = std::move(ca.certificate);
    out->key = std::move(ca.key);
    return {};
}
