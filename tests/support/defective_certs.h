/*
 * Builds, once per test binary and from raw DER, a self-signed P-256 root, a second root with the
 * same name and key, a valid leaf, and eight leaves that each differ from that leaf by one edit.
 * body assembles a certificate body field by field from the helpers in namespace defective, and
 * signed_by turns a body into a signed certificate with the root's key. edited reads the valid
 * leaf back, keeps its body bytes up to the key, and appends a new key and extension list, so a
 * case changes nothing else. Each case carries what the strict reader, show and verify are
 * expected to say about it, and write_certificate_pem puts any certificate into a file for tests.
 */
#pragma once
// Certificates with one defect each, for the tests of reading in two levels.
// A root and a valid leaf (ECDSA P-256) are made here; each case edits the
// leaf's DER (an extension value, a duplicate, the key) and signs the new
// body again with the root's key, so that every signature stays genuine and
// only the edit is wrong.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "der/der_builder.h"
#include "keys/key_encoding.h"
#include "keys/private_key.h"
#include "x509/der_build.h"
#include "x509/read/cert_record.h"
#include "x509/read/result_codes.h"
#include "x509/write/signed_structure.h"

// Three cases have strict_code 0, meaning the strict reader reads them; one of these, the unknown
// non-critical extension, also has an empty verify_reason.
struct DefectiveCert {
    std::string what;          // the edit
    Bytes der;                 // the leaf, signed by the root
    std::int32_t strict_code;  // the strict reader's refusal; 0 when it reads it
    std::string shown;         // the line `show` names it by
    std::string verify_reason; // part of verify's refusal; empty when the path is trusted
};

// odd_root carries the root's key, so any signature by the root also checks against it; only its
// own extra extension differs.
struct DefectiveSet {
    Bytes root;     // self-signed, CN "Readable Test Root"
    Bytes odd_root; // the same name and key with a malformed subjectAltName of its own
    Bytes leaf;     // the valid leaf every case is edited from
    std::vector<DefectiveCert> cases;
};

namespace defective {

// OID contents without their tag and length, which tlv(0x06, ...) adds.
inline const Bytes kEcPublicKey = {0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01};
inline const Bytes kPrime256v1 = {0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};
inline const Bytes kEcdsaSha256 = {0x2a, 0x86, 0x48, 0xce, 0x3d, 0x04, 0x03, 0x02};
inline const Bytes kCommonName = {0x55, 0x04, 0x03};
// These 20 bytes go into one root extension and one leaf extension, so the two key identifiers
// match.
inline const Bytes kRootKeyId = Bytes(20, 0x5a);

// DER leaves out a FALSE critical flag, so only a critical extension gets BOOLEAN TRUE (01 01 FF)
// between the OID and the OCTET STRING that wraps value.
inline Bytes extension(const Bytes& oid, bool critical, const Bytes& value) {
    return tlv(0x30, cat({tlv(0x06, oid), critical ? Bytes{0x01, 0x01, 0xff} : Bytes{},
                          tlv(0x04, value)}));
}

// One RDN holding the common name under tag 0x0c, UTF8String.
inline Bytes name(const std::string& cn) {
    return tlv(0x30, rdn(kCommonName, cn, 0x0c));
}

// The BIT STRING's first byte is 0, the count of unused bits, and the point follows as given.
inline Bytes spki(const std::vector<std::uint8_t>& point) {
    return tlv(0x30, cat({tlv(0x30, cat({tlv(0x06, kEcPublicKey), tlv(0x06, kPrime256v1)})),
                          tlv(0x03, cat({{0x00}, point}))}));
}

// Each call generates a new key, and a failure throws, which aborts building the whole set.
inline keys::PrivateKey ec_key() {
    keys::PrivateKey key;
    if (keys::generate_ec_key(keys::EcCurve::p256, &key) != 0)
        throw std::runtime_error("no P-256 key");
    return key;
}

// The body's fields up to the key, then the key and the extensions.
inline Bytes body(const Bytes& serial, const std::string& issuer, const std::string& subject,
                  const Bytes& key, const std::vector<Bytes>& extensions) {
    // Extensions are concatenated in the given order, which the duplicate case relies on.
    Bytes list;
    for (const Bytes& e : extensions)
        list = cat({list, e});
    // Fields in X.509 order: version [0] holding INTEGER 2 (v3), serial, signature algorithm,
    // issuer, validity as two UTCTimes, subject, key, and [3] around the extension SEQUENCE.
    return tlv(0x30, cat({tlv(0xa0, tlv(0x02, {0x02})), tlv(0x02, serial),
                          tlv(0x30, tlv(0x06, kEcdsaSha256)), name(issuer),
                          tlv(0x30, cat({tlv(0x17, text_bytes("250101000000Z")),
                                         tlv(0x17, text_bytes("491231235959Z"))})),
                          name(subject), key, tlv(0xa3, tlv(0x30, list))}));
}

inline Bytes signed_by(const Bytes& tbs, const keys::PrivateKey& key) {
    der_builder out;
    // Signs with ECDSA SHA-256, the same algorithm that body writes inside the certificate.
    if (build_signed_der(der_builder(tbs), key, x509::SigAlg::ecdsa_sha256, &out) != 0)
        throw std::runtime_error("signing failed");
    return out.to_vector();
}

// The valid leaf's body edited: its bytes up to the key kept, the key and
// the extension list replaced.
inline Bytes edited(const Bytes& leaf, const Bytes& key, const std::vector<Bytes>& extensions,
                    const keys::PrivateKey& issuer_key) {
    x509::Certificate record;
    if (x509::read_certificate(leaf, &record) != 0)
        throw std::runtime_error("the valid leaf does not read");
    const std::span<const std::uint8_t> tbs = record.bytes(record.tbs);
    // The body's length is either one byte below 0x80, or 0x8n followed by n bytes: a 400-byte
    // body starts 30 82 01 90, giving a header of 4.
    const std::size_t header = tbs[1] < 0x80 ? 2u : 2u + (tbs[1] & 0x7fu);
    // The offsets index into leaf, and head runs from the version through the subject; the key and
    // extensions after it are the parts replaced.
    const Bytes head(leaf.begin() + static_cast<std::ptrdiff_t>(record.tbs.offset + header),
                     leaf.begin() + static_cast<std::ptrdiff_t>(record.key.spki.offset));
    Bytes list;
    for (const Bytes& e : extensions)
        list = cat({list, e});
    // A new outer SEQUENCE is built because the new key and extension list change the length, and
    // the whole body is signed again.
    return signed_by(tlv(0x30, cat({head, key, tlv(0xa3, tlv(0x30, list))})), issuer_key);
}

} // namespace defective

// Made once per test binary: keys cost a generation each.
inline const DefectiveSet& defective_set() {
    using namespace defective;
    // A static initialized by a lambda runs once, even when several threads call, and the keys
    // live only while the set is built.
    static const DefectiveSet set = [] {
        const keys::PrivateKey root_key = ec_key();
        const keys::PrivateKey leaf_key = ec_key();
        DefectiveSet s;
        const std::string root_cn = "Readable Test Root";
        // The root has serial 1, the same name as issuer and subject, and three extensions;
        // odd_root repeats all of this.
        s.root = signed_by(body({0x01}, root_cn, root_cn, spki(root_key.ec.point),
                                {extension({0x55, 0x1d, 0x13}, true, tlv(0x30, {0x01, 0x01, 0xff})),
                                 extension({0x55, 0x1d, 0x0f}, true, {0x03, 0x02, 0x01, 0x06}),
                                 extension({0x55, 0x1d, 0x0e}, false, tlv(0x04, kRootKeyId))}),
                           root_key);
        // odd_root adds one extension, a fourth, whose value is an empty SEQUENCE.
        s.odd_root =
            signed_by(body({0x01}, root_cn, root_cn, spki(root_key.ec.point),
                           {extension({0x55, 0x1d, 0x13}, true, tlv(0x30, {0x01, 0x01, 0xff})),
                            extension({0x55, 0x1d, 0x0f}, true, {0x03, 0x02, 0x01, 0x06}),
                            extension({0x55, 0x1d, 0x0e}, false, tlv(0x04, kRootKeyId)),
                            extension({0x55, 0x1d, 0x11}, false, tlv(0x30, {}))}),
                      root_key);
        const Bytes leaf_spki = spki(leaf_key.ec.point);
        // Tag 0x82 is GeneralName's [2], dNSName, holding the leaf's host name.
        const Bytes san = extension({0x55, 0x1d, 0x11}, false,
                                    tlv(0x30, tlv(0x82, text_bytes("leaf.readable.test"))));
        // san stays last, because utf8_san replaces back() and with() appends after it.
        const std::vector<Bytes> base = {
            extension({0x55, 0x1d, 0x13}, true, tlv(0x30, {})),
            extension({0x55, 0x1d, 0x0f}, true, {0x03, 0x02, 0x07, 0x80}),
            extension({0x55, 0x1d, 0x25}, false,
                      tlv(0x30, tlv(0x06, {0x2b, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x01}))),
            extension({0x55, 0x1d, 0x23}, false, tlv(0x30, tlv(0x80, kRootKeyId))),
            san,
        };
        // Serial {0x02, 0x31}, issued under the root's name and signed with the root's key.
        s.leaf =
            signed_by(body({0x02, 0x31}, root_cn, "leaf.readable.test", leaf_spki, base), root_key);
        // Copies base and appends one extension, so each case that uses it adds exactly one.
        const auto with = [&](Bytes extra) {
            std::vector<Bytes> list = base;
            list.push_back(std::move(extra));
            return list;
        };
        std::vector<Bytes> utf8_san = base;
        // The same dNSName with a non-ASCII character written as two UTF-8 bytes.
        utf8_san.back() = extension({0x55, 0x1d, 0x11}, false,
                                    tlv(0x30, tlv(0x82, text_bytes("caf\xc3\xa9.readable.test"))));
        // The inner location is a plain 0x16 IA5String instead of a context-tagged GeneralName.
        const Bytes aia = extension(
            {0x2b, 0x06, 0x01, 0x05, 0x05, 0x07, 0x01, 0x01}, false,
            tlv(0x30, tlv(0x30, cat({tlv(0x06, {0x2b, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x02}),
                                     tlv(0x16, text_bytes("http://ca.readable.test/r.crt"))}))));
        // One permitted subtree whose 0x87 iPAddress holds only 4 bytes, an address with no mask.
        const Bytes constraints = extension(
            {0x55, 0x1d, 0x1e}, false, tlv(0x30, tlv(0xa0, tlv(0x30, tlv(0x87, {10, 0, 0, 0})))));
        Bytes off_curve = leaf_key.ec.point;
        // One bit of the point's last byte is flipped; the key is otherwise the leaf's own.
        off_curve.back() ^= 0x01;
        const Bytes unknown_oid = {0x2b, 0x06, 0x01, 0x04, 0x01, 0x83, 0xb2, 0x03, 0x01};
        const Bytes garbage = {0xff, 0x00, 'g', 'a', 'r', 'b', 'a', 'g', 'e'};

        // Every case edits s.leaf, so its body bytes before the key match the valid leaf. The
        // subjectAltName-twice case appends san a second time after base's own, which makes the
        // duplicate.
        s.cases = {
            {"a dNSName holding UTF-8 bytes", edited(s.leaf, leaf_spki, utf8_san, root_key),
             kRecordBadSubjectAltName, "subjectAltName (malformed: dNSName is not IA5String)",
             "malformed extension subjectAltName"},
            {"an AIA entry with a wrong inner tag", edited(s.leaf, leaf_spki, with(aia), root_key),
             kRecordBadAuthorityInfoAccess,
             "authorityInfoAccess (malformed: a tag that is not one of GeneralName's [0] to [8])",
             "malformed extension authorityInfoAccess"},
            {"nameConstraints with an address but no mask",
             edited(s.leaf, leaf_spki, with(constraints), root_key), kRecordBadNameConstraints,
             "nameConstraints (malformed: iPAddress constraint is not 8 or 32 bytes)",
             "malformed extension nameConstraints"},
            {"subjectAltName twice", edited(s.leaf, leaf_spki, with(san), root_key),
             kRecordDuplicateExtension,
             "subjectAltName (malformed: duplicate extension: the same OID appears earlier)",
             "duplicate extension"},
            {"an EC point off the curve", edited(s.leaf, spki(off_curve), base, root_key),
             kRecordBadEcKey, "public key (malformed: the point is not on the curve)",
             "a malformed elliptic-curve public key"},
            {"inhibitAnyPolicy holding garbage",
             edited(s.leaf, leaf_spki, with(extension({0x55, 0x1d, 0x36}, false, garbage)),
                    root_key),
             0, "inhibitAnyPolicy (malformed: not a small INTEGER)", "a policy extension"},
            {"an unknown critical extension holding garbage",
             edited(s.leaf, leaf_spki, with(extension(unknown_oid, true, garbage)), root_key), 0,
             "1.3.6.1.4.1.55555.1 (critical): FF:00:67:61:72:62:61:67:65",
             "unknown critical extension 1.3.6.1.4.1.55555.1"},
            {"an unknown extension holding garbage",
             edited(s.leaf, leaf_spki, with(extension(unknown_oid, false, garbage)), root_key), 0,
             "1.3.6.1.4.1.55555.1: FF:00:67:61:72:62:61:67:65", ""},
        };
        return s;
    }();
    return set;
}

// A certificate as a PEM file.
inline void write_certificate_pem(const std::string& path, const Bytes& der) {
    // pem_text returns SecretBytes, whose bytes are written unchanged in binary mode.
    const keys::SecretBytes pem = keys::pem_text("CERTIFICATE", der);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(pem.data()), static_cast<std::streamsize>(pem.size()));
}
