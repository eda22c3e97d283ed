/*
 * Parses DER certificates and PKCS#10 requests into records. read_certificate and read_request
 * copy the input into the record, run a der::Reader over that copy, and share read_signed for the
 * outer signed structure. The body is then walked field by field in schema order by read_tbs or
 * read_request_info, each step returning the first nonzero code, with record:: helpers for names,
 * validity, keys and extensions. The Reading level is passed through to the key and extension
 * readers, and defects_of later lists what a readable read kept as defects.
 */
#include "x509/read/cert_record.h"

#include <cstdint>

#include "der/der_tags.h"
#include "der/oids.h"
#include "x509/read/record_parse.h"
#include "x509/read/result_codes.h"

namespace x509 {

namespace {

using der::Fault;
using der::Reader;
using der::Tlv;
using record::fault_code;

// The outer SEQUENCE { body, AlgorithmIdentifier, BIT STRING } shared by
// certificates and requests, filling the bytes exactly.
struct SignedParts {
    Tlv body;
    SigAlg algorithm = SigAlg::unknown;
    Span algorithm_der;
    Span signature;
};

// The outer SEQUENCE must be the only element of top. Inside it there must be exactly the body,
// the algorithm and the signature, in that order, and leftover bytes at either level make finish
// return a fault.
std::int32_t read_signed(Reader& top, SignedParts* out) {
    Tlv outer;
    Fault f = top.read(der::kSequence, &outer);
    if (f == Fault::none)
        f = top.finish();
    if (f != Fault::none)
        return fault_code(f);
    Reader in = top.inside(outer);
    if ((f = in.read(der::kSequence, &out->body)) != Fault::none)
        return fault_code(f);
    if (const std::int32_t rc =
            record::read_signature_algorithm(in, &out->algorithm, &out->algorithm_der);
        rc != 0)
        return rc;
    if (const std::int32_t rc = record::read_signature_value(in, &out->signature); rc != 0)
        return rc;
    return fault_code(in.finish());
}

// Compares two spans of one buffer byte by byte, and spans of different lengths never match.
// read_tbs uses it to demand that the body's AlgorithmIdentifier be byte-identical to the outer
// one, not merely name the same algorithm.
bool same_bytes(std::span<const std::uint8_t> all, Span a, Span b) {
    if (a.length != b.length)
        return false;
    for (std::uint32_t i = 0; i < a.length; ++i)
        if (all[a.offset + i] != all[b.offset + i])
            return false;
    return true;
}

// The [0] EXPLICIT version of a TBSCertificate: v2 or v3 when written, v1
// when absent (a written v1 is not DER).
std::int32_t read_version(Reader& body, std::uint32_t* version) {
    *version = 1;
    if (!body.next_is(der::kVersionWrapper))
        return 0;
    Tlv wrapper, integer;
    if (const Fault f = body.read(&wrapper); f != Fault::none)
        return fault_code(f);
    Reader in = body.inside(wrapper);
    Fault f = in.read(der::kInteger, &integer);
    if (f == Fault::none)
        f = in.finish();
    if (f != Fault::none)
        return fault_code(f);
    std::uint32_t value = 0;
    // The INTEGER holds the version minus one, so 1 becomes version 2 and 2 becomes 3. Any other
    // value gives kRecordBadVersion when minimally encoded, else kRecordBadInteger, so an explicit
    // 0 (v1) is refused.
    if (!der::small_unsigned(in.content(integer), &value) || value < 1 || value > 2)
        return der::minimal_integer(in.content(integer)) ? kRecordBadVersion : kRecordBadInteger;
    *version = value + 1;
    return 0;
}

std::int32_t read_unique_id(Reader& body, std::uint8_t tag, std::uint32_t version, Span* out) {
    if (!body.next_is(tag))
        return 0;
    // A v1 body carrying a unique ID is refused before the ID is read.
    if (version < 2)
        return kRecordFieldNotInVersion;
    Tlv id;
    if (const Fault f = body.read(&id); f != Fault::none)
        return fault_code(f);
    // The content is an unused-bits count, which must be 0..7, followed by the bits, and a
    // one-byte string with no bits must have count 0. The stored span skips that count byte, so
    // content 00 AB C0 gives a 2-byte span.
    if (id.length == 0 || body.content(id)[0] > 7 || (id.length == 1 && body.content(id)[0] != 0))
        return kRecordBadBitString;
    *out = Span{id.content + 1, id.length - 1};
    return 0;
}

// body is a reader over the TBSCertificate content. Optional fields are detected with next_is on
// their tags, in schema order.
std::int32_t read_tbs(Reader body, Certificate* out, Reading reading) {
    if (const std::int32_t rc = read_version(body, &out->version); rc != 0)
        return rc;
    Tlv serial;
    if (const Fault f = body.read(der::kInteger, &serial); f != Fault::none)
        return fault_code(f);
    if (!der::minimal_integer(body.content(serial)))
        return kRecordBadSerial;
    out->serial = record::content_span(serial);
    SigAlg inner = SigAlg::unknown;
    Span inner_der;
    if (const std::int32_t rc = record::read_signature_algorithm(body, &inner, &inner_der); rc != 0)
        return rc;
    // read_certificate stores the outer algorithm before calling read_tbs, and this comparison
    // depends on that order.
    if (!same_bytes(body.bytes(), inner_der, out->signature_algorithm_der))
        return kRecordAlgorithmMismatch;
    if (const std::int32_t rc = record::read_name(body, &out->issuer); rc != 0)
        return rc;
    if (const std::int32_t rc = record::read_validity(body, &out->not_before, &out->not_after);
        rc != 0)
        return rc;
    if (const std::int32_t rc = record::read_name(body, &out->subject); rc != 0)
        return rc;
    if (const std::int32_t rc = record::read_public_key(body, &out->key, reading); rc != 0)
        return rc;
    if (const std::int32_t rc =
            read_unique_id(body, der::kIssuerUniqueId, out->version, &out->issuer_unique_id);
        rc != 0)
        return rc;
    if (const std::int32_t rc =
            read_unique_id(body, der::kSubjectUniqueId, out->version, &out->subject_unique_id);
        rc != 0)
        return rc;
    // Extensions are allowed only in v3. The [3] wrapper must hold exactly one SEQUENCE, and that
    // SEQUENCE's content goes to read_extensions.
    if (body.next_is(der::kExtensionsWrapper)) {
        if (out->version < 3)
            return kRecordFieldNotInVersion;
        Tlv wrapper, list;
        if (const Fault f = body.read(&wrapper); f != Fault::none)
            return fault_code(f);
        Reader in = body.inside(wrapper);
        Fault f = in.read(der::kSequence, &list);
        if (f == Fault::none)
            f = in.finish();
        if (f != Fault::none)
            return fault_code(f);
        if (const std::int32_t rc =
                record::read_extensions(in.inside(list), &out->extensions, reading);
            rc != 0)
            return rc;
    }
    // Anything left after the last recognised field, including an optional field out of order, is
    // refused here.
    return fault_code(body.finish());
}

// Attributes ::= [0] IMPLICIT SET OF Attribute; the extensionRequest one,
// at most once, holds one Extensions value.
std::int32_t read_attributes(Reader& info, Request* out, Reading reading) {
    Tlv attributes;
    if (const Fault f = info.read(der::kRequestAttributes, &attributes); f != Fault::none)
        return f == Fault::wrong_tag ? kRecordBadRequest : fault_code(f);
    out->attributes = record::whole_span(attributes);
    Reader list = info.inside(attributes);
    while (!list.empty()) {
        Tlv attribute, type, values;
        if (list.read(der::kSequence, &attribute) != Fault::none)
            return kRecordBadRequest;
        Reader in = list.inside(attribute);
        // Each Attribute must be exactly an OID and a non-empty SET. Attributes of other types are
        // shape-checked and then skipped.
        if (in.read(der::kOid, &type) != Fault::none || !der::valid_oid(in.content(type)) ||
            in.read(der::kSet, &values) != Fault::none || in.finish() != Fault::none ||
            values.length == 0)
            return kRecordBadRequest;
        if (!oid::equals(in.content(type), oid::kExtensionRequest))
            continue;
        Reader set = in.inside(values);
        Tlv extensions;
        // A second extensionRequest, or a SET holding anything but a single SEQUENCE, gives
        // kRecordBadExtensionRequest.
        if (out->has_extension_request || set.read(der::kSequence, &extensions) != Fault::none ||
            set.finish() != Fault::none)
            return kRecordBadExtensionRequest;
        out->has_extension_request = true;
        // An empty list asks for nothing; it is not an error in a request.
        if (extensions.length == 0)
            continue;
        if (const std::int32_t rc =
                record::read_extensions(set.inside(extensions), &out->extensions, reading);
            rc != 0)
            return rc;
    }
    return 0;
}

std::int32_t read_request_info(Reader info, Request* out, Reading reading) {
    Tlv version;
    if (const Fault f = info.read(der::kInteger, &version); f != Fault::none)
        return fault_code(f);
    std::uint32_t value = 0;
    // Only INTEGER 0 is accepted, and it is stored as version 1.
    if (!der::small_unsigned(info.content(version), &value) || value != 0)
        return kRecordBadRequest;
    out->version = 1;
    if (const std::int32_t rc = record::read_name(info, &out->subject); rc != 0)
        return rc;
    if (const std::int32_t rc = record::read_public_key(info, &out->key, reading); rc != 0)
        return rc;
    if (const std::int32_t rc = read_attributes(info, out, reading); rc != 0)
        return rc;
    return fault_code(info.finish());
}

// The key first, then duplicates, then values: the order the strict reader
// meets them in, so that the first defect is the strict reader's code.
std::vector<Defect> defects_of(const PublicKey& key, const Extensions& extensions) {
    std::vector<Defect> out;
    if (key.error != 0)
        out.push_back({key.error, key.reason, std::nullopt});
    // The first pass takes duplicates and the second takes every other malformed extension, each
    // defect keeping its index in extensions.all. For example, a bad value at index 0 and a
    // duplicate at index 2 yield the key defect, if any, then index 2, then index 0.
    for (const bool duplicates : {true, false})
        for (std::size_t i = 0; i < extensions.all.size(); ++i) {
            const Extension& ext = extensions.all[i];
            if (ext.malformed() && (ext.error == kRecordDuplicateExtension) == duplicates)
                out.push_back({ext.error, ext.reason, i});
        }
    return out;
}

} // namespace

std::int32_t read_certificate(std::span<const std::uint8_t> der, Certificate* out,
                              Reading reading) {
    *out = Certificate{};
    // Capping the size at half the uint32 range keeps each Span's offset plus length within uint32
    // arithmetic.
    if (der.size() > UINT32_MAX / 2)
        return kRecordTooLarge;
    // The reader runs over the record's own copy, so every Span it yields indexes out->der.
    out->der.assign(der.begin(), der.end());
    Reader top(out->der);
    SignedParts parts;
    if (const std::int32_t rc = read_signed(top, &parts); rc != 0)
        return rc;
    // The span covers the whole body TLV, tag and length included, which are the bytes the
    // signature covers.
    out->tbs = record::whole_span(parts.body);
    out->signature_algorithm = parts.algorithm;
    out->signature_algorithm_der = parts.algorithm_der;
    out->signature = parts.signature;
    // read_tbs compares against signature_algorithm_der, so it must run after the assignments
    // above.
    return read_tbs(top.inside(parts.body), out, reading);
}

// Same steps as read_certificate, with the body read as a CertificationRequestInfo.
std::int32_t read_request(std::span<const std::uint8_t> der, Request* out, Reading reading) {
    *out = Request{};
    if (der.size() > UINT32_MAX / 2)
        return kRecordTooLarge;
    out->der.assign(der.begin(), der.end());
    Reader top(out->der);
    SignedParts parts;
    if (const std::int32_t rc = read_signed(top, &parts); rc != 0)
        return rc;
    out->info = record::whole_span(parts.body);
    out->signature_algorithm = parts.algorithm;
    out->signature_algorithm_der = parts.algorithm_der;
    out->signature = parts.signature;
    return read_request_info(top.inside(parts.body), out, reading);
}

std::vector<Defect> certificate_defects(const Certificate& cert) {
    return defects_of(cert.key, cert.extensions);
}

std::vector<Defect> request_defects(const Request& request) {
    return defects_of(request.key, request.extensions);
}

// Returns the first entry in order with that id, so a later duplicate is never returned. All
// unknown extensions share ExtensionId::unknown.
const Extension* Extensions::find(ExtensionId id) const {
    for (const Extension& ext : all)
        if (ext.id == id)
            return &ext;
    return nullptr;
}

} // namespace x509
