/*
 * Exports a key and its certificate file into a PKCS#12 bundle, and imports a bundle back into
 * separate PEM files. On export, the first certificate in the file is the leaf and the rest,
 * followed by an optional chain file, form the chain. The key must match the leaf before the
 * bundle is built and written. On import, the job reads the bundle, picks the key's certificate
 * and writes the key, that certificate and an optional chain file together through publish_files.
 * Both jobs refuse clashing paths before reading anything and report a pkcs12_stage with a result
 * code.
 */
#include "jobs/pkcs12_jobs.h"

#include <span>
#include <vector>

#include "ca/key_match.h"
#include "der/oids.h"
#include "keys/pkcs12.h"
#include "keys/result_codes.h"
#include "x509/read/cert_files.h"
#include "x509/read/cert_record.h"
#include "x509/write/input_rules.h"
#include "x509/write/key_file.h"
#include "x509/write/pem_writer.h"
#include "x509/write/result_codes.h"

namespace {

// Returns the first commonName attribute that is a string, or an empty string; export uses it as
// the default friendly name.
std::string common_name_of(const x509::Certificate& cert) {
    for (const x509::NameAttribute& attribute : cert.subject.attributes) {
        if (oid::equals(cert.bytes(attribute.type), oid::kCommonName) && attribute.is_string)
            return attribute.text;
    }
    return {};
}

// Compares every pair once, so four paths give six comparisons; empty paths are skipped, so an
// optional path left empty never clashes.
bool any_same(const std::vector<const std::string*>& paths) {
    for (std::size_t i = 0; i < paths.size(); ++i)
        for (std::size_t j = i + 1; j < paths.size(); ++j)
            if (!paths[i]->empty() && !paths[j]->empty() && same_file(*paths[i], *paths[j]))
                return true;
    return false;
}

} // namespace

pkcs12_outcome export_pkcs12(const pkcs12_export_params& params) {
    if (params.key == nullptr || params.passphrase == nullptr)
        return {pkcs12_stage::invalid_input, kPkcs12NoKey};
    if (const std::int32_t rc = keys::check_passphrase(*params.passphrase, true); rc != 0)
        return {pkcs12_stage::invalid_input, rc};
    // The output must not be any of the non-empty input files.
    for (const std::string* input :
         {&params.certificate_path, &params.chain_path, &params.key_path})
        if (!input->empty() && same_file(params.output_path, *input))
            return {pkcs12_stage::invalid_input, kPkcs12OutputIsInput};
    std::vector<x509::Certificate> certificates, chain;
    if (const std::int32_t rc = x509::read_certificate_file(params.certificate_path, &certificates);
        rc != 0)
        return {pkcs12_stage::certificate, rc};
    if (!params.chain_path.empty()) {
        if (const std::int32_t rc = x509::read_certificate_file(params.chain_path, &chain); rc != 0)
            return {pkcs12_stage::chain, rc};
    }
    const x509::Certificate& leaf = certificates.front();
    if (!key_belongs_to(*params.key, leaf))
        return {pkcs12_stage::key, kKeyCertificateMismatch};

    keys::Pkcs12Parts parts;
    parts.key = params.key;
    parts.certificate = leaf.der;
    // Certificates after the first in the certificate file come first in the chain, then those
    // from the chain file.
    for (std::size_t i = 1; i < certificates.size(); ++i)
        parts.chain.push_back(certificates[i].der);
    for (const x509::Certificate& extra : chain)
        parts.chain.push_back(extra.der);
    parts.friendly_name =
        params.friendly_name.empty() ? common_name_of(leaf) : params.friendly_name;
    std::vector<std::uint8_t> bundle;
    if (const std::int32_t rc = keys::build_pkcs12(parts, *params.passphrase, &bundle); rc != 0) {
        // These codes are reported as input problems; any other build failure counts as the
        // output_file stage.
        const bool input = rc == kPkcs12NameInvalid || rc == kPassphraseNotUtf8 ||
                           rc == kPassphraseTooLong || rc == kKeyAlgorithmUnsupported;
        return {input ? pkcs12_stage::invalid_input : pkcs12_stage::output_file, rc};
    }
    // The bundle file is written only after a successful build.
    if (const std::int32_t rc = write_pkcs12_file(bundle, params.output_path.c_str()); rc != 0)
        return {pkcs12_stage::output_file, rc};
    return {};
}

pkcs12_outcome import_pkcs12(const pkcs12_import_params& params, pkcs12_import_facts* facts) {
    if (params.passphrase == nullptr)
        return {pkcs12_stage::invalid_input, kPassphraseEmpty};
    // bundle_path is included so that no output can overwrite the bundle being read.
    if (any_same(
            {&params.bundle_path, &params.key_path, &params.certificate_path, &params.chain_path}))
        return {pkcs12_stage::invalid_input, kKeyAndOutputSameFile};
    // A key passphrase is required and checked only for the encrypted PKCS#8 format.
    if (params.key_format == keys::KeyFileFormat::pkcs8_encrypted) {
        if (params.key_passphrase == nullptr)
            return {pkcs12_stage::invalid_input, kPassphraseEmpty};
        if (const std::int32_t rc = keys::check_passphrase(*params.key_passphrase, false); rc != 0)
            return {pkcs12_stage::invalid_input, rc};
    }
    keys::Pkcs12Contents contents;
    if (const std::int32_t rc =
            keys::read_pkcs12_file(params.bundle_path, *params.passphrase, &contents);
        rc != 0)
        return {pkcs12_stage::bundle, rc};
    if (!contents.has_key)
        return {pkcs12_stage::bundle, kPkcs12NoKey};
    if (contents.certificates.empty())
        return {pkcs12_stage::bundle, kPkcs12NoCertificate};

    // The key's certificate: the one its localKeyId names, else the one
    // with its public key.
    std::size_t leaf = contents.certificates.size();
    // The size of the list serves as the "none found" marker. The localKeyId match is tried first,
    // and the loop is skipped when the key carries no local id.
    for (std::size_t i = 0; i < contents.certificates.size() && !contents.key_local_id.empty();
         ++i) {
        if (contents.certificates[i].local_key_id == contents.key_local_id) {
            leaf = i;
            break;
        }
    }
    std::vector<x509::Certificate> records(contents.certificates.size());
    for (std::size_t i = 0; i < contents.certificates.size(); ++i) {
        if (const std::int32_t rc =
                x509::read_certificate(contents.certificates[i].der, &records[i]);
            rc != 0)
            return {pkcs12_stage::bundle, rc};
        // Every certificate must parse, even after the leaf is found. As a fallback, the first
        // certificate whose public key matches the key is taken.
        if (leaf == contents.certificates.size() && key_belongs_to(contents.key, records[i]))
            leaf = i;
    }
    // A certificate chosen by localKeyId is also checked against the key, so an id match with a
    // different key is still refused as a mismatch.
    if (leaf == contents.certificates.size() || !key_belongs_to(contents.key, records[leaf]))
        return {pkcs12_stage::bundle, kKeyCertificateMismatch};

    keys::SecretBytes key_pem;
    if (const std::int32_t rc =
            keys::private_key_pem(contents.key, params.key_format, params.key_passphrase, &key_pem);
        rc != 0)
        return {pkcs12_stage::output_file, rc};
    // The certificate file receives only the leaf; every other certificate goes to the chain.
    const std::string certificate_pem = certificates_pem({contents.certificates[leaf].der});
    std::vector<std::span<const std::uint8_t>> others;
    for (std::size_t i = 0; i < contents.certificates.size(); ++i)
        if (i != leaf)
            others.push_back(contents.certificates[i].der);
    const std::string chain_pem = certificates_pem(others);
    std::vector<publish_file> files = {{params.key_path, key_pem.bytes(), 0600},
                                       {params.certificate_path, text_bytes(certificate_pem)}};
    // The chain file is written only when a chain path is given and other certificates exist;
    // otherwise those certificates are written nowhere.
    if (!params.chain_path.empty() && !others.empty())
        files.push_back({params.chain_path, text_bytes(chain_pem)});
    // The key file is created with mode 0600, and all files are placed together in replace mode.
    if (const std::int32_t rc = write_code(publish_files(files, publish_mode::replace)); rc != 0)
        return {pkcs12_stage::output_file, rc};
    // facts is filled only on success. The friendly name comes from the key bag, or from the
    // leaf's bag when the key has none.
    if (facts != nullptr) {
        facts->chain_certificates = others.size();
        facts->friendly_name = !contents.key_friendly_name.empty()
                                   ? contents.key_friendly_name
                                   : contents.certificates[leaf].friendly_name;
    }
    return {};
}
