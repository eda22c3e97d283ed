/*
 * Carries out the CA's jobs: creating the CA, issuing a new key with its certificate, signing a
 * certificate request read from a file or from memory, and issuing an OCSP responder certificate.
 * Each job checks its inputs first. It then loads the CA (ca_init instead checks that none exists)
 * and opens the store, and only after that draws a key or signs. A signed certificate is recorded
 * in the store before publish places its files. Every failure comes back as a ca_outcome holding a
 * stage, a code, and either the text it concerns or the input field.
 */
#include "ca/issuance.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "base/publish_files.h"
#include "ca/ocsp_signer.h"
#include "ca/profile.h"
#include "ca/records.h"
#include "ca/result_codes.h"
#include "der/der_time.h"
#include "der/oids.h"
#include "keys/key_encoding.h"
#include "keys/private_key.h"
#include "keys/result_codes.h"
#include "x509/read/cert_files.h"
#include "x509/read/cert_record.h"
#include "x509/read/ip_text.h"
#include "x509/read/name_constraints.h"
#include "x509/read/result_codes.h"
#include "x509/read/verify_signature.h"
#include "x509/write/input_rules.h"
#include "x509/write/key_file.h"
#include "x509/write/name_builder.h"
#include "x509/write/pem_writer.h"
#include "x509/write/public_key_info.h"
#include "x509/write/result_codes.h"
#include "x509/write/typed_names.h"

namespace fs = std::filesystem;

namespace {

// Builds a failed outcome. The two overloads differ only in whether they name the offending text
// or file, or an input field.
ca_outcome refused(ca_stage stage, std::int32_t code, std::string subject) {
    ca_outcome out;
    out.stage = stage;
    out.code = code;
    out.subject = std::move(subject);
    return out;
}

ca_outcome refused(ca_stage stage, std::int32_t code, ca_field field) {
    ca_outcome out;
    out.stage = stage;
    out.code = code;
    out.field = field;
    return out;
}

bool cancelled(const std::atomic<bool>* cancel) {
    // A null cancel pointer means the job cannot be stopped.
    return cancel != nullptr && cancel->load();
}

ca_outcome load(const std::string& folder, const keys::Passphrase* passphrase, LoadedCa* ca) {
    std::string subject;
    const std::int32_t rc = load_ca(folder, passphrase, ca, &subject);
    if (rc == 0)
        return {};
    // A folder without ca.crt maps to the no_ca stage. Every other failure of load_ca, a wrong
    // passphrase included, maps to ca_unusable with the file it concerns.
    return refused(rc == kCaMissing ? ca_stage::no_ca : ca_stage::ca_unusable, rc, subject);
}

template <typename Record>
std::string common_name_of(const Record& record, const x509::Name& name) {
    // Only commonName attributes of a string type count. The first one found wins, and a name
    // without one gives an empty text.
    for (const x509::NameAttribute& a : name.attributes)
        if (oid::equals(record.bytes(a.type), oid::kCommonName) && a.is_string)
            return a.text;
    return {};
}

x509::GeneralNameKind general_name_kind(TypedNameKind kind) {
    switch (kind) {
    case TypedNameKind::ip:
        return x509::GeneralNameKind::ip;
    case TypedNameKind::email:
        return x509::GeneralNameKind::rfc822;
    case TypedNameKind::dns:
        break;
    }
    // dns is also the fallback for any kind the switch does not list.
    return x509::GeneralNameKind::dns;
}

std::string general_name_text(std::span<const std::uint8_t> value, x509::GeneralNameKind kind) {
    if (kind == x509::GeneralNameKind::ip)
        return ip_address_text(value);
    return std::string(reinterpret_cast<const char*>(value.data()), value.size());
}

// A fresh key of the kind asked for, unless the job is stopped meanwhile.
ca_outcome draw_key(const std::optional<keys::EcCurve>& curve, std::int32_t key_bits,
                    const std::atomic<bool>* cancel, keys::PrivateKey* key) {
    // A present curve selects an EC key; otherwise key_bits is the RSA size.
    const std::int32_t rc = curve
                                ? keys::generate_ec_key(*curve, key)
                                : keys::generate_rsa_key(static_cast<std::uint32_t>(key_bits), key);
    if (rc != 0)
        return refused(ca_stage::key_generation, rc, {});
    // Checked after generation, so a cancel that arrives while the key is being drawn discards it
    // before anything is signed.
    if (cancelled(cancel))
        return refused(ca_stage::cancelled, kGenerateCancelled, {});
    return {};
}

// A key file's text: in the clear as before (PKCS#1 or SEC 1), or PKCS#8
// under the passphrase.
std::int32_t key_text(const keys::PrivateKey& key, const keys::Passphrase* passphrase,
                      keys::SecretBytes* out) {
    // A null passphrase writes the key unencrypted in the traditional form.
    return keys::private_key_pem(key,
                                 passphrase == nullptr ? keys::KeyFileFormat::traditional
                                                       : keys::KeyFileFormat::pkcs8_encrypted,
                                 passphrase, out);
}

// A passphrase for a new key file, checked before any key is drawn.
std::int32_t check_new_passphrase(const keys::Passphrase* passphrase) {
    // Without a passphrase the key is written unencrypted, and there is nothing to check.
    return passphrase == nullptr ? 0 : keys::check_passphrase(*passphrase, false);
}

// Output files other than the CA's own and the input.
bool is_input(const std::string& path, const LoadedCa& ca, const std::string& input = {}) {
    // An output naming the CA's certificate, the CA's key or the input would overwrite a file the
    // job depends on.
    return same_file(path, ca.certificate_path) || same_file(path, ca.key_path) ||
           (!input.empty() && same_file(path, input));
}

// Puts the certificate (and the key, when there is one) in place, both or
// neither: a CA's own files only where there were none (keep_existing), an
// issued pair over earlier files. The stage and code of a failure, with
// the file it concerns.
ca_outcome publish(const der_builder& certificate, const keys::PrivateKey* key,
                   const keys::Passphrase* key_passphrase, const std::string& cert_path,
                   const std::string& key_path, publish_mode mode,
                   const std::atomic<bool>* cancel) {
    // The key text is rendered before the cancel check and before anything is placed, so an
    // encoding failure writes no file.
    keys::SecretBytes key_pem;
    if (key != nullptr)
        if (const std::int32_t rc = key_text(*key, key_passphrase, &key_pem); rc != 0)
            return refused(ca_stage::output_file, rc, key_path);
    if (cancelled(cancel))
        return refused(ca_stage::cancelled, kGenerateCancelled, {});
    const std::string cert_pem = pem_text(certificate.bytes(), kPemCertificate);
    std::vector<publish_file> files;
    // The key, when there is one, is file 0 and the certificate comes last, so files[placed.index]
    // names whichever failed. The key file is written mode 0600.
    if (key != nullptr)
        files.push_back({key_path, key_pem.bytes(), 0600});
    files.push_back({cert_path, text_bytes(cert_pem)});
    // An exists step maps to ca_exists with kCaExists. Every other failed step maps to output_file
    // with its code from write_code.
    if (const publish_result placed = publish_files(files, mode); !placed.ok())
        return refused(placed.step == publish_step::exists ? ca_stage::ca_exists
                                                           : ca_stage::output_file,
                       placed.step == publish_step::exists ? kCaExists : write_code(placed),
                       files[placed.index].path);
    ca_outcome done;
    done.certificate_path = cert_path;
    // A certificate-only publish, as sign_request does, leaves key_path empty in the outcome.
    done.key_path = key != nullptr ? key_path : std::string();
    return done;
}

// When set, this hook runs after each row is stored. A non-zero code turns the outcome into an
// output_file failure but keeps the serial, so no files are written.
ca_publish_hook publish_hook = nullptr;

// The folder's store, opened before any key is drawn so that a store that
// cannot be used costs nothing.
ca_outcome open_for(const std::string& folder, const std::string& db_url, opened_store* out) {
    *out = open_ca_store(folder, db_url);
    if (!out->status.ok())
        return refused(ca_stage::store, out->status.code, out->status.subject);
    return {};
}

// Nothing signed goes unrecorded: the row is committed before any file of
// the certificate exists, so a file never exists without its row.
ca_outcome record(certificate_store& store, const stored_certificate& row) {
    // A store failure that carries no subject of its own is reported against the store's location.
    if (const store_status done = store.insert_certificate(row); !done.ok())
        return refused(ca_stage::store, done.code,
                       done.subject.empty() ? store.where() : done.subject);
    ca_outcome recorded;
    recorded.serial = row.serial;
    if (publish_hook != nullptr)
        if (const std::int32_t rc = publish_hook(); rc != 0) {
            recorded.stage = ca_stage::output_file;
            recorded.code = rc;
            recorded.subject = row.certificate_path;
        }
    return recorded;
}

} // namespace

void set_ca_publish_hook(ca_publish_hook hook) {
    // Installs the hook; nullptr removes it.
    publish_hook = hook;
}

ca_outcome ca_init(const ca_init_params& params) {
    const std::string folder = resolve_ca_folder(params.folder);
    // The folder is unknown when neither CERTIVANE_CA_DIR nor HOME gives one.
    if (folder.empty())
        return refused(ca_stage::invalid_input, kCaFolderUnknown, ca_field::folder);
    // An empty common name takes the default built from the user and host names.
    const std::string common_name =
        params.common_name.empty() ? default_ca_common_name() : params.common_name;
    if (const std::int32_t rc = text_rule(common_name, kMaxCommonName, true); rc != 0)
        return refused(ca_stage::invalid_input, rc, ca_field::common_name);
    if (const std::int32_t rc = text_rule(params.organization, kMaxCommonName, false); rc != 0)
        return refused(ca_stage::invalid_input, rc, ca_field::organization);
    if (const std::int32_t rc = key_kind_rule(params.curve.has_value(), params.key_bits); rc != 0)
        return refused(ca_stage::invalid_input, rc, ca_field::key_bits);
    // PSS applies only to RSA keys, so an EC curve together with pss is refused.
    if (params.curve && params.pss)
        return refused(ca_stage::invalid_input, kPssWithEcKey, ca_field::scheme);
    if (params.validity_days)
        if (const std::int32_t rc = days_rule(*params.validity_days); rc != 0)
            return refused(ca_stage::invalid_input, rc, ca_field::days);
    std::vector<PermittedSubtree> permitted;
    for (const std::string& text : params.permitted) {
        PermittedSubtree subtree;
        // A bad subtree is reported with its own text rather than as a field.
        if (const std::int32_t rc = parse_permitted_subtree(text, &subtree); rc != 0)
            return refused(ca_stage::invalid_input, rc, text);
        permitted.push_back(std::move(subtree));
    }
    cert_validity validity;
    validity.not_before = utc_instant_from(static_cast<std::time_t>(now_seconds()));
    if (!params.validity_days) {
        // Without days, the end lies ten calendar years on, counted by the calendar rather than as
        // a fixed number of days.
        validity.not_after = add_calendar_years(validity.not_before, kCaDefaultYears);
    } else if (!validity_end(validity.not_before, *params.validity_days, &validity.not_after)) {
        return refused(ca_stage::invalid_input, kValidityOutOfRange, ca_field::days);
    }
    // Years above 9999 do not fit the four-digit year of an X.509 time, so such a lifetime is
    // refused even when validity_end accepted it.
    if (validity.not_after.year > 9999)
        return refused(ca_stage::invalid_input, kValidityOutOfRange, ca_field::days);

    // Checked before any folder, store or key exists, so a bad passphrase costs nothing.
    if (const std::int32_t rc = check_new_passphrase(params.key_passphrase); rc != 0)
        return refused(ca_stage::invalid_input, rc, {});
    const std::string cert_path = ca_folder_file(folder, kCaCertificateName);
    const std::string key_path = ca_folder_file(folder, kCaKeyName);
    // Either file being present means a CA is already there; neither file is touched.
    if (path_exists(cert_path) || path_exists(key_path))
        return refused(ca_stage::ca_exists, kCaExists, folder);
    // Only now is the folder created, after every input check has passed.
    if (make_ca_folder(folder) != 0)
        return refused(ca_stage::invalid_input, kCaFolderUnusable, folder);
    opened_store store;
    if (ca_outcome opened = open_for(folder, params.db_url, &store); !opened.ok())
        return opened;

    keys::PrivateKey key;
    if (ca_outcome drawn = draw_key(params.curve, params.key_bits, params.cancel, &key);
        !drawn.ok())
        return drawn;

    der_builder subject;
    x509::Subject names;
    names.organization = params.organization;
    names.common_name = common_name;
    if (const std::int32_t rc = build_name_der(names, &subject); rc != 0)
        return refused(ca_stage::invalid_input, rc, ca_field::common_name);
    // The constraints are always built but passed only when subtrees were given; an empty span
    // means none.
    const der_builder constraints = name_constraints_der(permitted);
    der_builder certificate;
    x509::Certificate made;
    if (const std::int32_t rc = issue_ca_certificate(
            key, params.pss, subject.bytes(), validity,
            permitted.empty() ? std::span<const std::uint8_t>() : constraints.bytes(), &certificate,
            &made);
        rc != 0)
        return refused(ca_stage::signature, rc, {});
    // The CA certificate is stored before its files exist, just as record stores an issued
    // certificate before publishing it.
    if (const store_status recorded = store.store->set_ca_certificate(made.der); !recorded.ok())
        return refused(ca_stage::store, recorded.code, store.store->where());
    // The folder's later commands find the database the CA was made with.
    if (!params.db_url.empty())
        if (const store_status written = write_store_url(folder, params.db_url); !written.ok())
            return refused(ca_stage::store, written.code, written.subject);

    // Never over a file that appeared meanwhile: a CA is never replaced.
    ca_outcome done = publish(certificate, &key, params.key_passphrase, cert_path, key_path,
                              publish_mode::keep_existing, params.cancel);
    // A ca_exists from publish is reported against the folder, as the check before creating the
    // folder reports it.
    if (done.stage == ca_stage::ca_exists)
        done.subject = folder;
    if (!done.ok())
        return done;
    // The certificate's end is reported only on success.
    done.not_after = made.not_after;
    return done;
}

ca_outcome ca_issue(const ca_issue_params& params) {
    const std::string folder = resolve_ca_folder(params.folder);
    if (folder.empty())
        return refused(ca_stage::invalid_input, kCaFolderUnknown, ca_field::folder);
    // At least one name is required. The first one supplies the default common name and the
    // default file names.
    if (params.names.empty())
        return refused(ca_stage::invalid_input, kCaNoNames, ca_field::names);
    std::vector<TypedName> names;
    for (const std::string& text : params.names) {
        TypedName name;
        if (const std::int32_t rc = parse_typed_name(text, &name); rc != 0)
            return refused(ca_stage::invalid_input, rc, text);
        names.push_back(std::move(name));
    }
    const std::string common_name =
        params.common_name.empty() ? names.front().text : params.common_name;
    if (const std::int32_t rc = text_rule(common_name, kMaxCommonName, true); rc != 0)
        return refused(ca_stage::invalid_input, rc, ca_field::common_name);
    if (const std::int32_t rc = key_kind_rule(params.curve.has_value(), params.key_bits); rc != 0)
        return refused(ca_stage::invalid_input, rc, ca_field::key_bits);
    if (params.validity_days)
        if (const std::int32_t rc = days_rule(*params.validity_days); rc != 0)
            return refused(ca_stage::invalid_input, rc, ca_field::days);
    // Default paths come from the first name, for example "./example.org.key" and
    // "./example.org.crt" in the current folder.
    const std::string key_path =
        params.key_path.empty() ? default_output_path(names.front(), "key") : params.key_path;
    const std::string cert_path =
        params.cert_path.empty() ? default_output_path(names.front(), "crt") : params.cert_path;
    for (const std::string* path : {&key_path, &cert_path})
        if (const std::int32_t rc = path_rule(*path); rc != 0)
            return refused(ca_stage::invalid_input, rc, *path);
    // The key and the certificate may not be the same file, since both are written.
    if (same_file(key_path, cert_path))
        return refused(ca_stage::invalid_input, kKeyAndOutputSameFile, cert_path);

    if (const std::int32_t rc = check_new_passphrase(params.key_passphrase); rc != 0)
        return refused(ca_stage::invalid_input, rc, {});
    LoadedCa ca;
    // The CA is loaded only after all input checks. ca_passphrase unlocks the CA's key, while
    // key_passphrase protects the new one.
    if (ca_outcome loaded = load(folder, params.ca_passphrase, &ca); !loaded.ok())
        return loaded;
    // Whether PSS is allowed depends on the CA's key, since the CA does the signing.
    if (params.pss && ca.key.type != keys::KeyType::rsa)
        return refused(ca_stage::invalid_input, kPssWithEcKey, ca_field::scheme);
    // Done after loading, because the CA's file paths are known only then.
    for (const std::string* path : {&key_path, &cert_path})
        if (is_input(*path, ca))
            return refused(ca_stage::invalid_input, kCaOutputIsInput, *path);
    opened_store store;
    if (ca_outcome opened = open_for(folder, params.db_url, &store); !opened.ok())
        return opened;
    for (const TypedName& name : names) {
        // Every requested name is checked against the CA's name constraints before a key is drawn,
        // so a refused name costs no key generation.
        if (!x509::name_within_constraints(ca.certificate, general_name_kind(name.kind),
                                           name.value()))
            return refused(ca_stage::not_permitted, kCaNameNotPermitted, name.text);
    }
    // Verifiers that find no DNS name in the alternative names check a common
    // name that looks like one against the constraints too; the first name,
    // when it is the common name, was checked above.
    if (TypedName cn;
        !params.common_name.empty() && parse_typed_name(common_name, &cn) == 0 &&
        cn.kind == TypedNameKind::dns &&
        !x509::name_within_constraints(ca.certificate, x509::GeneralNameKind::dns, cn.value()))
        return refused(ca_stage::not_permitted, kCaNameNotPermitted, ca_field::common_name);
    cert_validity validity;
    bool clipped = false;
    // clipped comes back to the caller as validity_clipped.
    if (const std::int32_t rc = leaf_validity(ca, params.validity_days, &validity, &clipped);
        rc != 0)
        return refused(ca_stage::invalid_input, rc, ca_field::days);

    keys::PrivateKey key;
    if (ca_outcome drawn = draw_key(params.curve, params.key_bits, params.cancel, &key);
        !drawn.ok())
        return drawn;
    der_builder subject;
    x509::Subject subject_names;
    subject_names.common_name = common_name;
    if (const std::int32_t rc = build_name_der(subject_names, &subject); rc != 0)
        return refused(ca_stage::invalid_input, rc, ca_field::common_name);
    const der_builder spki = build_spki_der(key);
    const der_builder alt_names = general_names_der(names);
    const der_builder subject_key = subject_public_key_der(key);
    leaf_request leaf;
    // The signature algorithm follows the CA's key, with PSS only when asked for.
    leaf.algorithm = issuing_algorithm(ca, params.pss);
    leaf.validity = validity;
    leaf.subject = subject.bytes();
    leaf.spki = spki.bytes();
    leaf.subject_public_key = subject_key.bytes();
    // The key-usage bits depend on whether the new key is EC. sign_request chooses them the same
    // way from the request's key algorithm.
    leaf.key_usage = leaf_key_usage(key.type == keys::KeyType::ec);
    leaf.alt_names = alt_names.bytes();
    leaf.client = params.client;
    der_builder certificate;
    x509::Certificate issued;
    if (const std::int32_t rc = issue_leaf(ca, leaf, &certificate, &issued); rc != 0)
        return refused(ca_stage::signature, rc, {});
    const ca_outcome recorded =
        record(*store.store, certificate_row(issued, params.made_by, key_path, cert_path));
    // A store failure, a hook failure or an empty serial stops the job before any file is written,
    // so no file exists without its row.
    if (!recorded.ok() || recorded.serial.empty())
        return recorded;
    // replace mode lets an issued pair overwrite earlier files at the same paths. No cancel
    // pointer is passed, because the certificate is already recorded.
    ca_outcome done = publish(certificate, &key, params.key_passphrase, cert_path, key_path,
                              publish_mode::replace, nullptr);
    // The serial is copied even when publishing fails, so the caller learns of a recorded
    // certificate whose files could not be written.
    done.serial = recorded.serial;
    if (!done.ok())
        return done;
    done.not_after = issued.not_after;
    done.validity_clipped = clipped;
    done.ca_key_exposed = ca.key_exposed;
    for (const TypedName& name : names)
        done.names.push_back(name.text);
    return done;
}

namespace {

// Signs a request already read: from a file for `sign`, from memory for the
// ACME server, which writes no file (`write_files` false) and takes the DER.
ca_outcome sign_request(const ca_sign_params& params, const std::string& folder,
                        const x509::Request& request, bool write_files,
                        std::vector<std::uint8_t>* issued_der) {
    // A signature mismatch becomes the CA's own kCaRequestSignatureBad; other verification codes
    // pass through unchanged.
    if (const std::int32_t rc = x509::verify_request_signature(request); rc != 0)
        return refused(ca_stage::request_refused,
                       rc == kVerifySignatureMismatch ? kCaRequestSignatureBad : rc,
                       params.request_path);
    // The default is leaf_key_usage(true), which EC and RSA-PSS keys keep. Only plain RSA switches
    // to false, and any other key algorithm is refused.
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
    // A subjectAltName extension holding at least one name is copied as it is. An absent or empty
    // one falls back to the common name.
    if (const x509::Extension* san = request.extensions.find(x509::ExtensionId::subject_alt_name);
        san != nullptr && !request.extensions.subject_alt_name.empty()) {
        alt_names = request.bytes(san->value);
        for (const x509::GeneralName& g : request.extensions.subject_alt_name)
            named.push_back({g.kind, request.bytes(g.value)});
    } else {
        // The subject's common name must then parse as a name. A single-entry general-names value
        // is built from it, and it also gives the file stem.
        if (parse_typed_name(common_name_of(request, request.subject), &common_name) != 0)
            return refused(ca_stage::request_refused, kCaRequestNoNames, params.request_path);
        from_common_name = general_names_der(std::span<const TypedName>(&common_name, 1));
        alt_names = from_common_name.bytes();
        first_stem = file_stem_of(common_name);
        named.push_back({general_name_kind(common_name.kind), common_name.value()});
    }
    // Without a stem from the common name, the first alternative name is used when it is a DNS, IP
    // or email name that parses. Otherwise the request file's stem is used, so "req/host.csr" with
    // a URI name gives "host".
    if (first_stem.empty() && write_files) {
        const Named& first = named.front();
        TypedName name;
        if ((first.kind == x509::GeneralNameKind::dns || first.kind == x509::GeneralNameKind::ip ||
             first.kind == x509::GeneralNameKind::rfc822) &&
            parse_typed_name(general_name_text(first.value, first.kind), &name) == 0)
            first_stem = file_stem_of(name);
        else
            first_stem = fs::path(params.request_path).stem().string();
    }
    // With write_files false, the given cert_path passes through, possibly empty, and is only
    // stored in the row.
    const std::string cert_path =
        !write_files || !params.cert_path.empty() ? params.cert_path : "./" + first_stem + ".crt";

    if (write_files)
        if (const std::int32_t rc = path_rule(cert_path); rc != 0)
            return refused(ca_stage::invalid_input, rc, cert_path);
    LoadedCa ca;
    if (ca_outcome loaded = load(folder, params.ca_passphrase, &ca); !loaded.ok())
        return loaded;
    // The request file itself is guarded against being overwritten as well.
    if (write_files && is_input(cert_path, ca, params.request_path))
        return refused(ca_stage::invalid_input, kCaOutputIsInput, cert_path);
    opened_store store;
    if (ca_outcome opened = open_for(folder, params.db_url, &store); !opened.ok())
        return opened;
    // The names come from the request, so each is checked against the constraints, and a refused
    // one is reported as text.
    for (const Named& n : named)
        if (!x509::name_within_constraints(ca.certificate, n.kind, n.value))
            return refused(ca_stage::not_permitted, kCaNameNotPermitted,
                           general_name_text(n.value, n.kind));
    cert_validity validity;
    bool clipped = false;
    if (const std::int32_t rc = leaf_validity(ca, params.validity_days, &validity, &clipped);
        rc != 0)
        return refused(ca_stage::invalid_input, rc, ca_field::days);
    // This is the last cancel check; after it the certificate is signed and recorded.
    if (cancelled(params.cancel))
        return refused(ca_stage::cancelled, kGenerateCancelled, {});
    leaf_request leaf;
    // A signed request is never given PSS: false is passed whatever the request's key is.
    leaf.algorithm = issuing_algorithm(ca, false);
    leaf.validity = validity;
    // The subject and the keys are taken byte for byte from the request.
    leaf.subject = request.bytes(request.subject.der);
    leaf.spki = request.bytes(request.key.spki);
    leaf.subject_public_key = request.bytes(request.key.key);
    leaf.key_usage = key_usage;
    leaf.alt_names = alt_names;
    leaf.client = params.client;
    der_builder certificate;
    x509::Certificate issued;
    if (const std::int32_t rc = issue_leaf(ca, leaf, &certificate, &issued); rc != 0)
        return refused(ca_stage::signature, rc, {});
    const ca_outcome recorded =
        record(*store.store, certificate_row(issued, params.made_by, {}, cert_path));
    if (!recorded.ok() || recorded.serial.empty())
        return recorded;
    ca_outcome done = write_files ? publish(certificate, nullptr, nullptr, cert_path, {},
                                            publish_mode::replace, nullptr)
                                  : ca_outcome{};
    // Set before the publish result is checked, so the caller gets the DER whenever signing and
    // recording succeeded.
    if (issued_der != nullptr)
        *issued_der = issued.der;
    // The serial is copied even when publishing failed, as in ca_issue.
    done.serial = recorded.serial;
    if (!done.ok())
        return done;
    done.not_after = issued.not_after;
    done.validity_clipped = clipped;
    done.ca_key_exposed = ca.key_exposed;
    for (const Named& n : named)
        done.names.push_back(general_name_text(n.value, n.kind));
    return done;
}

// The folder and the days, checked before the request is read.
ca_outcome sign_inputs(const ca_sign_params& params, std::string* folder) {
    *folder = resolve_ca_folder(params.folder);
    // Shared by both signing entries, so a bad folder or a bad number of days is refused before
    // any request is parsed.
    if (folder->empty())
        return refused(ca_stage::invalid_input, kCaFolderUnknown, ca_field::folder);
    if (params.validity_days)
        if (const std::int32_t rc = days_rule(*params.validity_days); rc != 0)
            return refused(ca_stage::invalid_input, rc, ca_field::days);
    return {};
}

} // namespace

ca_outcome ca_sign(const ca_sign_params& params) {
    std::string folder;
    if (ca_outcome bad = sign_inputs(params, &folder); !bad.ok())
        return bad;
    x509::Request request;
    if (const std::int32_t rc = x509::read_request_file(params.request_path, &request); rc != 0)
        return refused(ca_stage::request_refused, rc, params.request_path);
    return sign_request(params, folder, request, true, nullptr);
}

ca_outcome ca_sign_request(const ca_sign_params& params, std::span<const std::uint8_t> der,
                           std::vector<std::uint8_t>* certificate_der) {
    std::string folder;
    if (ca_outcome bad = sign_inputs(params, &folder); !bad.ok())
        return bad;
    x509::Request request;
    // params.request_path may be empty here; it serves only as the subject text of a refusal.
    if (const std::int32_t rc = x509::read_request(der, &request); rc != 0)
        return refused(ca_stage::request_refused, rc, params.request_path);
    return sign_request(params, folder, request, false, certificate_der);
}

// Loads and checks the CA exactly as issuing does, then hands over its certificate and key with
// the algorithm it signs with (never PSS).
ca_outcome ca_load_signing_key(const std::string& given, const keys::Passphrase* passphrase,
                               ca_signing_key* out) {
    out->folder = resolve_ca_folder(given);
    if (out->folder.empty())
        return refused(ca_stage::invalid_input, kCaFolderUnknown, ca_field::folder);
    LoadedCa ca;
    if (ca_outcome loaded = load(out->folder, passphrase, &ca); !loaded.ok())
        return loaded;
    out->algorithm = issuing_algorithm(ca, false);
    out->certificate = std::move(ca.certificate);
    out->key = std::move(ca.key);
    return {};
}

std::int32_t ocsp_signer_days_rule(std::int32_t days) {
    // Accepts 1..kOcspSignerMaxDays inclusive; zero and negative days are refused.
    return days < 1 || days > kOcspSignerMaxDays ? kOcspSignerDaysOutOfRange : 0;
}

ca_outcome issue_ocsp_signer(const ca_signing_key& ca, certificate_store& store, std::int32_t days,
                             const std::string& made_by, ocsp_signer* out) {
    if (const std::int32_t rc = ocsp_signer_days_rule(days); rc != 0)
        return refused(ca_stage::invalid_input, rc, ca_field::days);
    // For example, with now = N and days = 30, not_after is N + 2592000 seconds, unless the CA
    // certificate ends sooner.
    const std::int64_t now = now_seconds();
    cert_validity validity;
    validity.not_before = utc_instant_from(static_cast<std::time_t>(now));
    // Never past the CA: an answer it signs would outlive its authority.
    validity.not_after = utc_instant_from(static_cast<std::time_t>(
        std::min<std::int64_t>(now + std::int64_t{days} * 86400, ca.certificate.not_after)));

    // A key of the CA's own kind, so that a client that trusts the CA's
    // algorithms trusts the responder's.
    keys::PrivateKey key;
    const bool ec = ca.key.type == keys::KeyType::ec;
    // An EC CA gets a responder key on its own curve, and an RSA CA gets a 2048-bit RSA key. No
    // cancel pointer is passed.
    if (ca_outcome drawn = draw_key(ec ? std::optional(ca.key.ec.curve) : std::nullopt,
                                    ec ? 0 : 2048, nullptr, &key);
        !drawn.ok())
        return drawn;
    // The responder signs with PSS exactly when the CA's algorithm is RSA-PSS.
    const bool pss = x509::sig_alg_details(ca.algorithm).scheme == x509::SigScheme::rsa_pss;

    der_builder subject;
    x509::Subject names;
    names.common_name = "OCSP responder";
    const std::string ca_name = common_name_of(ca.certificate, ca.certificate.subject);
    // The CA's name is appended only when it still fits within 64 bytes. "OCSP responder" plus "
    // of " is 18 bytes, so a CA name of up to 46 bytes fits; a longer one leaves the plain name.
    if (!ca_name.empty() && ca_name.size() + names.common_name.size() + 4 <= kMaxCommonName)
        names.common_name += " of " + ca_name;
    if (const std::int32_t rc = build_name_der(names, &subject); rc != 0)
        return refused(ca_stage::signature, rc, {});
    const der_builder spki = build_spki_der(key);
    const der_builder subject_key = subject_public_key_der(key);
    leaf_request responder;
    responder.algorithm = ca.algorithm;
    responder.validity = validity;
    responder.subject = subject.bytes();
    responder.spki = spki.bytes();
    responder.subject_public_key = subject_key.bytes();
    der_builder certificate;
    x509::Certificate issued;
    // The CA's certificate and key issue the responder certificate.
    if (const std::int32_t rc =
            issue_ocsp_responder(ca.certificate, ca.key, responder, &certificate, &issued);
        rc != 0)
        return refused(ca_stage::signature, rc, {});
    const std::string cert_path = ca_folder_file(ca.folder, kOcspSignerCertificateName);
    const std::string key_path = ca_folder_file(ca.folder, kOcspSignerKeyName);
    // Recorded like every other certificate, before its files exist.
    const ca_outcome recorded =
        record(store, certificate_row(issued, made_by, key_path, cert_path));
    if (!recorded.ok() || recorded.serial.empty())
        return recorded;
    // Both in the clear: the server reads them unattended; the key is
    // owner-only as every key is.
    ca_outcome done =
        publish(certificate, &key, nullptr, cert_path, key_path, publish_mode::replace, nullptr);
    done.serial = recorded.serial;
    if (!done.ok())
        return done;
    done.not_after = issued.not_after;
    // out is optional: ca_ocsp_signer_init passes nullptr and keeps only the files.
    if (out != nullptr) {
        // The responder's own algorithm follows its new key, with PSS as the CA uses it.
        out->algorithm = keys::signing_algorithm(key, pss);
        out->certificate = std::move(issued);
        out->key = std::move(key);
    }
    return done;
}

ca_outcome ca_ocsp_signer_init(const ocsp_signer_params& params) {
    // Missing days take the default. The rule is checked here before the CA is loaded, and again
    // in issue_ocsp_signer.
    const std::int32_t days = params.days.value_or(kOcspSignerDefaultDays);
    if (const std::int32_t rc = ocsp_signer_days_rule(days); rc != 0)
        return refused(ca_stage::invalid_input, rc, ca_field::days);
    ca_signing_key ca;
    if (ca_outcome loaded = ca_load_signing_key(params.folder, params.ca_passphrase, &ca);
        !loaded.ok())
        return loaded;
    opened_store store;
    if (ca_outcome opened = open_for(ca.folder, params.db_url, &store); !opened.ok())
        return opened;
    // The store is opened on the folder the CA was resolved to, not on the raw parameter.
    return issue_ocsp_signer(ca, *store.store, days, params.made_by, nullptr);
}
