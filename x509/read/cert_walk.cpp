/*
 * Walks a DER certificate field by field, finding each element from the end of the one before it
 * and handing it to a decoder, which writes display text into the matching Field of ViewerFields.
 * walk_certificate checks the outer SEQUENCE, the TBSCertificate and its explicit version before
 * it shows any field. walk_fields then continues from just past the version wrapper. Both fill one
 * CertWalk with the TBSCertificate's position, header size and content length, and the signature
 * AlgorithmIdentifier's length. Its complete flag is set only when the alternative-name decoder is
 * reached and the TBSCertificate is whole.
 */
#include "x509/read/cert_walk.h"

#include "der/der_element.h"
#include "der/der_tags.h"
#include "x509/read/alt_name_decoder.h"
#include "x509/read/header_decoders.h"
#include "x509/read/key_decoder.h"
#include "x509/read/name_decoder.h"

namespace {

using der::kInteger;
using der::kOid;
using der::kSequence;

// The walk past the version: each step needs the element before it.
void walk_fields(const ViewerFields& f, CertView tbs_view, std::uint64_t after_version,
                 CertWalk* walk) {
    // Any failed step returns early: the fields already shown stay shown and complete stays false.
    DerElement serial;
    if (!der_get(tbs_view, after_version, kInteger, &serial))
        return;
    std::uint64_t p = serial.content;
    // p is a copy, so the decoder cannot move the walk; the next element is located from
    // serial.end().
    serial_number_parsef(f.serial_numberu, serial.length, tbs_view, &p);

    DerElement algorithm;
    DerElement oid;
    if (!der_expect(tbs_view, serial.end(), kSequence, &algorithm))
        return;
    // A is kept even when the OID check below fails and the walk stops.
    walk->alg_length = algorithm.length;
    // The OID must be the first element of the AlgorithmIdentifier and whole, so the table lookup
    // reads only the OID's own bytes.
    if (!der_first(algorithm, kOid, &oid) || !oid.whole())
        return;
    p = oid.content;
    sign_alg_parsef(f.algorithm_parseu, oid.length, algorithm.inside, &p);

    DerElement issuer;
    if (!der_expect(tbs_view, algorithm.end(), kSequence, &issuer))
        return;
    // The issuer's six name parts come from the Name's content.
    p = issuer.content;
    information_parsef(f.country_name_parseu, f.state_name_parseu, f.locality_name_parseu,
                       f.org_name_parseu, f.org_unit_name_parseu, f.common_name_parseu,
                       issuer.inside, &p);

    DerElement validity;
    DerElement not_before;
    // validity_time_parsef reads the tag and length bytes just before p, so p is set to
    // notBefore's content and not to its start.
    if (!der_expect(tbs_view, issuer.end(), kSequence, &validity) ||
        !der_first(validity, &not_before))
        return;
    p = not_before.content;
    validity_time_parsef(f.not_before_parseu, f.not_after_parseu, validity.inside, &p);

    DerElement subject;
    if (!der_expect(tbs_view, validity.end(), kSequence, &subject))
        return;
    p = subject.content;
    // The subject goes through the same decoder with the fields ending in "s".
    information_parsef(f.country_name_parseus, f.state_name_parseus, f.locality_name_parseus,
                       f.org_name_parseus, f.org_unit_name_parseus, f.common_name_parseus,
                       subject.inside, &p);

    DerElement key_info;
    DerElement key_algorithm;
    DerElement key_oid;
    if (!der_expect(tbs_view, subject.end(), kSequence, &key_info) ||
        !der_first(key_info, kSequence, &key_algorithm) ||
        !der_expect(key_info.inside, key_algorithm.content, kOid, &key_oid) || !key_oid.whole()) {
        return;
    }
    p = key_oid.content;
    // The decoder chooses between EC and RSA by the key OID; other OIDs show only empty fields.
    enc_alg_parsef(f.encryption_alg_parseu, f.bit_size_parse, f.public_key_parseu, f.modulus_parseu,
                   f.ec_curveu, key_oid.length, key_info.inside, &p);

    // The extensions follow the key, after the unique identifiers if any.
    p = key_info.end();
    DerElement unique_id;
    // The optional [1] and [2] unique identifiers are skipped; the loop stops at the first other
    // element or the end of the view.
    while (der_element_at(tbs_view, p, &unique_id) &&
           (unique_id.tag == der::kIssuerUniqueId || unique_id.tag == der::kSubjectUniqueId)) {
        p = unique_id.end();
    }
    if (p > tbs_view.size)
        return;
    // The alternative names are read from just after the key or the unique identifiers.
    alt_name_parsef(f.alt_name_parseu, tbs_view, &p);
    walk->complete = true;
}

} // namespace

// The walk is reset first, so a failed walk never carries values over from an earlier certificate.
int walk_certificate(const ViewerFields& f, CertView cert, CertWalk* walk) {
    *walk = CertWalk{};
    DerElement certificate;
    DerElement tbs;
    DerElement wrapper;
    DerElement version;
    if (!der_expect(cert, 0, kSequence, &certificate) || !der_first(certificate, kSequence, &tbs))
        return kCertNotVersion3;
    // For example, a TBSCertificate starting at 4 with content at 8 has a 4-byte header (tag, 0x82
    // and two length bytes).
    walk->cursor = tbs.start;
    walk->tbs_length = tbs.length;
    walk->tbs_header = tbs.content - tbs.start;

    // A certificate without the explicit [0] version is version 1.
    if (!der_first(tbs, der::kVersionWrapper, &wrapper) ||
        !der_first(wrapper, kInteger, &version) || version.length != 1 ||
        !der_fits(tbs.inside, version)) {
        // version.length 1 and der_fits keep the single byte that version_parsef reads inside the
        // TBSCertificate.
        return kCertNotVersion3;
    }
    std::uint64_t p = version.content;
    // Nonzero when the version byte is not 2, which means the certificate is not v3.
    const int result = version_parsef(f.version_parseu, tbs.inside, &p);
    if (result != 0)
        return result;
    walk_fields(f, tbs.inside, wrapper.end(), walk);
    // Even a walk that reached the alternative names counts as incomplete when the TBSCertificate
    // is not whole, for example when the file is truncated.
    if (!tbs.whole())
        walk->complete = false;
    return 0;
}
