// The extensions of a record: the list, strictly, then the value of each
// known extension. Any fault inside a value names that extension.

#include <algorithm>
#include <cstring>

#include "der/der_tags.h"
#include "der/oids.h"
#include "x509/read/record_parse.h"
#include "x509/read/result_codes.h"

namespace x509::record {

namespace {

using der::Fault;
using der::Reader;
using der::Tlv;

struct ExtensionRow {
    std::span<const std::uint8_t> oid;
    ExtensionId id;
};

constexpr ExtensionRow kExtensions[] = {
    {oid::kBasicConstraints, ExtensionId::basic_constraints},
    {oid::kKeyUsage, ExtensionId::key_usage},
    {oid::kExtKeyUsage, ExtensionId::ext_key_usage},
    {oid::kSubjectAltName, ExtensionId::subject_alt_name},
    {oid::kIssuerAltName, ExtensionId::issuer_alt_name},
    {oid::kSubjectKeyIdentifier, ExtensionId::subject_key_id},
    {oid::kAuthorityKeyIdentifier, ExtensionId::authority_key_id},
    {oid::kNameConstraints, ExtensionId::name_constraints},
    {oid::kCertificatePolicies, ExtensionId::certificate_policies},
    {oid::kPolicyMappings, ExtensionId::policy_mappings},
    {oid::kPolicyConstraints, ExtensionId::policy_constraints},
    {oid::kInhibitAnyPolicy, ExtensionId::inhibit_any_policy},
    {oid::kCrlDistributionPoints, ExtensionId::crl_distribution_points},
    {oid::kAuthorityInfoAccess, ExtensionId::authority_info_access},
    {oid::kSubjectInfoAccess, ExtensionId::subject_info_access},
    {oid::kSctList, ExtensionId::sct_list},
};

// A fault inside a value: false, and the caller names the extension.
bool ok(Fault f) {
    return f == Fault::none;
}

bool ia5(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t c) { return c < 0x80; });
}

// One GeneralName; in name constraints an address carries its mask.
bool read_general_name(Reader& reader, bool constraint, GeneralName* out) {
    Tlv g;
    if (!ok(reader.read(&g)))
        return false;
    const std::span<const std::uint8_t> c = reader.content(g);
    out->value = content_span(g);
    switch (g.tag) {
    case der::context_constructed(0): { // otherName { type-id, [0] EXPLICIT value }
        out->kind = GeneralNameKind::other_name;
        Reader in = reader.inside(g);
        Tlv type, wrapper, value;
        if (!ok(in.read(der::kOid, &type)) || !der::valid_oid(in.content(type)) ||
            !ok(in.read(der::context_constructed(0), &wrapper)) || !ok(in.finish()))
            return false;
        Reader v = in.inside(wrapper);
        return ok(v.read(&value)) && ok(v.finish());
    }
    case der::context_primitive(1):
        out->kind = GeneralNameKind::rfc822;
        return ia5(c);
    case der::context_primitive(2):
        out->kind = GeneralNameKind::dns;
        return ia5(c);
    case der::context_constructed(3):
        out->kind = GeneralNameKind::x400;
        return true;
    case der::context_constructed(4): { // [4] EXPLICIT Name
        out->kind = GeneralNameKind::directory;
        Reader in = reader.inside(g);
        Name name;
        if (read_name(in, &name) != 0 || !ok(in.finish()))
            return false;
        out->value = name.der;
        return true;
    }
    case der::context_constructed(5):
        out->kind = GeneralNameKind::edi_party;
        return true;
    case der::context_primitive(6):
        out->kind = GeneralNameKind::uri;
        return ia5(c);
    case der::context_primitive(7):
        out->kind = GeneralNameKind::ip;
        return constraint ? (c.size() == 8 || c.size() == 32) : (c.size() == 4 || c.size() == 16);
    case der::context_primitive(8):
        out->kind = GeneralNameKind::registered_id;
        return der::valid_oid(c);
    default:
        return false;
    }
}

// GeneralNames ::= SEQUENCE SIZE (1..MAX) OF GeneralName, from its content.
bool read_general_names(Reader names, std::vector<GeneralName>* out) {
    if (names.empty())
        return false;
    while (!names.empty()) {
        GeneralName name;
        if (!read_general_name(names, false, &name))
            return false;
        out->push_back(name);
    }
    return true;
}

// One SEQUENCE that fills the value, and a reader over its content.
bool only_sequence(Reader value, Reader* content) {
    Tlv seq;
    if (!ok(value.read(der::kSequence, &seq)) || !ok(value.finish()))
        return false;
    *content = value.inside(seq);
    return true;
}

bool read_basic_constraints(Reader value, BasicConstraints* out) {
    Reader in(value);
    if (!only_sequence(value, &in))
        return false;
    out->present = true;
    Tlv t;
    if (in.next_is(der::kBoolean)) {
        // cA DEFAULT FALSE: only TRUE may be written.
        if (!ok(in.read(&t)) || t.length != 1 || in.content(t)[0] != 0xFF)
            return false;
        out->ca = true;
    }
    if (!in.empty()) {
        std::uint32_t n = 0;
        if (!ok(in.read(der::kInteger, &t)) || !der::small_unsigned(in.content(t), &n))
            return false;
        out->path_len = n;
    }
    return ok(in.finish());
}

// A named BIT STRING of at most 16 bits; the padding bits are zero.
bool read_key_usage(Reader value, KeyUsage* out) {
    Tlv t;
    if (!ok(value.read(der::kBitString, &t)) || !ok(value.finish()) || t.length == 0 ||
        t.length > 3)
        return false;
    const std::span<const std::uint8_t> c = value.content(t);
    const std::uint8_t unused = c[0];
    if (unused > 7 || (c.size() == 1 && unused != 0))
        return false;
    if (c.size() > 1 && (c.back() & ((1u << unused) - 1u)) != 0)
        return false;
    std::uint16_t bits = 0;
    for (std::size_t i = 0; i + 1 < c.size(); ++i)
        for (unsigned b = 0; b < 8; ++b)
            if (c[1 + i] & (0x80u >> b))
                bits = static_cast<std::uint16_t>(bits | (1u << (8 * i + b)));
    out->present = true;
    out->bits = bits;
    return true;
}

bool read_ext_key_usage(Reader value, ExtKeyUsage* out) {
    Reader in(value);
    if (!only_sequence(value, &in) || in.empty())
        return false;
    out->present = true;
    while (!in.empty()) {
        Tlv o;
        if (!ok(in.read(der::kOid, &o)) || !der::valid_oid(in.content(o)))
            return false;
        out->purposes.push_back(content_span(o));
    }
    return true;
}

bool read_names_value(Reader value, std::vector<GeneralName>* out) {
    Reader in(value);
    return only_sequence(value, &in) && read_general_names(in, out);
}

bool read_subject_key_id(Reader value, Span* out) {
    Tlv t;
    if (!ok(value.read(der::kOctetString, &t)) || !ok(value.finish()))
        return false;
    *out = content_span(t);
    return true;
}

bool read_authority_key_id(Reader value, AuthorityKeyId* out) {
    Reader in(value);
    if (!only_sequence(value, &in))
        return false;
    out->present = true;
    Tlv t;
    if (in.next_is(der::context_primitive(0))) {
        if (!ok(in.read(&t)))
            return false;
        out->key_id = content_span(t);
    }
    if (in.next_is(der::context_constructed(1))) {
        if (!ok(in.read(&t)) || !read_general_names(in.inside(t), &out->issuer))
            return false;
    }
    if (in.next_is(der::context_primitive(2))) {
        if (!ok(in.read(&t)) || !der::minimal_integer(in.content(t)))
            return false;
        out->serial = content_span(t);
    }
    return ok(in.finish());
}

bool read_subtrees(Reader trees, std::vector<GeneralSubtree>* out) {
    if (trees.empty())
        return false;
    while (!trees.empty()) {
        Tlv seq, t;
        if (!ok(trees.read(der::kSequence, &seq)))
            return false;
        Reader in = trees.inside(seq);
        GeneralSubtree subtree;
        if (!read_general_name(in, true, &subtree.base))
            return false;
        if (in.next_is(der::context_primitive(0))) {
            // minimum DEFAULT 0: a written 0 is not DER.
            if (!ok(in.read(&t)) || !der::small_unsigned(in.content(t), &subtree.minimum) ||
                subtree.minimum == 0)
                return false;
        }
        if (in.next_is(der::context_primitive(1))) {
            std::uint32_t maximum = 0;
            if (!ok(in.read(&t)) || !der::small_unsigned(in.content(t), &maximum))
                return false;
            subtree.maximum = maximum;
        }
        if (!ok(in.finish()))
            return false;
        out->push_back(subtree);
    }
    return true;
}

bool read_name_constraints(Reader value, NameConstraints* out) {
    Reader in(value);
    if (!only_sequence(value, &in))
        return false;
    out->present = true;
    Tlv t;
    if (in.next_is(der::context_constructed(0))) {
        if (!ok(in.read(&t)) || !read_subtrees(in.inside(t), &out->permitted))
            return false;
    }
    if (in.next_is(der::context_constructed(1))) {
        if (!ok(in.read(&t)) || !read_subtrees(in.inside(t), &out->excluded))
            return false;
    }
    return ok(in.finish());
}

bool read_policies(Reader value, std::vector<PolicyInformation>* out) {
    Reader in(value);
    if (!only_sequence(value, &in) || in.empty())
        return false;
    while (!in.empty()) {
        Tlv seq, o, qualifiers;
        if (!ok(in.read(der::kSequence, &seq)))
            return false;
        Reader info = in.inside(seq);
        if (!ok(info.read(der::kOid, &o)) || !der::valid_oid(info.content(o)))
            return false;
        PolicyInformation policy;
        policy.policy = content_span(o);
        if (!info.empty()) {
            if (!ok(info.read(der::kSequence, &qualifiers)) || qualifiers.length == 0 ||
                !ok(info.finish()))
                return false;
            // Each PolicyQualifierInfo is a SEQUENCE { OID, ANY }.
            Reader q = info.inside(qualifiers);
            while (!q.empty()) {
                Tlv one, id, any;
                if (!ok(q.read(der::kSequence, &one)))
                    return false;
                Reader qi = q.inside(one);
                if (!ok(qi.read(der::kOid, &id)) || !der::valid_oid(qi.content(id)))
                    return false;
                if (!qi.empty() && (!ok(qi.read(&any)) || !ok(qi.finish())))
                    return false;
            }
            policy.qualifiers = whole_span(qualifiers);
        }
        out->push_back(policy);
    }
    return true;
}

bool read_distribution_points(Reader value, std::vector<DistributionPoint>* out) {
    Reader in(value);
    if (!only_sequence(value, &in) || in.empty())
        return false;
    while (!in.empty()) {
        Tlv seq, t;
        if (!ok(in.read(der::kSequence, &seq)))
            return false;
        Reader dp = in.inside(seq);
        DistributionPoint point;
        if (dp.next_is(der::context_constructed(0))) {
            Tlv choice;
            if (!ok(dp.read(&t)))
                return false;
            Reader name = dp.inside(t);
            if (!ok(name.read(&choice)) || !ok(name.finish()))
                return false;
            if (choice.tag == der::context_constructed(0)) {
                if (!read_general_names(name.inside(choice), &point.full_name))
                    return false;
            } else if (choice.tag == der::context_constructed(1)) {
                if (choice.length == 0)
                    return false;
                point.relative_name = content_span(choice);
            } else {
                return false;
            }
        }
        if (dp.next_is(der::context_primitive(1))) {
            if (!ok(dp.read(&t)) || t.length == 0 || dp.content(t)[0] > 7)
                return false;
            point.reasons = content_span(t);
        }
        if (dp.next_is(der::context_constructed(2))) {
            if (!ok(dp.read(&t)) || !read_general_names(dp.inside(t), &point.crl_issuer))
                return false;
        }
        if (!ok(dp.finish()))
            return false;
        out->push_back(std::move(point));
    }
    return true;
}

bool read_access(Reader value, std::vector<AccessDescription>* out) {
    Reader in(value);
    if (!only_sequence(value, &in) || in.empty())
        return false;
    while (!in.empty()) {
        Tlv seq, method;
        if (!ok(in.read(der::kSequence, &seq)))
            return false;
        Reader ad = in.inside(seq);
        AccessDescription access;
        if (!ok(ad.read(der::kOid, &method)) || !der::valid_oid(ad.content(method)) ||
            !read_general_name(ad, false, &access.location) || !ok(ad.finish()))
            return false;
        access.method = content_span(method);
        out->push_back(access);
    }
    return true;
}

// Decodes the value of a known extension; 0 or the extension's own code.
std::int32_t decode(const Reader& all, const Extension& ext, Extensions* out) {
    const Reader value = all.range(ext.value.offset, ext.value.offset + ext.value.length);
    switch (ext.id) {
    case ExtensionId::basic_constraints:
        return read_basic_constraints(value, &out->basic_constraints) ? 0
                                                                      : kRecordBadBasicConstraints;
    case ExtensionId::key_usage:
        return read_key_usage(value, &out->key_usage) ? 0 : kRecordBadKeyUsage;
    case ExtensionId::ext_key_usage:
        return read_ext_key_usage(value, &out->ext_key_usage) ? 0 : kRecordBadExtKeyUsage;
    case ExtensionId::subject_alt_name:
        out->has_subject_alt_name = true;
        return read_names_value(value, &out->subject_alt_name) ? 0 : kRecordBadSubjectAltName;
    case ExtensionId::issuer_alt_name:
        return read_names_value(value, &out->issuer_alt_name) ? 0 : kRecordBadIssuerAltName;
    case ExtensionId::subject_key_id:
        return read_subject_key_id(value, &out->subject_key_id) ? 0 : kRecordBadSubjectKeyId;
    case ExtensionId::authority_key_id:
        return read_authority_key_id(value, &out->authority_key_id) ? 0 : kRecordBadAuthorityKeyId;
    case ExtensionId::name_constraints:
        return read_name_constraints(value, &out->name_constraints) ? 0 : kRecordBadNameConstraints;
    case ExtensionId::certificate_policies:
        out->has_certificate_policies = true;
        return read_policies(value, &out->certificate_policies) ? 0 : kRecordBadCertificatePolicies;
    case ExtensionId::crl_distribution_points:
        return read_distribution_points(value, &out->crl_distribution_points)
                   ? 0
                   : kRecordBadCrlDistributionPoints;
    case ExtensionId::authority_info_access:
        return read_access(value, &out->authority_info_access) ? 0 : kRecordBadAuthorityInfoAccess;
    default:
        return 0;
    }
}

} // namespace

std::int32_t read_extensions(Reader list, Extensions* out) {
    *out = Extensions{};
    if (list.empty())
        return kRecordBadExtensions; // SIZE (1..MAX)
    const std::span<const std::uint8_t> bytes = list.bytes();
    while (!list.empty()) {
        Tlv seq, type, critical, value;
        if (const Fault f = list.read(der::kSequence, &seq); f != Fault::none)
            return fault_code(f);
        Reader in = list.inside(seq);
        if (const Fault f = in.read(der::kOid, &type); f != Fault::none)
            return fault_code(f);
        if (!der::valid_oid(in.content(type)))
            return kRecordBadOid;
        Extension ext;
        ext.oid = content_span(type);
        if (in.next_is(der::kBoolean)) {
            // critical DEFAULT FALSE: only TRUE may be written.
            if (const Fault f = in.read(&critical); f != Fault::none)
                return fault_code(f);
            if (critical.length != 1 || in.content(critical)[0] != 0xFF)
                return kRecordBadBoolean;
            ext.critical = true;
        }
        Fault f = in.read(der::kOctetString, &value);
        if (f == Fault::none)
            f = in.finish();
        if (f != Fault::none)
            return fault_code(f);
        ext.value = content_span(value);
        const std::span<const std::uint8_t> o = in.content(type);
        for (const Extension& seen : out->all) {
            const std::span<const std::uint8_t> other =
                bytes.subspan(seen.oid.offset, seen.oid.length);
            if (oid::equals(o, other))
                return kRecordDuplicateExtension;
        }
        for (const ExtensionRow& row : kExtensions)
            if (oid::equals(o, row.oid))
                ext.id = row.id;
        out->all.push_back(ext);
    }
    const Reader all = list.range(0, static_cast<std::uint32_t>(bytes.size()));
    for (const Extension& ext : out->all)
        if (const std::int32_t rc = decode(all, ext, out); rc != 0)
            return rc;
    return 0;
}

} // namespace x509::record
