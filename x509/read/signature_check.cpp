/*
 * Decides whether a certificate's signature checks out against its issuer's certificate, found in
 * a root-store folder, and shows the result on a Field. The verdict comes from a fixed chain of
 * checks, and the first one that fails decides it. The chain runs: the TBSCertificate's length
 * against kMaxCheckedTbsLength, then whether the store folder exists, then whether the signature
 * algorithm is verifiable. Next comes an issuer file named after the issuer's common name, then
 * reading that file, and last verify_certificate_signature, whose code verdict_of_code maps to a
 * verdict. Certificates are read as readable, so defects outside the signed bytes, the algorithm
 * and the signature do not stop the check. signature_parsefb finds the store under the current
 * directory, and show_verdict turns the verdict into text, a colour and the missing-store notice.
 */
#include "x509/read/signature_check.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "der/der_element.h"
#include "der/der_tags.h"
#include "der/oids.h"
#include "der/sig_algs.h"
#include "x509/read/cert_files.h"
#include "x509/read/result_codes.h"
#include "x509/read/verify_signature.h"

namespace {

// The TBSCertificate's content length: what the "File too long" rule counts.
std::uint64_t tbs_content_length(const x509::Certificate& cert) {
    // A short-form length means a two-byte header; a long form 0x80|n adds n length bytes, so 30
    // 82 05 10 makes a four-byte header.
    const std::span<const std::uint8_t> tbs = cert.bytes(cert.tbs);
    const std::uint64_t header = tbs[1] < 0x80 ? 2u : 2u + (tbs[1] & 0x7Fu);
    return tbs.size() - header;
}

// The same for bytes the record reader refused, read as the walk reads them;
// 0 when even that cannot be found.
std::uint64_t loose_tbs_length(std::span<const std::uint8_t> der) {
    // Needs only the outer SEQUENCE and the first SEQUENCE inside it, so a length is found even
    // where the record reader refused the bytes.
    const CertView view{der.data(), der.size()};
    DerElement certificate, tbs;
    if (!der_expect(view, 0, der::kSequence, &certificate) ||
        !der_first(certificate, der::kSequence, &tbs))
        return 0;
    return tbs.length;
}

bool store_exists(const std::filesystem::path& store) {
    std::error_code ec;
    // The error_code overload does not throw; any error counts as no store.
    return std::filesystem::is_directory(store, ec);
}

// Every code not listed here, kVerifySignatureMismatch among them, becomes Invalid.
SignatureVerdict verdict_of_code(std::int32_t rc) {
    switch (rc) {
    case 0:
        return SignatureVerdict::Valid;
    case kVerifyAlgorithmNotSupported:
        return SignatureVerdict::AlgorithmNotSupported;
    case kVerifyKeyMismatch:
        return SignatureVerdict::IssuerKeyNotRsa;
    case kVerifyKeyNotSupported:
        return SignatureVerdict::IssuerKeyNotSupported;
    default:
        return SignatureVerdict::Invalid;
    }
}

// ok is false when the current directory cannot be found; the callers then show StoreMissing and
// do not use the path.
std::filesystem::path current_store(bool* ok) {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    *ok = !ec;
    return here / std::string(kRootStoreFolder);
}

// Only StoreMissing shows the notice. A Plain colour (TbsTooLong) leaves the label's colour as it
// was, while the text is always replaced.
void show_verdict(Field& label, SignatureVerdict verdict, StoreNotice& notice) {
    if (verdict == SignatureVerdict::StoreMissing)
        notice.show(kMissingStoreNotice);
    const FieldColour colour = signature_verdict_colour(verdict);
    if (colour != FieldColour::Plain)
        label.setColour(colour);
    label.setText(signature_verdict_text(verdict));
}

} // namespace

// Only the first attribute of each RDN counts, and a later non-empty commonName replaces an
// earlier one. The scan stops after the first RDN that holds several attributes. The text is cut
// at its first NUL, and a commonName that is not a string gives an empty name.
std::string issuer_common_name(const x509::Certificate& cert) {
    const std::vector<x509::NameAttribute>& attributes = cert.issuer.attributes;
    std::string common_name;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        const x509::NameAttribute& a = attributes[i];
        if (i > 0 && a.rdn == attributes[i - 1].rdn)
            continue; // the viewer reads the first attribute of each RDN only
        if (oid::equals(cert.bytes(a.type), oid::kCommonName) && a.value.length != 0)
            common_name = a.is_string ? a.text.substr(0, a.text.find('\0')) : std::string();
        if (i + 1 < attributes.size() && attributes[i + 1].rdn == a.rdn)
            break; // and stops after the first RDN with several
    }
    return common_name;
}

// "Example Root" gives "Example Root.crt". "a/b" or "..x" gives an empty string, which
// signature_verdict reports as IssuerFileMissing.
std::string issuer_file_name(const x509::Certificate& cert) {
    const std::string common_name = issuer_common_name(cert);
    // A name that could leave the store is never used as a file name.
    if (common_name.empty() || common_name.find_first_of("\\/:") != std::string::npos ||
        common_name.find("..") != std::string::npos)
        return {};
    return common_name + ".crt";
}

// Wraps the content in a SEQUENCE header with the shortest length form, so that sig_alg_from_der
// can read it: 0x30 bytes give 30 30, 0xA0 gives 30 81 A0, and 0x1A0 gives 30 82 01 A0. Returns
// true only when the table maps the parameters to a verifiable RSA-PSS row.
bool pss_parameters_supported(CertView cert, std::uint64_t content_start,
                              std::uint64_t content_length) {
    if (!cert_has(cert, content_start, content_length) || content_length > 0xFFFF)
        return false;
    // The content inside its SEQUENCE again, for the table's reader.
    std::vector<std::uint8_t> identifier = {der::kSequence};
    if (content_length < 0x80) {
        identifier.push_back(static_cast<std::uint8_t>(content_length));
    } else if (content_length < 0x100) {
        identifier.push_back(0x81);
        identifier.push_back(static_cast<std::uint8_t>(content_length));
    } else {
        identifier.push_back(0x82);
        identifier.push_back(static_cast<std::uint8_t>(content_length >> 8));
        identifier.push_back(static_cast<std::uint8_t>(content_length));
    }
    identifier.insert(identifier.end(), cert.data + content_start,
                      cert.data + content_start + content_length);
    x509::SigAlg algorithm = x509::SigAlg::unknown;
    if (!x509::sig_alg_from_der(identifier, &algorithm))
        return false;
    const x509::SigAlgDetails& row = x509::sig_alg_details(algorithm);
    return row.scheme == x509::SigScheme::rsa_pss && row.verifiable;
}

// The first failing check decides the verdict, so an over-long TBS gives TbsTooLong even when
// there is no store. Only the first certificate of the issuer file is used, and its key must have
// decoded (key.error 0).
SignatureVerdict signature_verdict(const std::filesystem::path& store,
                                   const x509::Certificate& cert) {
    if (tbs_content_length(cert) > kMaxCheckedTbsLength)
        return SignatureVerdict::TbsTooLong;
    if (!store_exists(store))
        return SignatureVerdict::StoreMissing;
    if (!x509::sig_alg_details(cert.signature_algorithm).verifiable)
        return SignatureVerdict::AlgorithmNotSupported;
    const std::string file_name = issuer_file_name(cert);
    if (file_name.empty())
        return SignatureVerdict::IssuerFileMissing;
    // Only the issuer's key takes part: an odd extension of its own does not
    // keep it from checking what it signed.
    std::vector<x509::Certificate> issuers;
    const std::int32_t rc =
        x509::read_certificate_file(store / file_name, &issuers, x509::Reading::readable);
    if (rc == kCertFileCannotOpen)
        return SignatureVerdict::IssuerFileMissing;
    if (rc != 0 || issuers.front().key.error != 0)
        return SignatureVerdict::IssuerFileBad;
    return verdict_of_code(x509::verify_certificate_signature(cert, issuers.front()));
}

// Once the readable read fails, only the length limit and the missing store are still told apart;
// every other refusal gives Invalid.
SignatureVerdict signature_verdict_for_der(const std::filesystem::path& store,
                                           std::span<const std::uint8_t> der) {
    // The verdict needs the signed bytes, the algorithm and the signature
    // only: a certificate with a malformed extension or key of its own is
    // still checked, and its defects are told beside the verdict.
    x509::Certificate cert;
    if (x509::read_certificate(der, &cert, x509::Reading::readable) == 0)
        return signature_verdict(store, cert);
    if (loose_tbs_length(der) > kMaxCheckedTbsLength)
        return SignatureVerdict::TbsTooLong;
    if (!store_exists(store))
        return SignatureVerdict::StoreMissing;
    return SignatureVerdict::Invalid;
}

// Only tbs_length and cert are used; the other arguments are ignored.
SignatureVerdict signature_verdict(const std::filesystem::path& store, std::string_view,
                                   std::string_view, std::uint64_t tbs_length, std::uint64_t,
                                   CertView cert, std::uint64_t) {
    if (tbs_length > kMaxCheckedTbsLength)
        return SignatureVerdict::TbsTooLong;
    return signature_verdict_for_der(store, {cert.data, static_cast<std::size_t>(cert.size)});
}

// A value outside the listed ones falls back to the invalid text.
std::string_view signature_verdict_text(SignatureVerdict verdict) {
    switch (verdict) {
    case SignatureVerdict::Valid:
        return kSignatureValid;
    case SignatureVerdict::Invalid:
        return kSignatureInvalid;
    case SignatureVerdict::StoreMissing:
        return kMissingStoreText;
    case SignatureVerdict::AlgorithmNotSupported:
        return kAlgorithmNotSupported;
    case SignatureVerdict::IssuerFileMissing:
        return kIssuerFileMissing;
    case SignatureVerdict::IssuerFileBad:
        return kIssuerFileBad;
    case SignatureVerdict::IssuerKeyNotRsa:
        return kIssuerKeyNotRsa;
    case SignatureVerdict::IssuerKeyNotSupported:
        return kIssuerKeyNotSupported;
    case SignatureVerdict::TbsTooLong:
        return kFileTooLong;
    }
    return kSignatureInvalid;
}

// Every verdict except Valid and TbsTooLong is red, StoreMissing included.
FieldColour signature_verdict_colour(SignatureVerdict verdict) {
    switch (verdict) {
    case SignatureVerdict::Valid:
        return FieldColour::LimeGreen;
    case SignatureVerdict::TbsTooLong:
        return FieldColour::Plain;
    default:
        return FieldColour::Red;
    }
}

void signature_parsefb(Field& label, CertView cert, StoreNotice& notice) {
    bool ok = false;
    const std::filesystem::path store = current_store(&ok);
    const std::span<const std::uint8_t> der(cert.data, static_cast<std::size_t>(cert.size));
    show_verdict(label, ok ? signature_verdict_for_der(store, der) : SignatureVerdict::StoreMissing,
                 notice);
}

// Unlike the other overload, this one checks the caller's tbs_length before reading the bytes. It
// also advances *cursor by tbs_length whatever the verdict, even when the store is missing.
void signature_parsefb(Field& label, const Field&, const Field&, std::uint64_t tbs_length,
                       std::uint64_t, CertView cert, std::uint64_t* cursor, StoreNotice& notice) {
    bool ok = false;
    const std::filesystem::path store = current_store(&ok);
    const std::span<const std::uint8_t> der(cert.data, static_cast<std::size_t>(cert.size));
    const SignatureVerdict verdict = !ok ? SignatureVerdict::StoreMissing
                                     : tbs_length > kMaxCheckedTbsLength
                                         ? SignatureVerdict::TbsTooLong
                                         : signature_verdict_for_der(store, der);
    show_verdict(label, verdict, notice);
    *cursor += tbs_length;
}
