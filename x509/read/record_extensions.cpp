// The extensions of a record: the list, strictly, then the value of each
// known extension. Any fault inside a value names that extension, and says
// why in words for those that show it; read as readable, the record keeps
// such an extension (and one written twice) as a defect and goes on.

#include <algorithm>
#include <cstring>
#include <string_view>

#include "der/der_tags.h"
#include "der/oids.h"
#include "x509/read/record_parse.h"
#include "x509/read/result_codes.h"

namespace x509::record {

namespace {

using der::Fault;
using der::Reader;
using der::Tlv;

// Pairs an extension OID's content bytes with the id that read_extensions stores and that decode
// and forget_value switch on.
struct ExtensionRow {
    std::span<const std::uint8_t> oid;
    ExtensionId id;
};

// read_extensions looks each OID up here, and an OID not listed keeps the id Extension starts
// with. Policy mappings, policy constraints, inhibit anyPolicy, subject info access and the SCT
// list get an id but have no case in decode, so their values are kept as bytes and decode to 0.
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

// Why a value does not decode. The first reason given is kept: the
// innermost check, which gives it, knows most.
class Why {
  public:
    // Always returns false, so a check can be written as `condition || why.fail(reason)` and yield
    // false with its reason. Every reason passed in this file is a string literal, so the stored
    // view stays valid.
    bool fail(std::string_view reason) {
        if (text_.empty())
            text_ = reason;
        return false;
    }
    // When no reason was recorded, for instance by a reader that returned false without calling
    // fail, the generic wording is returned.
    std::string_view text() const { return text_.empty() ? "not valid DER for its type" : text_; }

  private:
    // Empty until the first call to fail.
    std::string_view text_;
};

// A fault inside a value: false, and the caller names the extension.
bool ok(Fault f, Why& why) {
    // Groups reader faults the same way fault_code does: bad_tag and wrong_tag share one reason,
    // just as they share one code.
    switch (f) {
    case Fault::none:
        return true;
    case Fault::truncated:
        return why.fail("an element runs past the end of the value");
    case Fault::bad_length:
        return why.fail("a length that is indefinite or not in its shortest form");
    case Fault::bad_tag:
    case Fault::wrong_tag:
        return why.fail("an element with another tag than its place has");
    case Fault::trailing:
        return why.fail("bytes after the last element");
    }
    // Reached only for a Fault value outside the listed cases.
    return why.fail("not valid DER for its type");
}

// IA5String is 7-bit, so every byte must be below 0x80. An empty string passes.
bool ia5(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t c) { return c < 0x80; });
}

// One GeneralName; in name constraints an address carries its mask.
bool read_general_name(Reader& reader, bool constraint, GeneralName* out, Why& why) {
    // The reader is taken by reference, so a successful call leaves the caller's reader just past
    // this one GeneralName. read_subtrees relies on this to go on to minimum and maximum.
    Tlv g;
    if (!ok(reader.read(&g), why))
        return false;
    const std::span<const std::uint8_t> c = reader.content(g);
    // By default the value is the element's content span; directoryName replaces it below.
    out->value = content_span(g);
    switch (g.tag) {
    case der::context_constructed(0): { // otherName { type-id, [0] EXPLICIT value }
        out->kind = GeneralNameKind::other_name;
        // Inside otherName there must be a valid OID, then the [0] wrapper, and nothing after it.
        Reader in = reader.inside(g);
        Tlv type, wrapper, value;
        if (in.read(der::kOid, &type) != Fault::none || !der::valid_oid(in.content(type)) ||
            in.read(der::context_constructed(0), &wrapper) != Fault::none ||
            in.finish() != Fault::none)
            return why.fail("otherName is not { type-id, [0] value }");
        // The wrapper must hold exactly one element of any tag; that element's content is not
        // examined.
        Reader v = in.inside(wrapper);
        return (v.read(&value) == Fault::none && v.finish() == Fault::none) ||
               why.fail("otherName's value is not one element");
    }
    case der::context_primitive(1):
        out->kind = GeneralNameKind::rfc822;
        return ia5(c) || why.fail("rfc822Name is not IA5String");
    case der::context_primitive(2):
        out->kind = GeneralNameKind::dns;
        return ia5(c) || why.fail("dNSName is not IA5String");
    // x400Address here and ediPartyName below are accepted with their constructed content
    // unchecked.
    case der::context_constructed(3):
        out->kind = GeneralNameKind::x400;
        return true;
    case der::context_constructed(4): { // [4] EXPLICIT Name
        out->kind = GeneralNameKind::directory;
        Reader in = reader.inside(g);
        Name name;
        if (read_name(in, &name) != 0 || in.finish() != Fault::none)
            return why.fail("directoryName is not a valid Name");
        // The Name's own span replaces the [4] content, so value covers the Name itself.
        out->value = name.der;
        return true;
    }
    case der::context_constructed(5):
        out->kind = GeneralNameKind::edi_party;
        return true;
    case der::context_primitive(6):
        out->kind = GeneralNameKind::uri;
        return ia5(c) || why.fail("uniformResourceIdentifier is not IA5String");
    case der::context_primitive(7):
        out->kind = GeneralNameKind::ip;
        // In name constraints an address is followed by a mask of the same size: 4+4 bytes for
        // IPv4 and 16+16 for IPv6.
        if (constraint)
            return c.size() == 8 || c.size() == 32 ||
                   why.fail("iPAddress constraint is not 8 or 32 bytes");
        return c.size() == 4 || c.size() == 16 || why.fail("iPAddress is not 4 or 16 bytes");
    case der::context_primitive(8):
        out->kind = GeneralNameKind::registered_id;
        return der::valid_oid(c) || why.fail("registeredID is not a valid OBJECT IDENTIFIER");
    default:
        // Any other tag is rejected, including universal and application tags.
        return why.fail("a tag that is not one of GeneralName's [0] to [8]");
    }
}

// GeneralNames ::= SEQUENCE SIZE (1..MAX) OF GeneralName, from its content.
bool read_general_names(Reader names, std::vector<GeneralName>* out, Why& why) {
    // This enforces the SIZE (1..MAX) bound: a list with no names fails before the loop.
    if (names.empty())
        return why.fail("an empty list of names");
    // Each pass consumes one name, and the first bad name ends the list with its reason kept.
    while (!names.empty()) {
        GeneralName name;
        if (!read_general_name(names, false, &name, why))
            return false;
        out->push_back(name);
    }
    return true;
}

// One SEQUENCE that fills the value, and a reader over its content.
bool only_sequence(Reader value, Reader* content, Why& why) {
    // The value must be exactly one SEQUENCE with nothing after it. Callers walk its content and
    // rely on finish() to catch extra fields.
    Tlv seq;
    if (!ok(value.read(der::kSequence, &seq), why) || !ok(value.finish(), why))
        return false;
    *content = value.inside(seq);
    return true;
}

bool read_basic_constraints(Reader value, BasicConstraints* out, Why& why) {
    // Replaced by only_sequence before it is used.
    Reader in(value);
    if (!only_sequence(value, &in, why))
        return false;
    // Set before the fields are read. Under the non-strict reading, a later failure is undone by
    // forget_value.
    out->present = true;
    Tlv t;
    if (in.next_is(der::kBoolean)) {
        // cA DEFAULT FALSE: only TRUE may be written.
        if (!ok(in.read(&t), why))
            return false;
        // A DER BOOLEAN TRUE is the single byte FF. 00 would be the default written out, and any
        // other byte is not DER.
        if (t.length != 1 || in.content(t)[0] != 0xFF)
            return why.fail("cA is not TRUE (FALSE is the default and never written)");
        out->ca = true;
    }
    // Whatever follows cA must be pathLenConstraint, so an element with another tag fails the read
    // here.
    if (!in.empty()) {
        std::uint32_t n = 0;
        if (!ok(in.read(der::kInteger, &t), why))
            return false;
        if (!der::small_unsigned(in.content(t), &n))
            return why.fail("pathLenConstraint is not a small non-negative INTEGER");
        out->path_len = n;
    }
    // This catches anything after pathLenConstraint. An empty SEQUENCE passes and gives present,
    // not a CA, and no path length.
    return ok(in.finish(), why);
}

// A named BIT STRING of at most 16 bits; the padding bits are zero.
bool read_key_usage(Reader value, KeyUsage* out, Why& why) {
    Tlv t;
    if (!ok(value.read(der::kBitString, &t), why) || !ok(value.finish(), why))
        return false;
    // The length includes the unused-bits byte, so 1 to 3 bytes means 0 to 16 bits, the most the
    // 16-bit field holds.
    if (t.length == 0 || t.length > 3)
        return why.fail("not a BIT STRING of 1 to 16 bits");
    const std::span<const std::uint8_t> c = value.content(t);
    const std::uint8_t unused = c[0];
    // The first content byte counts the unused trailing bits: at most 7, and exactly 0 when no
    // data bytes follow.
    if (unused > 7 || (c.size() == 1 && unused != 0))
        return why.fail("a BIT STRING with a wrong count of unused bits");
    // This masks the unused low bits of the last byte. With unused = 5 the mask is 0x1F, and those
    // bits must be clear.
    if (c.size() > 1 && (c.back() & ((1u << unused) - 1u)) != 0)
        return why.fail("a BIT STRING whose unused bits are not zero");
    // Bit b of data byte i, counting from the most significant bit, becomes bit 8*i+b, so named
    // bit n lands on bit n. For example, content 05 A0 sets bits 0 and 2, giving 5.
    std::uint16_t bits = 0;
    for (std::size_t i = 0; i + 1 < c.size(); ++i)
        for (unsigned b = 0; b < 8; ++b)
            if (c[1 + i] & (0x80u >> b))
                bits = static_cast<std::uint16_t>(bits | (1u << (8 * i + b)));
    out->present = true;
    out->bits = bits;
    return true;
}

// Reads one OID and rejects empty or non-minimal content. Purposes, policies, qualifiers and
// access methods all use it.
bool read_oid(Reader& in, Tlv* o, Why& why) {
    return ok(in.read(der::kOid, o), why) &&
           (der::valid_oid(in.content(*o)) ||
            why.fail("an OBJECT IDENTIFIER that is empty or not in its shortest form"));
}

bool read_ext_key_usage(Reader value, ExtKeyUsage* out, Why& why) {
    Reader in(value);
    if (!only_sequence(value, &in, why))
        return false;
    // ExtKeyUsage is SIZE (1..MAX), so an empty SEQUENCE fails.
    if (in.empty())
        return why.fail("an empty list of purposes");
    out->present = true;
    while (!in.empty()) {
        Tlv o;
        if (!read_oid(in, &o, why))
            return false;
        // Purposes are kept as OID content spans in the order written; a repeated purpose is not
        // rejected.
        out->purposes.push_back(content_span(o));
    }
    return true;
}

// SubjectAltName and IssuerAltName share this form: one SEQUENCE holding GeneralNames.
bool read_names_value(Reader value, std::vector<GeneralName>* out, Why& why) {
    Reader in(value);
    return only_sequence(value, &in, why) && read_general_names(in, out, why);
}

// The OCTET STRING's content is kept as is; its length is not checked, so an empty identifier
// passes.
bool read_subject_key_id(Reader value, Span* out, Why& why) {
    Tlv t;
    if (!ok(value.read(der::kOctetString, &t), why) || !ok(value.finish(), why))
        return false;
    *out = content_span(t);
    return true;
}

bool read_authority_key_id(Reader value, AuthorityKeyId* out, Why& why) {
    Reader in(value);
    if (!only_sequence(value, &in, why))
        return false;
    out->present = true;
    Tlv t;
    // The fields are tried in tag order [0], [1], [2]. An element out of that order is left unread
    // and fails finish() at the end.
    if (in.next_is(der::context_primitive(0))) {
        if (!ok(in.read(&t), why))
            return false;
        // keyIdentifier's bytes are kept without a length check.
        out->key_id = content_span(t);
    }
    if (in.next_is(der::context_constructed(1))) {
        // authorityCertIssuer's content is read as GeneralNames, so it must hold at least one
        // name.
        if (!ok(in.read(&t), why) || !read_general_names(in.inside(t), &out->issuer, why))
            return false;
    }
    if (in.next_is(der::context_primitive(2))) {
        if (!ok(in.read(&t), why))
            return false;
        if (!der::minimal_integer(in.content(t)))
            return why.fail("authorityCertSerialNumber is not a minimal INTEGER");
        out->serial = content_span(t);
    }
    return ok(in.finish(), why);
}

// Each GeneralSubtree is SEQUENCE { base, [0] minimum, [1] maximum }. The base is read in
// constraint form, so an iPAddress carries its mask.
bool read_subtrees(Reader trees, std::vector<GeneralSubtree>* out, Why& why) {
    if (trees.empty())
        return why.fail("an empty list of subtrees");
    while (!trees.empty()) {
        Tlv seq, t;
        if (!ok(trees.read(der::kSequence, &seq), why))
            return false;
        Reader in = trees.inside(seq);
        GeneralSubtree subtree;
        if (!read_general_name(in, true, &subtree.base, why))
            return false;
        if (in.next_is(der::context_primitive(0))) {
            // minimum DEFAULT 0: a written 0 is not DER.
            if (!ok(in.read(&t), why))
                return false;
            if (!der::small_unsigned(in.content(t), &subtree.minimum) || subtree.minimum == 0)
                return why.fail("a subtree minimum that is 0 (the default) or out of range");
        }
        if (in.next_is(der::context_primitive(1))) {
            std::uint32_t maximum = 0;
            if (!ok(in.read(&t), why))
                return false;
            if (!der::small_unsigned(in.content(t), &maximum))
                return why.fail("a subtree maximum out of range");
            // A written maximum of 0 is accepted, unlike a written minimum of 0.
            subtree.maximum = maximum;
        }
        if (!ok(in.finish(), why))
            return false;
        out->push_back(subtree);
    }
    return true;
}

bool read_name_constraints(Reader value, NameConstraints* out, Why& why) {
    Reader in(value);
    if (!only_sequence(value, &in, why))
        return false;
    out->present = true;
    Tlv t;
    // permittedSubtrees [0] and excludedSubtrees [1] are both optional. A SEQUENCE with neither
    // passes, with present set and both lists empty.
    if (in.next_is(der::context_constructed(0))) {
        if (!ok(in.read(&t), why) || !read_subtrees(in.inside(t), &out->permitted, why))
            return false;
    }
    if (in.next_is(der::context_constructed(1))) {
        if (!ok(in.read(&t), why) || !read_subtrees(in.inside(t), &out->excluded, why))
            return false;
    }
    return ok(in.finish(), why);
}

bool read_policies(Reader value, std::vector<PolicyInformation>* out, Why& why) {
    Reader in(value);
    if (!only_sequence(value, &in, why))
        return false;
    if (in.empty())
        return why.fail("an empty list of policies");
    while (!in.empty()) {
        Tlv seq, o, qualifiers;
        if (!ok(in.read(der::kSequence, &seq), why))
            return false;
        Reader info = in.inside(seq);
        if (!read_oid(info, &o, why))
            return false;
        PolicyInformation policy;
        policy.policy = content_span(o);
        if (!info.empty()) {
            if (!ok(info.read(der::kSequence, &qualifiers), why) || !ok(info.finish(), why))
                return false;
            // length is the content length, so 0 means an empty SEQUENCE, which SIZE (1..MAX)
            // forbids.
            if (qualifiers.length == 0)
                return why.fail("an empty list of policy qualifiers");
            // Each PolicyQualifierInfo is a SEQUENCE { OID, ANY }.
            Reader q = info.inside(qualifiers);
            while (!q.empty()) {
                Tlv one, id, any;
                if (!ok(q.read(der::kSequence, &one), why))
                    return false;
                Reader qi = q.inside(one);
                if (!read_oid(qi, &id, why))
                    return false;
                // A qualifier's value is optional here. When present it is one element of any tag
                // with nothing after it.
                if (!qi.empty() && (!ok(qi.read(&any), why) || !ok(qi.finish(), why)))
                    return false;
            }
            // Only the whole qualifiers SEQUENCE is kept; each qualifier's structure was checked
            // above but none is stored on its own.
            policy.qualifiers = whole_span(qualifiers);
        }
        out->push_back(policy);
    }
    return true;
}

bool read_distribution_points(Reader value, std::vector<DistributionPoint>* out, Why& why) {
    Reader in(value);
    if (!only_sequence(value, &in, why))
        return false;
    if (in.empty())
        return why.fail("an empty list of distribution points");
    while (!in.empty()) {
        Tlv seq, t;
        if (!ok(in.read(der::kSequence, &seq), why))
            return false;
        Reader dp = in.inside(seq);
        DistributionPoint point;
        // distributionPoint [0] wraps exactly one DistributionPointName choice.
        if (dp.next_is(der::context_constructed(0))) {
            Tlv choice;
            if (!ok(dp.read(&t), why))
                return false;
            Reader name = dp.inside(t);
            if (!ok(name.read(&choice), why) || !ok(name.finish(), why))
                return false;
            if (choice.tag == der::context_constructed(0)) {
                if (!read_general_names(name.inside(choice), &point.full_name, why))
                    return false;
            } else if (choice.tag == der::context_constructed(1)) {
                // nameRelativeToCRLIssuer is kept as raw content; only its being non-empty is
                // checked, not its RDN structure.
                if (choice.length == 0)
                    return why.fail("an empty nameRelativeToCRLIssuer");
                point.relative_name = content_span(choice);
            } else {
                return why.fail("a distributionPoint that is neither fullName nor "
                                "nameRelativeToCRLIssuer");
            }
        }
        if (dp.next_is(der::context_primitive(1))) {
            if (!ok(dp.read(&t), why))
                return false;
            // reasons is an implicit BIT STRING: it needs at least the unused-bits byte, and that
            // byte must be at most 7. The kept span includes that byte.
            if (t.length == 0 || dp.content(t)[0] > 7)
                return why.fail("reasons is not a valid BIT STRING");
            point.reasons = content_span(t);
        }
        // cRLIssuer [2], when written, must hold at least one name.
        if (dp.next_is(der::context_constructed(2))) {
            if (!ok(dp.read(&t), why) || !read_general_names(dp.inside(t), &point.crl_issuer, why))
                return false;
        }
        // A DistributionPoint with none of the three fields passes as an empty point.
        if (!ok(dp.finish(), why))
            return false;
        out->push_back(std::move(point));
    }
    return true;
}

bool read_access(Reader value, std::vector<AccessDescription>* out, Why& why) {
    Reader in(value);
    if (!only_sequence(value, &in, why))
        return false;
    if (in.empty())
        return why.fail("an empty list of access descriptions");
    while (!in.empty()) {
        Tlv seq, method;
        if (!ok(in.read(der::kSequence, &seq), why))
            return false;
        Reader ad = in.inside(seq);
        AccessDescription access;
        if (!read_oid(ad, &method, why))
            return false;
        // accessLocation is required. This check gives a clearer reason than the failed read
        // would.
        if (ad.empty())
            return why.fail("an access description without its accessLocation");
        // The location is read in its plain form, so an iPAddress here must be 4 or 16 bytes.
        if (!read_general_name(ad, false, &access.location, why) || !ok(ad.finish(), why))
            return false;
        access.method = content_span(method);
        out->push_back(access);
    }
    return true;
}

// Decodes the value of a known extension; 0 or the extension's own code.
std::int32_t decode(const Reader& all, const Extension& ext, Extensions* out, Why& why) {
    // ext.value's offset and length index the extension list's bytes, which `all` covers from 0.
    // range gives a reader over just the OCTET STRING's content.
    const Reader value = all.range(ext.value.offset, ext.value.offset + ext.value.length);
    switch (ext.id) {
    case ExtensionId::basic_constraints:
        return read_basic_constraints(value, &out->basic_constraints, why)
                   ? 0
                   : kRecordBadBasicConstraints;
    case ExtensionId::key_usage:
        return read_key_usage(value, &out->key_usage, why) ? 0 : kRecordBadKeyUsage;
    case ExtensionId::ext_key_usage:
        return read_ext_key_usage(value, &out->ext_key_usage, why) ? 0 : kRecordBadExtKeyUsage;
    case ExtensionId::subject_alt_name:
        // The flag is set before the value is read, and forget_value does not reset it. So it
        // stays true for a malformed SubjectAltName, and has_certificate_policies below behaves
        // the same way.
        out->has_subject_alt_name = true;
        return read_names_value(value, &out->subject_alt_name, why) ? 0 : kRecordBadSubjectAltName;
    case ExtensionId::issuer_alt_name:
        return read_names_value(value, &out->issuer_alt_name, why) ? 0 : kRecordBadIssuerAltName;
    case ExtensionId::subject_key_id:
        return read_subject_key_id(value, &out->subject_key_id, why) ? 0 : kRecordBadSubjectKeyId;
    case ExtensionId::authority_key_id:
        return read_authority_key_id(value, &out->authority_key_id, why) ? 0
                                                                         : kRecordBadAuthorityKeyId;
    case ExtensionId::name_constraints:
        return read_name_constraints(value, &out->name_constraints, why)
                   ? 0
                   : kRecordBadNameConstraints;
    case ExtensionId::certificate_policies:
        out->has_certificate_policies = true;
        return read_policies(value, &out->certificate_policies, why)
                   ? 0
                   : kRecordBadCertificatePolicies;
    case ExtensionId::crl_distribution_points:
        return read_distribution_points(value, &out->crl_distribution_points, why)
                   ? 0
                   : kRecordBadCrlDistributionPoints;
    case ExtensionId::authority_info_access:
        return read_access(value, &out->authority_info_access, why) ? 0
                                                                    : kRecordBadAuthorityInfoAccess;
    // Ids with no case here, and OIDs not in kExtensions, decode to 0: they stay in all and are
    // never decoded.
    default:
        return 0;
    }
}

// Leaves no half-decoded value behind a malformed extension: a consumer
// that shows the rest finds the member empty, never a part of the value.
void forget_value(ExtensionId id, Extensions* out) {
    // The cases mirror decode's. An id decoded there but absent here would keep a partly filled
    // member after a failure.
    switch (id) {
    case ExtensionId::basic_constraints:
        out->basic_constraints = {};
        break;
    case ExtensionId::key_usage:
        out->key_usage = {};
        break;
    case ExtensionId::ext_key_usage:
        out->ext_key_usage = {};
        break;
    case ExtensionId::subject_alt_name:
        out->subject_alt_name.clear();
        break;
    case ExtensionId::issuer_alt_name:
        out->issuer_alt_name.clear();
        break;
    case ExtensionId::subject_key_id:
        out->subject_key_id = {};
        break;
    case ExtensionId::authority_key_id:
        out->authority_key_id = {};
        break;
    case ExtensionId::name_constraints:
        out->name_constraints = {};
        break;
    case ExtensionId::certificate_policies:
        out->certificate_policies.clear();
        break;
    case ExtensionId::crl_distribution_points:
        out->crl_distribution_points.clear();
        break;
    case ExtensionId::authority_info_access:
        out->authority_info_access.clear();
        break;
    default:
        break;
    }
}

} // namespace

// Works in two passes. The first reads every extension's frame (OID, critical, OCTET STRING) and
// marks duplicates; the second decodes known values. Frame faults end the read in every reading,
// and only value faults and duplicates become per-extension defects outside strict reading.
std::int32_t read_extensions(Reader list, Extensions* out, Reading reading) {
    *out = Extensions{};
    if (list.empty())
        return kRecordBadExtensions; // SIZE (1..MAX)
    // Offsets in every Span recorded below index into these bytes.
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
        // extnValue must be the last element of the Extension SEQUENCE.
        Fault f = in.read(der::kOctetString, &value);
        if (f == Fault::none)
            f = in.finish();
        if (f != Fault::none)
            return fault_code(f);
        ext.value = content_span(value);
        const std::span<const std::uint8_t> o = in.content(type);
        // Each new OID is compared with every extension kept so far, including earlier duplicates;
        // the first match is enough.
        for (const Extension& seen : out->all) {
            const std::span<const std::uint8_t> other =
                bytes.subspan(seen.oid.offset, seen.oid.length);
            if (oid::equals(o, other)) {
                if (reading == Reading::strict)
                    return kRecordDuplicateExtension;
                // Outside strict reading, the later copy is kept and flagged, and its value is not
                // decoded; the first copy's value is the one used.
                ext.error = kRecordDuplicateExtension;
                ext.reason = "duplicate extension: the same OID appears earlier";
                break;
            }
        }
        // Duplicates get their id too, so forget_value and consumers can tell which kind of
        // extension is defective.
        for (const ExtensionRow& row : kExtensions)
            if (oid::equals(o, row.oid))
                ext.id = row.id;
        out->all.push_back(ext);
    }
    // A reader over the whole list from its start. It lets decode reach each value by its recorded
    // offsets after `list` has been consumed.
    const Reader all = list.range(0, static_cast<std::uint32_t>(bytes.size()));
    for (Extension& ext : out->all) {
        if (ext.malformed())
            continue; // a duplicate: the first one's value is the one decoded
        Why why;
        const std::int32_t rc = decode(all, ext, out, why);
        if (rc == 0)
            continue;
        if (reading == Reading::strict)
            return rc;
        ext.error = rc;
        // The reason is the first specific one a reader gave, or the generic wording.
        ext.reason = std::string(why.text());
        // Clears the member a failed decode may have half filled. This cannot wipe a good earlier
        // value of the same kind, because later copies are skipped as duplicates before decode.
        forget_value(ext.id, out);
    }
    // Outside strict reading this is reached even when some extensions are defective; each one
    // carries its own error and reason.
    return 0;
}

} // namespace x509::record
