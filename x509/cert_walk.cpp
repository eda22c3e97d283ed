/*
 * Walks the TBSCertificate of a DER certificate field by field and hands each field to its
 * decoder, which fills the viewer's text fields. Each element is found at the end of the one
 * before it, so the walk stops at the first element that is missing or has the wrong tag. Views
 * are narrowed with cert_prefix to the end of the enclosing element, so a decoder cannot read past
 * its field. walk_certificate checks the outer SEQUENCE, the TBS SEQUENCE and the version, then
 * walk_fields does the rest. CertWalk records the offsets and lengths found and whether the walk
 * reached the extensions with every element inside the view.
 */
#include "x509/cert_walk.h"

#include "x509/alt_name_decoder.h"
#include "x509/der_element.h"
#include "x509/header_decoders.h"
#include "x509/key_decoder.h"
#include "x509/name_decoder.h"

namespace {

constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kInteger = 0x02;
constexpr std::uint8_t kOid = 0x06;
// The context-specific constructed [0] tag that wraps the explicit version.
constexpr std::uint8_t kVersionWrapper = 0xA0;
// Context-specific primitive [1] and [2], the optional unique identifiers that may sit between the
// key and the extensions.
constexpr std::uint8_t kIssuerUniqueId = 0x81;
constexpr std::uint8_t kSubjectUniqueId = 0x82;

// The element at pos when it has the tag and its header fits; its content
// may be cut short by the end of the view.
bool element(CertView view, std::uint64_t pos, std::uint8_t tag, DerElement* out) {
    // der_expect does not check that the content fits, so callers that read content bytes also
    // call der_fits.
    return der_expect(view, pos, tag, out);
}

// The walk past the version: each step needs the element before it.
void walk_fields(const ViewerFields& f, CertView tbs_view, std::uint64_t after_version,
                 CertWalk* walk) {
    DerElement serial;
    // The serial's bytes are read by its decoder, so its content must lie inside the view.
    if (!element(tbs_view, after_version, kInteger, &serial) || !der_fits(tbs_view, serial))
        return;
    std::uint64_t p = serial.content;
    serial_number_parsef(f.serial_numberu, serial.length, tbs_view, &p);

    DerElement algorithm;
    DerElement oid;
    if (!element(tbs_view, serial.end(), kSequence, &algorithm))
        return;
    walk->alg_length = algorithm.length;
    // Limits the OID read to the algorithm SEQUENCE, so a bad OID length cannot reach into the
    // issuer.
    const CertView algorithm_view = cert_prefix(tbs_view, algorithm.end());
    if (!element(algorithm_view, algorithm.content, kOid, &oid) || !der_fits(algorithm_view, oid))
        return;
    p = oid.content;
    sign_alg_parsef(f.algorithm_parseu, oid.length, algorithm_view, &p);

    DerElement issuer;
    if (!element(tbs_view, algorithm.end(), kSequence, &issuer))
        return;
    p = issuer.content;
    information_parsef(f.country_name_parseu, f.state_name_parseu, f.locality_name_parseu,
                       f.org_name_parseu, f.org_unit_name_parseu, f.common_name_parseu,
                       cert_prefix(tbs_view, issuer.end()), &p);

    DerElement validity;
    DerElement not_before;
    if (!element(tbs_view, issuer.end(), kSequence, &validity))
        return;
    const CertView validity_view = cert_prefix(tbs_view, validity.end());
    // No tag is asked for here; the first element of the validity is handed to
    // validity_time_parsef as it is.
    if (!der_element_at(validity_view, validity.content, &not_before))
        return;
    p = not_before.content;
    validity_time_parsef(f.not_before_parseu, f.not_after_parseu, validity_view, &p);

    DerElement subject;
    if (!element(tbs_view, validity.end(), kSequence, &subject))
        return;
    p = subject.content;
    information_parsef(f.country_name_parseus, f.state_name_parseus, f.locality_name_parseus,
                       f.org_name_parseus, f.org_unit_name_parseus, f.common_name_parseus,
                       cert_prefix(tbs_view, subject.end()), &p);

    DerElement key_info;
    DerElement key_algorithm;
    DerElement key_oid;
    if (!element(tbs_view, subject.end(), kSequence, &key_info))
        return;
    const CertView key_view = cert_prefix(tbs_view, key_info.end());
    if (!element(key_view, key_info.content, kSequence, &key_algorithm) ||
        !element(key_view, key_algorithm.content, kOid, &key_oid) || !der_fits(key_view, key_oid)) {
        return;
    }
    p = key_oid.content;
    enc_alg_parsef(f.encryption_alg_parseu, f.bit_size_parse, f.public_key_parseu, f.modulus_parseu,
                   f.ec_curveu, key_oid.length, key_view, &p);

    // The extensions follow the key, after the unique identifiers if any.
    p = key_info.end();
    DerElement unique_id;
    // Any number of [1] or [2] elements are stepped over in order; the first other element, or the
    // end of the view, ends the loop.
    while (der_element_at(tbs_view, p, &unique_id) &&
           (unique_id.tag == kIssuerUniqueId || unique_id.tag == kSubjectUniqueId)) {
        p = unique_id.end();
    }
    // A unique identifier whose length runs past the view leaves p beyond it; the walk stops there
    // and complete stays false.
    if (p > tbs_view.size)
        return;
    alt_name_parsef(f.alt_name_parseu, tbs_view, &p);
    // This line is reached only when every earlier step succeeded, so complete means the walk got
    // as far as the extensions.
    walk->complete = true;
}

} // namespace

int walk_certificate(const ViewerFields& f, CertView cert, CertWalk* walk) {
    *walk = CertWalk{};
    DerElement certificate;
    DerElement tbs;
    DerElement wrapper;
    DerElement version;
    if (!element(cert, 0, kSequence, &certificate))
        return kCertNotVersion3;
    const CertView outer = cert_prefix(cert, certificate.end());
    if (!element(outer, certificate.content, kSequence, &tbs))
        return kCertNotVersion3;
    const CertView tbs_view = cert_prefix(outer, tbs.end());
    walk->cursor = tbs.start;
    walk->tbs_length = tbs.length;
    // The count of tag and length bytes: a TBS with tag 0x30 and length bytes 0x82 0x04 0x10 gives
    // 4.
    walk->tbs_header = tbs.content - tbs.start;

    // A certificate without the explicit [0] version is version 1.
    if (!element(tbs_view, tbs.content, kVersionWrapper, &wrapper) ||
        !element(cert_prefix(tbs_view, wrapper.end()), wrapper.content, kInteger, &version) ||
        version.length != 1 || !der_fits(tbs_view, version)) {
        // A missing [0] wrapper, a version INTEGER that is not exactly one byte, or one outside
        // the view all give the same code.
        return kCertNotVersion3;
    }
    std::uint64_t p = version.content;
    // A nonzero code from the version decoder is passed back unchanged and nothing else is
    // decoded.
    const int result = version_parsef(f.version_parseu, tbs_view, &p);
    if (result != 0)
        return result;
    walk_fields(f, tbs_view, wrapper.end(), walk);
    // A TBS whose stated length runs past the certificate is never marked complete, even when
    // every field was found.
    if (!der_fits(outer, tbs))
        walk->complete = false;
    // Zero also for a partial walk; the caller learns how far it got from walk->complete.
    return 0;
}
