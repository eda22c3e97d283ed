/*
 * Reads a CRL into a Crl that owns a copy of its bytes and keeps every field as a Span into that
 * copy. read_crl splits off the signed envelope. read_tbs then walks the TBSCertList in order:
 * optional version, the inner signature algorithm (which must match the outer one byte for byte),
 * issuer, thisUpdate, optional nextUpdate, the revoked entries and the [0] extensions.
 * read_entries and read_entry_extensions build one RevokedEntry per entry, and read_crl_extensions
 * fills the CRL-wide fields. Each step returns 0 or the first reader code. verify_crl_signature
 * compares the issuer names before it checks the signature over the TBSCertList.
 */
#include "x509/read/crl_record.h"

#include <algorithm>

#include "der/der_tags.h"
#include "der/oids.h"
#include "x509/read/record_parse.h"
#include "x509/read/result_codes.h"
#include "x509/read/verify_signature.h"

namespace x509 {

namespace {

using der::Fault;
using der::Reader;
using der::Tlv;
using record::fault_code;

// A Time: UTCTime or GeneralizedTime.
std::int32_t read_time(Reader& in, std::int64_t* out) {
    Tlv t;
    if (const Fault f = in.read(&t); f != Fault::none)
        return fault_code(f);
    // Any tag other than the two time types, or content that time_seconds rejects, gives
    // kRecordBadTime; read faults map through fault_code instead.
    if ((t.tag != der::kUtcTime && t.tag != der::kGeneralizedTime) ||
        !record::time_seconds(t.tag, in.content(t), out))
        return kRecordBadTime;
    return 0;
}

// s is an offset and length into the bytes of all.
std::span<const std::uint8_t> span_of(const Reader& all, Span s) {
    return all.bytes().subspan(s.offset, s.length);
}

// One element filling an extension's value: the value's reader positioned
// on it.
bool sole_element(const Reader& all, const Extension& ext, std::uint8_t tag, Tlv* out) {
    // value covers just the extension's value bytes, so finish() fails when anything follows the
    // one element.
    Reader value = all.range(ext.value.offset, ext.value.offset + ext.value.length);
    return value.read(tag, out) == Fault::none && value.finish() == Fault::none;
}

std::int32_t read_entry_extensions(Reader list, const Reader& all, RevokedEntry* entry) {
    Extensions extensions;
    if (const std::int32_t rc = record::read_extensions(list, &extensions, Reading::strict);
        rc != 0)
        return rc;
    // Extensions are read strictly before any of them is looked at.
    for (const Extension& ext : extensions.all) {
        const std::span<const std::uint8_t> o = span_of(all, ext.oid);
        Tlv v;
        if (oid::equals(o, oid::kCrlReason)) {
            std::uint32_t value = 0;
            // The reason must be the only element, an ENUMERATED with a small unsigned value.
            if (!sole_element(all, ext, der::kEnumerated, &v) ||
                !der::small_unsigned(all.content(v), &value))
                return kCrlBadEntry;
            entry->reason = der::revocation_reason_from_value(value);
            // An empty result means the value is not a known reason, so the entry is rejected.
            if (!entry->reason)
                return kCrlBadEntry;
        } else if (oid::equals(o, oid::kInvalidityDate)) {
            std::int64_t at = 0;
            // The invalidity date must be a GeneralizedTime; a UTCTime here gives kCrlBadEntry.
            if (!sole_element(all, ext, der::kGeneralizedTime, &v) ||
                !record::time_seconds(v.tag, all.content(v), &at))
                return kCrlBadEntry;
            entry->invalidity = at;
        } else if (ext.critical) {
            // certificateIssuer (indirect CRLs) and anything newer.
            entry->unknown_critical = true;
        }
    }
    return 0;
}

// The reservation is list size / 16, capped at 1 << 20. For example, a 3200-byte list reserves 200
// entries, so a hostile length cannot force a huge allocation.
std::int32_t read_entries(Reader list, Crl* out) {
    // At least 3 bytes an entry: the bytes bound the count.
    out->entries.reserve(std::min<std::size_t>(list.bytes().size() / 16, 1u << 20));
    while (!list.empty()) {
        Tlv seq, serial;
        if (const Fault f = list.read(der::kSequence, &seq); f != Fault::none)
            return fault_code(f);
        Reader in = list.inside(seq);
        if (const Fault f = in.read(der::kInteger, &serial); f != Fault::none)
            return fault_code(f);
        // Non-minimal serials are rejected, so find's exact byte comparison sees one encoding per
        // number.
        if (!der::minimal_integer(in.content(serial)))
            return kRecordBadSerial;
        RevokedEntry entry;
        entry.serial = record::content_span(serial);
        if (const std::int32_t rc = read_time(in, &entry.revoked_at); rc != 0)
            return rc;
        // Entry extensions are optional and are read only when bytes remain after the revocation
        // time.
        if (!in.empty()) {
            Tlv extensions;
            if (const Fault f = in.read(der::kSequence, &extensions); f != Fault::none)
                return fault_code(f);
            if (const std::int32_t rc = read_entry_extensions(in.inside(extensions), list, &entry);
                rc != 0)
                return rc;
        }
        // Rejects trailing bytes inside the entry's SEQUENCE.
        if (const Fault f = in.finish(); f != Fault::none)
            return fault_code(f);
        out->entries.push_back(entry);
    }
    return 0;
}

std::int32_t read_crl_extensions(Reader wrapper_reader, Crl* out) {
    Tlv list;
    // The [0] wrapper must hold exactly one SEQUENCE and nothing after it.
    Fault f = wrapper_reader.read(der::kSequence, &list);
    if (f == Fault::none)
        f = wrapper_reader.finish();
    if (f != Fault::none)
        return fault_code(f);
    Extensions extensions;
    if (const std::int32_t rc =
            record::read_extensions(wrapper_reader.inside(list), &extensions, Reading::strict);
        rc != 0)
        return rc;
    // all spans the whole copy, so the extension Spans (offsets into it) can be resolved.
    const Reader all = wrapper_reader.range(0, static_cast<std::uint32_t>(out->der.size()));
    for (const Extension& ext : extensions.all) {
        const std::span<const std::uint8_t> o = span_of(all, ext.oid);
        if (oid::equals(o, oid::kCrlNumber)) {
            Tlv number;
            if (!sole_element(all, ext, der::kInteger, &number) ||
                !der::minimal_integer(all.content(number)) || (all.content(number)[0] & 0x80) != 0)
                return kCrlMalformed;
            out->crl_number = record::content_span(number);
        } else if (ext.id == ExtensionId::authority_key_id) {
            // The key identifier comes from the extension already decoded by read_extensions.
            out->authority_key_id = extensions.authority_key_id.key_id;
        } else if (ext.critical) {
            out->unknown_critical = true;
        }
    }
    return 0;
}

std::int32_t read_tbs(Reader body, Crl* out) {
    // version Version OPTIONAL: v2 (INTEGER 1) when written.
    if (body.next_is(der::kInteger)) {
        Tlv version;
        if (const Fault f = body.read(&version); f != Fault::none)
            return fault_code(f);
        std::uint32_t value = 0;
        // Only INTEGER 1 is accepted, recorded as version 2; an absent version leaves 1.
        if (!der::small_unsigned(body.content(version), &value) || value != 1)
            return kRecordBadVersion;
        out->version = 2;
    }
    SigAlg inner = SigAlg::unknown;
    Span inner_der;
    if (const std::int32_t rc = record::read_signature_algorithm(body, &inner, &inner_der); rc != 0)
        return rc;
    const auto outer = out->bytes(out->signature_algorithm_der);
    const auto inside = out->bytes(inner_der);
    // The signed inner AlgorithmIdentifier must equal the unsigned outer one byte for byte.
    if (!std::equal(outer.begin(), outer.end(), inside.begin(), inside.end()))
        return kRecordAlgorithmMismatch;
    if (const std::int32_t rc = record::read_name(body, &out->issuer); rc != 0)
        return rc;
    // A CRL with an empty issuer Name is rejected.
    if (out->issuer.empty())
        return kCrlMalformed;
    if (const std::int32_t rc = read_time(body, &out->this_update); rc != 0)
        return rc;
    if (body.next_is(der::kUtcTime) || body.next_is(der::kGeneralizedTime)) {
        std::int64_t next = 0;
        if (const std::int32_t rc = read_time(body, &next); rc != 0)
            return rc;
        // A nextUpdate earlier than thisUpdate is rejected.
        if (next < out->this_update)
            return kCrlMalformed;
        out->next_update = next;
    }
    if (body.next_is(der::kSequence)) {
        Tlv list;
        if (const Fault f = body.read(&list); f != Fault::none)
            return fault_code(f);
        // Present only when not empty (RFC 5280 5.1.2.6).
        if (list.length == 0)
            return kCrlMalformed;
        if (const std::int32_t rc = read_entries(body.inside(list), out); rc != 0)
            return rc;
    }
    if (body.next_is(der::context_constructed(0))) {
        // The [0] extensions are allowed only after a written v2 version.
        if (out->version < 2)
            return kRecordFieldNotInVersion;
        Tlv wrapper;
        if (const Fault f = body.read(&wrapper); f != Fault::none)
            return fault_code(f);
        if (const std::int32_t rc = read_crl_extensions(body.inside(wrapper), out); rc != 0)
            return rc;
    }
    // Entries are checked after the whole list is read: a v1 CRL may not carry entry extensions.
    if (out->version < 2 && !out->entries.empty())
        for (const RevokedEntry& e : out->entries)
            if (e.reason || e.invalidity || e.unknown_critical)
                return kRecordFieldNotInVersion;
    // Fails when bytes remain after the last field of the TBSCertList.
    return fault_code(body.finish());
}

bool same(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace

// A linear scan that returns the first entry whose serial bytes equal serial exactly. A serial
// with an extra leading zero does not match.
const RevokedEntry* Crl::find(std::span<const std::uint8_t> serial) const {
    for (const RevokedEntry& e : entries)
        if (same(bytes(e.serial), serial))
            return &e;
    return nullptr;
}

std::int32_t read_crl(std::span<const std::uint8_t> der, Crl* out) {
    *out = Crl{};
    // The size stays within the 32-bit offsets the readers take.
    if (der.size() > UINT32_MAX / 2)
        return kRecordTooLarge;
    out->der.assign(der.begin(), der.end());
    // The reader works on the copy, so every Span refers to out->der and not to the caller's
    // buffer.
    Reader top(out->der);
    record::SignedParts parts;
    if (const std::int32_t rc = record::read_signed(top, &parts); rc != 0)
        return rc;
    out->tbs = record::whole_span(parts.body);
    out->signature_algorithm = parts.algorithm;
    out->signature_algorithm_der = parts.algorithm_der;
    out->signature = parts.signature;
    return read_tbs(top.inside(parts.body), out);
}

std::int32_t verify_crl_signature(const Crl& crl, const Certificate& issuer) {
    // The names are compared as exact DER bytes, before any signature work.
    if (!same(crl.bytes(crl.issuer.der), issuer.bytes(issuer.subject.der)))
        return kCrlIssuerMismatch;
    return verify_signature(crl.signature_algorithm, crl.bytes(crl.tbs), crl.bytes(crl.signature),
                            issuer.key, issuer.der);
}

} // namespace x509
