/*
 * Parses DER OCSP requests and responses into records and checks a response's signature. Each
 * reader copies its input into the record's der vector and stores Span offsets into that copy.
 * Every level calls Reader::finish to demand that no bytes remain after the expected elements.
 * Request parsing keeps the CertIDs and the nonce; response parsing keeps the status, responder,
 * per-certificate statuses, embedded certificates and the signed ResponseData span.
 * verify_ocsp_response accepts a signature by the issuer or by one embedded delegated responder,
 * and cert_id_matches recomputes the CertID hashes to tie an entry to a certificate.
 */
#include "x509/read/ocsp_record.h"

#include <algorithm>

#include "der/der_tags.h"
#include "der/oids.h"
#include "hash/sha1.h"
#include "hash/sha2.h"
#include "x509/read/record_parse.h"
#include "x509/read/result_codes.h"
#include "x509/read/verify_signature.h"

namespace x509 {

namespace {

using der::Fault;
using der::Reader;
using der::Tlv;

std::span<const std::uint8_t> span_of(const Reader& r, Span s) {
    return r.bytes().subspan(s.offset, s.length);
}

bool same(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    // The four-iterator form also requires equal lengths, so a prefix never matches.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Reads one element with the tag; false on any fault.
bool take(Reader& in, std::uint8_t tag, Tlv* out) {
    return in.read(tag, out) == Fault::none;
}

// The one element inside an EXPLICIT wrapper, which it must fill.
bool take_explicit(Reader& in, std::uint8_t wrapper, std::uint8_t tag, Tlv* out) {
    // The wrapper must hold exactly one element; bytes after it make finish fail.
    Tlv w;
    if (!take(in, wrapper, &w))
        return false;
    Reader inside = in.inside(w);
    return take(inside, tag, out) && inside.finish() == Fault::none;
}

bool read_cert_id(Reader& in, CertId* out) {
    Tlv seq, alg, oid_tlv, name_hash, key_hash, serial;
    if (!take(in, der::kSequence, &seq))
        return false;
    // whole keeps the CertID with its tag and length, while the hashes and the serial keep content
    // only.
    out->whole = record::whole_span(seq);
    Reader id = in.inside(seq);
    if (!take(id, der::kSequence, &alg))
        return false;
    Reader a = id.inside(alg);
    if (!take(a, der::kOid, &oid_tlv))
        return false;
    // The parameters are NULL or absent; both are seen from real clients.
    if (!a.empty()) {
        Tlv null;
        if (!take(a, der::kNull, &null) || null.length != 0)
            return false;
    }
    if (a.finish() != Fault::none)
        return false;
    const auto o = a.content(oid_tlv);
    // An unknown hash OID still parses, as HashAlg::none, which cert_id_matches treats as no
    // match.
    out->hash = oid::equals(o, oid::kSha1)     ? HashAlg::sha1
                : oid::equals(o, oid::kSha256) ? HashAlg::sha256
                                               : HashAlg::none;
    // The serial must be minimally encoded, so equal serial numbers have equal content bytes.
    if (!take(id, der::kOctetString, &name_hash) || !take(id, der::kOctetString, &key_hash) ||
        !take(id, der::kInteger, &serial) || id.finish() != Fault::none ||
        !der::minimal_integer(id.content(serial)))
        return false;
    out->name_hash = record::content_span(name_hash);
    out->key_hash = record::content_span(key_hash);
    out->serial = record::content_span(serial);
    return true;
}

// The nonce of an Extensions element (the whole SEQUENCE), when there.
bool read_nonce(Reader& list_reader, const Tlv& list, std::optional<Span>* nonce) {
    Extensions extensions;
    if (record::read_extensions(list_reader.inside(list), &extensions, Reading::strict) != 0)
        return false;
    // If several nonce extensions appear, the loop keeps the last one. A nonce value that is empty
    // or longer than kMaxOcspNonce + 4 bytes fails the whole element.
    for (const Extension& ext : extensions.all)
        if (oid::equals(span_of(list_reader, ext.oid), oid::kOcspNonce)) {
            if (ext.value.length == 0 || ext.value.length > kMaxOcspNonce + 4)
                return false;
            *nonce = ext.value;
        }
    return true;
}

std::int32_t read_request_body(Reader tbs, OcspRequest* out) {
    // When the explicit [0] version is present, only the value 0 is accepted.
    if (tbs.next_is(der::context_constructed(0))) {
        Tlv version;
        std::uint32_t value = 0;
        if (!take_explicit(tbs, der::context_constructed(0), der::kInteger, &version) ||
            !der::small_unsigned(tbs.content(version), &value) || value != 0)
            return kOcspMalformed;
    }
    // requestorName is read only to step over it; its content is not checked.
    if (tbs.next_is(der::context_constructed(1))) {
        Tlv requestor;
        if (!take(tbs, der::context_constructed(1), &requestor))
            return kOcspMalformed;
    }
    Tlv list;
    if (!take(tbs, der::kSequence, &list) || list.length == 0)
        return kOcspMalformed;
    Reader requests = tbs.inside(list);
    while (!requests.empty()) {
        // The limit is tested before each entry. Exactly kMaxOcspRequests entries pass, and one
        // more gives kOcspTooManyRequests rather than malformed.
        if (out->ids.size() == kMaxOcspRequests)
            return kOcspTooManyRequests;
        Tlv request;
        if (!take(requests, der::kSequence, &request))
            return kOcspMalformed;
        Reader r = requests.inside(request);
        CertId id;
        if (!read_cert_id(r, &id))
            return kOcspMalformed;
        // singleRequestExtensions must be an explicit SEQUENCE but are otherwise ignored.
        if (r.next_is(der::context_constructed(0))) {
            Tlv single_extensions;
            if (!take_explicit(r, der::context_constructed(0), der::kSequence, &single_extensions))
                return kOcspMalformed;
        }
        if (r.finish() != Fault::none)
            return kOcspMalformed;
        out->ids.push_back(id);
    }
    if (tbs.next_is(der::context_constructed(2))) {
        Tlv extensions;
        if (!take_explicit(tbs, der::context_constructed(2), der::kSequence, &extensions) ||
            !read_nonce(tbs, extensions, &out->nonce))
            return kOcspMalformed;
    }
    return tbs.finish() == Fault::none ? 0 : kOcspMalformed;
}

bool read_generalized(Reader& in, std::int64_t* out) {
    Tlv t;
    // Only the GeneralizedTime tag is read; a UTCTime fails here.
    return take(in, der::kGeneralizedTime, &t) && record::time_seconds(t.tag, in.content(t), out);
}

bool read_single(Reader& list, SingleResponse* out) {
    Tlv seq;
    if (!take(list, der::kSequence, &seq))
        return false;
    Reader in = list.inside(seq);
    if (!read_cert_id(in, &out->id))
        return false;
    Tlv status;
    if (in.read(&status) != Fault::none)
        return false;
    // certStatus is a CHOICE told apart by tag. [0] and [2] are empty primitive NULLs for good and
    // unknown, and constructed [1] holds RevokedInfo. Any other tag, or a non-empty NULL, fails.
    if (status.tag == der::context_primitive(0) && status.length == 0) {
        out->status = CertStatus::good;
    } else if (status.tag == der::context_primitive(2) && status.length == 0) {
        out->status = CertStatus::unknown;
    } else if (status.tag == der::context_constructed(1)) {
        out->status = CertStatus::revoked;
        Reader info = in.inside(status);
        if (!read_generalized(info, &out->revoked_at))
            return false;
        // The optional reason is an explicit [0] ENUMERATED whose value must map to a known
        // reason; an unmapped value fails the entry.
        if (!info.empty()) {
            Tlv reason;
            std::uint32_t value = 0;
            if (!take_explicit(info, der::context_constructed(0), der::kEnumerated, &reason) ||
                !der::small_unsigned(info.content(reason), &value))
                return false;
            out->reason = der::revocation_reason_from_value(value);
            if (!out->reason)
                return false;
        }
        if (info.finish() != Fault::none)
            return false;
    } else {
        return false;
    }
    if (!read_generalized(in, &out->this_update))
        return false;
    // nextUpdate stays unset when absent. singleExtensions below are stepped over without being
    // read.
    if (in.next_is(der::context_constructed(0))) {
        Tlv wrapper;
        if (!take(in, der::context_constructed(0), &wrapper))
            return false;
        Reader w = in.inside(wrapper);
        std::int64_t next = 0;
        if (!read_generalized(w, &next) || w.finish() != Fault::none)
            return false;
        out->next_update = next;
    }
    if (in.next_is(der::context_constructed(1))) {
        Tlv extensions;
        if (!take(in, der::context_constructed(1), &extensions))
            return false;
    }
    return in.finish() == Fault::none;
}

std::int32_t read_basic(Reader basic_reader, OcspResponse* out) {
    Tlv basic;
    // The OCTET STRING must hold exactly one BasicOCSPResponse SEQUENCE.
    if (!take(basic_reader, der::kSequence, &basic) || basic_reader.finish() != Fault::none)
        return kOcspMalformed;
    Reader b = basic_reader.inside(basic);
    Tlv data;
    if (!take(b, der::kSequence, &data))
        return kOcspMalformed;
    // tbs covers the whole ResponseData element, tag and length included, as the bytes given to
    // signature verification. Its content is parsed only after the outer sequence is finished.
    out->tbs = record::whole_span(data);
    Span algorithm_der;
    if (record::read_signature_algorithm(b, &out->signature_algorithm, &algorithm_der) != 0 ||
        record::read_signature_value(b, &out->signature) != 0)
        return kOcspMalformed;
    if (b.next_is(der::context_constructed(0))) {
        Tlv certs;
        if (!take_explicit(b, der::context_constructed(0), der::kSequence, &certs))
            return kOcspMalformed;
        Reader list = b.inside(certs);
        while (!list.empty()) {
            Tlv cert;
            // At most 8 embedded certificates are allowed; a ninth fails as malformed. Each one is
            // parsed from its whole encoding by read_certificate.
            if (!take(list, der::kSequence, &cert) || out->certs.size() == 8)
                return kOcspMalformed;
            Certificate c;
            if (read_certificate(list.whole(cert), &c) != 0)
                return kOcspMalformed;
            out->certs.push_back(std::move(c));
        }
    }
    // ResponseData has only been stepped over so far; its content is read next through a reader
    // made from the saved element.
    if (b.finish() != Fault::none)
        return kOcspMalformed;

    Reader d = b.inside(data);
    if (d.next_is(der::context_constructed(0))) {
        Tlv version;
        std::uint32_t value = 0;
        if (!take_explicit(d, der::context_constructed(0), der::kInteger, &version) ||
            !der::small_unsigned(d.content(version), &value) || value != 0)
            return kOcspMalformed;
    }
    // ResponderID: [1] byName keeps the whole Name. Otherwise the element must be [2] byKey, and
    // its OCTET STRING content is kept.
    if (d.next_is(der::context_constructed(1))) {
        Tlv name;
        if (!take_explicit(d, der::context_constructed(1), der::kSequence, &name))
            return kOcspMalformed;
        out->responder_name = record::whole_span(name);
    } else {
        Tlv hash;
        if (!take_explicit(d, der::context_constructed(2), der::kOctetString, &hash))
            return kOcspMalformed;
        out->responder_key_hash = record::content_span(hash);
    }
    if (!read_generalized(d, &out->produced_at))
        return kOcspMalformed;
    Tlv list;
    if (!take(d, der::kSequence, &list))
        return kOcspMalformed;
    Reader singles = d.inside(list);
    while (!singles.empty()) {
        // The same limit as for requests: the count is tested before each SingleResponse.
        if (out->responses.size() == kMaxOcspRequests)
            return kOcspTooManyRequests;
        SingleResponse single;
        if (!read_single(singles, &single))
            return kOcspMalformed;
        out->responses.push_back(single);
    }
    // responseExtensions use [1] at this level, and the nonce is taken from them.
    if (d.next_is(der::context_constructed(1))) {
        Tlv extensions;
        if (!take_explicit(d, der::context_constructed(1), der::kSequence, &extensions) ||
            !read_nonce(d, extensions, &out->nonce))
            return kOcspMalformed;
    }
    return d.finish() == Fault::none ? 0 : kOcspMalformed;
}

// A certificate without extendedKeyUsage has no purpose here, so it can never act as a delegated
// responder.
bool has_purpose(const Certificate& c, std::span<const std::uint8_t> purpose) {
    if (!c.extensions.ext_key_usage.present)
        return false;
    return std::any_of(c.extensions.ext_key_usage.purposes.begin(),
                       c.extensions.ext_key_usage.purposes.end(),
                       [&](const Span& p) { return same(c.bytes(p), purpose); });
}

// True when the response names this certificate as its responder.
bool names_responder(const OcspResponse& r, const Certificate& c) {
    // byName compares the whole encoded Names byte for byte. byKey compares the stored hash with
    // the SHA-1 of the certificate's key bytes.
    if (!r.responder_name.empty())
        return same(r.bytes(r.responder_name), c.bytes(c.subject.der));
    return same(r.bytes(r.responder_key_hash), cert_id_digest(HashAlg::sha1, c.bytes(c.key.key)));
}

} // namespace

std::int32_t read_ocsp_request(std::span<const std::uint8_t> der, OcspRequest* out) {
    *out = OcspRequest{};
    if (der.size() > UINT32_MAX / 2)
        return kRecordTooLarge;
    // Spans in the record point into this copy, so the caller's buffer need not outlive the
    // record.
    out->der.assign(der.begin(), der.end());
    Reader top(out->der);
    Tlv outer, tbs;
    if (!take(top, der::kSequence, &outer) || top.finish() != Fault::none)
        return kOcspMalformed;
    Reader o = top.inside(outer);
    if (!take(o, der::kSequence, &tbs))
        return kOcspMalformed;
    // A signed request is accepted as if unsigned: the answers are public.
    if (o.next_is(der::context_constructed(0))) {
        Tlv signature;
        if (!take(o, der::context_constructed(0), &signature))
            return kOcspMalformed;
    }
    if (o.finish() != Fault::none)
        return kOcspMalformed;
    return read_request_body(o.inside(tbs), out);
}

std::int32_t read_ocsp_response(std::span<const std::uint8_t> der, OcspResponse* out) {
    *out = OcspResponse{};
    if (der.size() > UINT32_MAX / 2)
        return kRecordTooLarge;
    out->der.assign(der.begin(), der.end());
    Reader top(out->der);
    Tlv outer, status;
    if (!take(top, der::kSequence, &outer) || top.finish() != Fault::none)
        return kOcspMalformed;
    Reader o = top.inside(outer);
    std::uint32_t value = 0;
    // responseStatus values 0 to 6 pass except 4; any other value is malformed.
    if (!take(o, der::kEnumerated, &status) || !der::small_unsigned(o.content(status), &value) ||
        value > 6 || value == 4)
        return kOcspMalformed;
    out->status = static_cast<OcspStatus>(value);
    // A non-successful status has no responseBytes. The call returns 0 with only the status
    // filled, so callers must check the status themselves.
    if (out->status != OcspStatus::successful)
        return o.finish() == Fault::none ? 0 : kOcspMalformed;
    Tlv bytes, type, response;
    if (!take_explicit(o, der::context_constructed(0), der::kSequence, &bytes) ||
        o.finish() != Fault::none)
        return kOcspMalformed;
    Reader rb = o.inside(bytes);
    // responseType must be the basic OCSP OID; the OCTET STRING's content is then parsed as a
    // BasicOCSPResponse.
    if (!take(rb, der::kOid, &type) || !take(rb, der::kOctetString, &response) ||
        rb.finish() != Fault::none || !oid::equals(rb.content(type), oid::kOcspBasic))
        return kOcspMalformed;
    return read_basic(rb.inside(response), out);
}

std::vector<std::uint8_t> cert_id_digest(HashAlg hash, std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out;
    // Returns an empty vector for HashAlg::none, for input too long for a 32-bit length, or on a
    // hash failure. Otherwise it returns 20 bytes for SHA-1 and 32 bytes for SHA-256.
    if (bytes.size() > UINT32_MAX)
        return out;
    const auto length = static_cast<std::uint32_t>(bytes.size());
    if (hash == HashAlg::sha1) {
        out.resize(20);
        if (SHA1_BufferHash(bytes.data(), length, out.data()) != 0)
            out.clear();
    } else if (hash == HashAlg::sha256) {
        out.resize(32);
        if (SHA2_BufferHash(bytes.data(), length, 256, out.data()) != 0)
            out.clear();
    }
    return out;
}

bool cert_id_matches(const CertId& id, std::span<const std::uint8_t> der, const Certificate& issuer,
                     std::span<const std::uint8_t> serial) {
    // The CertId spans index der, which must be the bytes of the record the CertId was read from.
    const auto part = [&](Span s) { return der.subspan(s.offset, s.length); };
    // A CertID with an unrecognised hash never matches. The serial is compared as minimal content
    // bytes before any hashing.
    if (id.hash == HashAlg::none || !same(part(id.serial), serial))
        return false;
    return same(part(id.name_hash), cert_id_digest(id.hash, issuer.bytes(issuer.subject.der))) &&
           same(part(id.key_hash), cert_id_digest(id.hash, issuer.bytes(issuer.key.key)));
}

std::int32_t verify_ocsp_response(const OcspResponse& response, const Certificate& issuer,
                                  std::int64_t at) {
    // Only a successful response carries a signature; any other status is reported as malformed.
    if (response.status != OcspStatus::successful)
        return kOcspMalformed;
    const auto check = [&](const Certificate& signer) {
        return verify_signature(response.signature_algorithm, response.bytes(response.tbs),
                                response.bytes(response.signature), signer.key, signer.der);
    };
    // When the issuer itself is named as responder, its key verifies the signature and the result
    // is verify_signature's code.
    if (names_responder(response, issuer))
        return check(issuer);
    // A delegated responder (RFC 6960 4.2.2.2): issued by the CA itself for
    // OCSP signing, and valid now.
    for (const Certificate& c : response.certs) {
        if (!names_responder(response, c))
            continue;
        // Only the first embedded certificate naming the responder is tried; failing any condition
        // ends the search with a mismatch. The validity bounds are inclusive, so at equal to
        // not_after still passes.
        if (!has_purpose(c, oid::kOcspSigning) || at < c.not_before || at > c.not_after ||
            !same(c.bytes(c.issuer.der), issuer.bytes(issuer.subject.der)) ||
            verify_certificate_signature(c, issuer) != 0)
            return kVerifySignatureMismatch;
        return check(c);
    }
    // No responder was found among the issuer and the embedded certificates.
    return kVerifySignatureMismatch;
}

} // namespace x509
