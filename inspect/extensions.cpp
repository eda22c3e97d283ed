// Each extension of a record as text, tree and data.

#include <string_view>

#include "der/der_reader.h"
#include "der/der_tags.h"
#include "inspect/details.h"
#include "inspect/format.h"
#include "inspect/names.h"
#include "inspect/text.h"
#include "x509/read/record_parse.h"

namespace inspect {

namespace {

using x509::ExtensionId;
using x509::GeneralName;
using Bytes = std::span<const std::uint8_t>;

// Returns the bytes a record span names, or an empty span when the span runs past the buffer.
// Subtracting instead of adding avoids overflow: with 10 bytes, offset 8 and length 5, 5 > 10 - 8
// gives an empty result.
Bytes sub(Bytes der, x509::Span s) {
    if (s.offset > der.size() || s.length > der.size() - s.offset)
        return {};
    return der.subspan(s.offset, s.length);
}

// The separator goes only between parts, so one part comes back unchanged and an empty vector
// yields an empty string.
std::string join(const std::vector<std::string>& parts, std::string_view between) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0)
            out += between;
        out += parts[i];
    }
    return out;
}

// Absent fields become a null Value in the data, not an empty string; callers still build the text
// argument even when it will be dropped.
Value text_or_null(bool present, std::string text) {
    return present ? Value::string(std::move(text)) : Value();
}

// One general name as a {type, value} object, the shape every name list in the data uses.
Value name_data(const GeneralName& name, Bytes der) {
    Value v = Value::object();
    v.add("type", Value::string(std::string(general_name_type(name.kind))));
    v.add("value", Value::string(general_name_value(name, der)));
    return v;
}

Value names_data(const std::vector<GeneralName>& names, Bytes der) {
    Value list = Value::list();
    for (const GeneralName& n : names)
        list.push(name_data(n, der));
    return list;
}

// Comma-joined display text of the names; empty when the list is empty.
std::string names_text(const std::vector<GeneralName>& names, Bytes der) {
    std::vector<std::string> parts;
    for (const GeneralName& n : names)
        parts.push_back(general_name_text(n, der));
    return join(parts, ", ");
}

// One leaf node per name, labelled by its kind, with no children of its own.
std::vector<DetailNode> names_nodes(const std::vector<GeneralName>& names, Bytes der) {
    std::vector<DetailNode> nodes;
    for (const GeneralName& n : names)
        nodes.push_back({std::string(general_name_label(n.kind)), general_name_value(n, der), {}});
    return nodes;
}

// RFC 5280's names of the keyUsage bits, for scripts and for people.
constexpr std::string_view kKeyUsageNames[9][2] = {
    {"digitalSignature", "Digital Signature"},
    {"nonRepudiation", "Non Repudiation"},
    {"keyEncipherment", "Key Encipherment"},
    {"dataEncipherment", "Data Encipherment"},
    {"keyAgreement", "Key Agreement"},
    {"keyCertSign", "Certificate Sign"},
    {"cRLSign", "CRL Sign"},
    {"encipherOnly", "Encipher Only"},
    {"decipherOnly", "Decipher Only"},
};

// Indexed by ReasonFlags bit number, in the same script-name and display-name layout as the
// keyUsage table; distribution_points checks bit < 9 before indexing and prints larger bits as
// plain numbers.
constexpr std::string_view kReasonNames[9][2] = {
    {"unused", "Unused"},
    {"keyCompromise", "Key Compromise"},
    {"cACompromise", "CA Compromise"},
    {"affiliationChanged", "Affiliation Changed"},
    {"superseded", "Superseded"},
    {"cessationOfOperation", "Cessation Of Operation"},
    {"certificateHold", "Certificate Hold"},
    {"privilegeWithdrawn", "Privilege Withdrawn"},
    {"aACompromise", "AA Compromise"},
};

// Text reads like "CA:TRUE, pathlen:0"; the path length appears in text, tree and data only when
// present, and the data then holds null for it.
void basic_constraints(const x509::BasicConstraints& bc, ExtensionView* v) {
    v->text = bc.ca ? "CA:TRUE" : "CA:FALSE";
    if (bc.path_len)
        v->text += cat({", pathlen:", std::to_string(*bc.path_len)});
    v->children.push_back({"Certificate Authority", bc.ca ? "Yes" : "No", {}});
    if (bc.path_len)
        v->children.push_back({"Path Length Constraint", std::to_string(*bc.path_len), {}});
    v->data = Value::object();
    v->data.add("ca", Value::boolean(bc.ca));
    v->data.add("path_length", bc.path_len ? Value::integer(*bc.path_len) : Value());
}

// Bit n of ku.bits selects row n of the table, and only bits 0 to 8 are looked at. For bits 0x21
// (bits 0 and 5) the text is "Digital Signature, Certificate Sign" and the data lists
// "digitalSignature" and "keyCertSign"; with no bits set the text is "(none)" and the data an
// empty list.
void key_usage(const x509::KeyUsage& ku, ExtensionView* v) {
    std::vector<std::string> shown;
    v->data = Value::list();
    for (unsigned bit = 0; bit < 9; ++bit) {
        if ((ku.bits & (1u << bit)) == 0)
            continue;
        shown.emplace_back(kKeyUsageNames[bit][1]);
        v->data.push(Value::string(std::string(kKeyUsageNames[bit][0])));
        v->children.push_back({std::string(kKeyUsageNames[bit][1]), "Yes", {}});
    }
    v->text = shown.empty() ? "(none)" : join(shown, ", ");
}

// Each purpose span holds OID content bytes; the tree shows the display name with the dotted form
// as value, and the text is empty when the list is.
void ext_key_usage(const x509::ExtKeyUsage& eku, Bytes der, ExtensionView* v) {
    std::vector<std::string> shown;
    v->data = Value::list();
    for (const x509::Span& purpose : eku.purposes) {
        const Bytes oid = sub(der, purpose);
        shown.push_back(oid_display(oid));
        Value p = Value::object();
        p.add("oid", Value::string(oid_dotted(oid)));
        p.add("name", Value::string(oid_name(oid)));
        v->data.push(std::move(p));
        v->children.push_back({oid_display(oid), oid_dotted(oid), {}});
    }
    v->text = join(shown, ", ");
}

// Text parts keep the order key identifier, issuer, serial, skipping absent ones. The key
// identifier is uppercase colon hex in text and tree but lowercase plain hex in data, and the
// serial is colon hex in the text but decimal in tree and data.
void authority_key_id(const x509::AuthorityKeyId& aki, Bytes der, ExtensionView* v) {
    std::vector<std::string> parts;
    v->data = Value::object();
    const bool has_key = !aki.key_id.empty();
    if (has_key) {
        parts.push_back(colon_hex(sub(der, aki.key_id)));
        v->children.push_back({"Key Identifier", colon_hex(sub(der, aki.key_id)), {}});
    }
    v->data.add("key_identifier", text_or_null(has_key, plain_hex(sub(der, aki.key_id))));
    if (!aki.issuer.empty()) {
        parts.push_back(cat({"issuer ", names_text(aki.issuer, der)}));
        v->children.push_back(
            {"Issuer", names_text(aki.issuer, der), names_nodes(aki.issuer, der)});
        v->data.add("issuer", names_data(aki.issuer, der));
    } else {
        v->data.add("issuer", Value());
    }
    const bool has_serial = !aki.serial.empty();
    if (has_serial) {
        parts.push_back(cat({"serial ", colon_hex(sub(der, aki.serial))}));
        v->children.push_back({"Serial Number", integer_decimal(sub(der, aki.serial)), {}});
    }
    v->data.add("serial", text_or_null(has_serial, integer_decimal(sub(der, aki.serial))));
    v->text = join(parts, ", ");
}

// Each subtree contributes only its base name, in the same {type, value} shape as other name
// lists.
Value subtrees_data(const std::vector<x509::GeneralSubtree>& trees, Bytes der) {
    Value list = Value::list();
    for (const x509::GeneralSubtree& t : trees)
        list.push(name_data(t.base, der));
    return list;
}

// The node's value is the comma-joined text of all bases, with one child per base labelled by its
// name kind.
DetailNode subtrees_node(const char* label, const std::vector<x509::GeneralSubtree>& trees,
                         Bytes der) {
    DetailNode node{label, {}, {}};
    std::vector<std::string> parts;
    for (const x509::GeneralSubtree& t : trees) {
        parts.push_back(general_name_text(t.base, der));
        node.children.push_back(
            {std::string(general_name_label(t.base.kind)), general_name_value(t.base, der), {}});
    }
    node.value = join(parts, ", ");
    return node;
}

// Tree and text cover only non-empty lists, e.g. "Permitted: a, b; Excluded: c", but the data
// always carries both keys, with an empty list where a side is missing.
void name_constraints(const x509::NameConstraints& nc, Bytes der, ExtensionView* v) {
    std::vector<std::string> parts;
    if (!nc.permitted.empty()) {
        v->children.push_back(subtrees_node("Permitted", nc.permitted, der));
        parts.push_back(cat({"Permitted: ", v->children.back().value}));
    }
    if (!nc.excluded.empty()) {
        v->children.push_back(subtrees_node("Excluded", nc.excluded, der));
        parts.push_back(cat({"Excluded: ", v->children.back().value}));
    }
    v->text = join(parts, "; ");
    v->data = Value::object();
    v->data.add("permitted", subtrees_data(nc.permitted, der));
    v->data.add("excluded", subtrees_data(nc.excluded, der));
}

// A DisplayText (IA5, Visible, BMP or UTF8 string) as UTF-8.
bool display_text(const der::Reader& r, const der::Tlv& t, std::string* out) {
    // Fails both for tags that are not string types and for content string_text refuses, so
    // callers treat either case as no text.
    x509::StringType type{};
    return x509::record::is_string_tag(t.tag, &type) &&
           x509::record::string_text(type, r.content(t), out);
}

// The policyQualifiers of one policy, read from the record's span.
void policy_qualifiers(Bytes der, x509::Span qualifiers, DetailNode* node, Value* data) {
    // The reader is bounded to the qualifiers span. Any fault in the expected shape ends the walk
    // silently, keeping the entries and children already added.
    der::Reader outer(der, qualifiers.offset, qualifiers.offset + qualifiers.length);
    der::Tlv all;
    if (outer.read(der::kSequence, &all) != der::Fault::none)
        return;
    der::Reader list = outer.inside(all);
    while (!list.empty()) {
        der::Tlv one, id;
        if (list.read(der::kSequence, &one) != der::Fault::none)
            return;
        der::Reader q = list.inside(one);
        if (q.read(der::kOid, &id) != der::Fault::none)
            return;
        // Qualifier kinds are chosen by comparing this dotted form with fixed strings.
        const std::string dotted = oid_dotted(q.content(id));
        Value entry = Value::object();
        der::Tlv value;
        // The qualifier value is optional, so a missing one only clears has_value and sends the
        // entry to the generic branch.
        const bool has_value = q.read(&value) == der::Fault::none;
        // The CPS form is taken only when its value is an IA5String; its bytes are copied as text
        // without any check.
        if (dotted == "1.3.6.1.5.5.7.2.1" && has_value && value.tag == der::kIa5String) {
            const Bytes uri = q.content(value);
            const std::string text(uri.begin(), uri.end());
            node->children.push_back({"CPS", text, {}});
            entry.add("type", Value::string("cps"));
            entry.add("value", Value::string(text));
        } else if (dotted == "1.3.6.1.5.5.7.2.2" && has_value && value.tag == der::kSequence) {
            // UserNotice ::= SEQUENCE { noticeRef OPTIONAL, explicitText OPTIONAL }
            der::Reader notice = q.inside(value);
            // These stay null unless the matching part of the UserNotice is found and readable.
            Value organization, numbers, explicit_text;
            std::vector<std::string> shown;
            der::Tlv t;
            // noticeRef is optional, so it is read only when the next element is a SEQUENCE;
            // otherwise the next element is tried as explicitText.
            if (notice.next_is(der::kSequence) && notice.read(&t) == der::Fault::none) {
                der::Reader ref = notice.inside(t);
                der::Tlv org, nums;
                std::string org_text;
                if (ref.read(&org) == der::Fault::none && display_text(ref, org, &org_text)) {
                    organization = Value::string(org_text);
                    shown.push_back(cat({"Organization: ", org_text}));
                }
                // The numbers list is set, even if empty, only when a noticeRef is present;
                // without one notice_numbers stays null.
                numbers = Value::list();
                std::vector<std::string> number_texts;
                if (ref.read(der::kSequence, &nums) == der::Fault::none) {
                    der::Reader n = ref.inside(nums);
                    der::Tlv number;
                    // Reading stops at the first element that is not a readable INTEGER.
                    while (n.read(der::kInteger, &number) == der::Fault::none) {
                        std::int64_t small = 0;
                        // Numbers too large for int64 are left out of the data but still shown in
                        // decimal in the text.
                        if (integer_small(n.content(number), &small))
                            numbers.push(Value::integer(small));
                        number_texts.push_back(integer_decimal(n.content(number)));
                    }
                }
                // Added whenever a noticeRef exists, so an empty list shows as "Numbers: ".
                shown.push_back(cat({"Numbers: ", join(number_texts, ", ")}));
            }
            std::string text;
            // Reads whatever element follows; display_text rejects anything that is not a
            // supported string type.
            if (notice.read(&t) == der::Fault::none && display_text(notice, t, &text)) {
                explicit_text = Value::string(text);
                shown.push_back(cat({"Explicit Text: ", text}));
            }
            node->children.push_back({"User Notice", join(shown, "; "), {}});
            entry.add("type", Value::string("user_notice"));
            entry.add("organization", organization);
            entry.add("notice_numbers", numbers);
            entry.add("explicit_text", explicit_text);
        } else {
            // Unrecognized qualifiers, and recognized ones of the wrong shape, show the whole TLV
            // of the value as hex, or an empty string when there is none.
            const std::string hex = has_value ? plain_hex(q.whole(value)) : std::string();
            node->children.push_back({dotted, hex, {}});
            entry.add("type", Value::string(dotted));
            entry.add("value", Value::string(hex));
        }
        data->push(std::move(entry));
    }
}

void certificate_policies(const std::vector<x509::PolicyInformation>& policies, Bytes der,
                          ExtensionView* v) {
    std::vector<std::string> shown;
    v->data = Value::list();
    for (const x509::PolicyInformation& p : policies) {
        const Bytes oid = sub(der, p.policy);
        shown.push_back(oid_display(oid));
        // The node label stays "Policy" with the dotted OID as value unless find_oid knows the
        // OID, in which case its display name becomes the label.
        DetailNode node{"Policy", oid_dotted(oid), {}};
        if (find_oid(oid) != nullptr)
            node.label = oid_display(oid);
        Value entry = Value::object();
        entry.add("oid", Value::string(oid_dotted(oid)));
        entry.add("name", Value::string(oid_name(oid)));
        Value qualifiers = Value::list();
        // Policies without a qualifiers span still get an empty qualifiers list in the data.
        if (!p.qualifiers.empty())
            policy_qualifiers(der, p.qualifiers, &node, &qualifiers);
        entry.add("qualifiers", std::move(qualifiers));
        v->data.push(std::move(entry));
        v->children.push_back(std::move(node));
    }
    v->text = join(shown, ", ");
}

// ReasonFlags BIT STRING content (unused-bits count first).
std::vector<unsigned> reason_bits(Bytes content) {
    // Byte 0, the unused-bits count, is skipped, and bits are numbered from the top of each
    // following byte. For content {0x07, 0x60} the result is {1, 2}, shown as Key Compromise and
    // CA Compromise.
    std::vector<unsigned> bits;
    for (std::size_t i = 1; i < content.size(); ++i)
        for (unsigned b = 0; b < 8; ++b)
            if (content[i] & (0x80u >> b))
                bits.push_back(static_cast<unsigned>((i - 1) * 8 + b));
    return bits;
}

void distribution_points(const std::vector<x509::DistributionPoint>& points, Bytes der,
                         ExtensionView* v) {
    std::vector<std::string> shown;
    v->data = Value::list();
    for (const x509::DistributionPoint& p : points) {
        // The node value is the full-name text, empty when only a relative name or none is given;
        // only full names add to the extension text.
        DetailNode node{"Distribution Point", names_text(p.full_name, der), {}};
        Value entry = Value::object();
        if (!p.full_name.empty()) {
            shown.push_back(node.value);
            node.children.push_back({"Full Name", node.value, names_nodes(p.full_name, der)});
            entry.add("full_name", names_data(p.full_name, der));
        } else {
            entry.add("full_name", Value());
        }
        const bool relative = !p.relative_name.empty();
        if (relative)
            node.children.push_back({"Relative Name", plain_hex(sub(der, p.relative_name)), {}});
        // The relative name is given only as hex of its bytes, not decoded.
        entry.add("relative_name", text_or_null(relative, plain_hex(sub(der, p.relative_name))));
        if (!p.reasons.empty()) {
            Value reasons = Value::list();
            std::vector<std::string> texts;
            for (unsigned bit : reason_bits(sub(der, p.reasons))) {
                // Bits beyond the table's nine rows appear as their bit numbers in both text and
                // data.
                const bool named = bit < 9;
                reasons.push(
                    Value::string(named ? std::string(kReasonNames[bit][0]) : std::to_string(bit)));
                texts.push_back(named ? std::string(kReasonNames[bit][1]) : std::to_string(bit));
            }
            node.children.push_back({"Reasons", join(texts, ", "), {}});
            entry.add("reasons", std::move(reasons));
        } else {
            entry.add("reasons", Value());
        }
        if (!p.crl_issuer.empty()) {
            node.children.push_back(
                {"CRL Issuer", names_text(p.crl_issuer, der), names_nodes(p.crl_issuer, der)});
            entry.add("crl_issuer", names_data(p.crl_issuer, der));
        } else {
            entry.add("crl_issuer", Value());
        }
        v->data.push(std::move(entry));
        v->children.push_back(std::move(node));
    }
    v->text = join(shown, ", ");
}

void access_descriptions(const std::vector<x509::AccessDescription>& access, Bytes der,
                         ExtensionView* v) {
    std::vector<std::string> shown;
    v->data = Value::list();
    for (const x509::AccessDescription& a : access) {
        // The tree labels each entry with the method's display name and shows the location text;
        // the data keeps name and dotted OID separately.
        const Bytes method = sub(der, a.method);
        const std::string location = general_name_text(a.location, der);
        shown.push_back(cat({oid_display(method), " - ", location}));
        v->children.push_back({oid_display(method), location, {}});
        Value entry = Value::object();
        entry.add("method", Value::string(oid_name(method)));
        entry.add("oid", Value::string(oid_dotted(method)));
        entry.add("location", name_data(a.location, der));
        v->data.push(std::move(entry));
    }
    v->text = join(shown, ", ");
}

// The value's single element, for the extensions read here.
bool value_element(Bytes der, x509::Span value, std::uint8_t tag, der::Reader* reader,
                   der::Tlv* element) {
    *reader = der::Reader(der, value.offset, value.offset + value.length);
    // Succeeds only when both reading the element with the expected tag and the following finish
    // report no fault.
    return reader->read(tag, element) == der::Fault::none && reader->finish() == der::Fault::none;
}

// SubjectInfoAccessSyntax: the shape of authorityInfoAccess.
bool subject_info_access(Bytes der, x509::Span value, ExtensionView* v) {
    // This reader is a placeholder that value_element replaces with one bounded to the extension
    // value.
    der::Reader r(der);
    der::Tlv seq;
    if (!value_element(der, value, der::kSequence, &r, &seq))
        return false;
    std::vector<x509::AccessDescription> access;
    der::Reader list = r.inside(seq);
    while (!list.empty()) {
        der::Tlv one, method, location;
        if (list.read(der::kSequence, &one) != der::Fault::none)
            return false;
        der::Reader in = list.inside(one);
        if (in.read(der::kOid, &method) != der::Fault::none ||
            in.read(&location) != der::Fault::none)
            return false;
        x509::AccessDescription a;
        // Keeping the content offset and length lets access_descriptions find the bytes again
        // through sub(der, …), as it does for record spans.
        a.method = {method.content, method.length};
        a.location.value = {location.content, location.length};
        // Only rfc822, DNS and URI locations are accepted; any other tag makes the whole extension
        // fall back to hex.
        switch (location.tag) {
        case der::context_primitive(1):
            a.location.kind = x509::GeneralNameKind::rfc822;
            break;
        case der::context_primitive(2):
            a.location.kind = x509::GeneralNameKind::dns;
            break;
        case der::context_primitive(6):
            a.location.kind = x509::GeneralNameKind::uri;
            break;
        default:
            return false; // other kinds of location are not shown decoded
        }
        access.push_back(a);
    }
    access_descriptions(access, der, v);
    return true;
}

// Entries may already have been pushed when a later item fails; extension_views then clears text,
// tree and data because the result is false.
bool policy_mappings(Bytes der, x509::Span value, ExtensionView* v) {
    der::Reader r(der);
    der::Tlv seq;
    if (!value_element(der, value, der::kSequence, &r, &seq))
        return false;
    der::Reader list = r.inside(seq);
    std::vector<std::string> shown;
    v->data = Value::list();
    while (!list.empty()) {
        der::Tlv one, issuer, subject;
        if (list.read(der::kSequence, &one) != der::Fault::none)
            return false;
        der::Reader in = list.inside(one);
        if (in.read(der::kOid, &issuer) != der::Fault::none ||
            in.read(der::kOid, &subject) != der::Fault::none)
            return false;
        const std::string from = oid_dotted(in.content(issuer));
        const std::string to = oid_dotted(in.content(subject));
        shown.push_back(cat({from, " -> ", to}));
        v->children.push_back({from, to, {}});
        Value entry = Value::object();
        entry.add("issuer_domain_policy", Value::string(from));
        entry.add("subject_domain_policy", Value::string(to));
        v->data.push(std::move(entry));
    }
    v->text = join(shown, ", ");
    return true;
}

bool policy_constraints(Bytes der, x509::Span value, ExtensionView* v) {
    der::Reader r(der);
    der::Tlv seq;
    if (!value_element(der, value, der::kSequence, &r, &seq))
        return false;
    der::Reader in = r.inside(seq);
    v->data = Value::object();
    std::vector<std::string> shown;
    // keys and labels are indexed by the context tag number, so n = 0 is requireExplicitPolicy and
    // n = 1 inhibitPolicyMapping.
    const char* keys[2] = {"require_explicit_policy", "inhibit_policy_mapping"};
    const char* labels[2] = {"Require Explicit Policy", "Inhibit Policy Mapping"};
    for (std::uint8_t n = 0; n < 2; ++n) {
        der::Tlv t;
        std::int64_t skip = 0;
        // Both fields are optional and tried in tag order. For SEQUENCE { [1] 0 } the first key is
        // null and the text is "Inhibit Policy Mapping: 0".
        if (in.next_is(der::context_primitive(n)) && in.read(&t) == der::Fault::none &&
            integer_small(in.content(t), &skip)) {
            shown.push_back(cat({labels[n], ": ", std::to_string(skip)}));
            v->children.push_back({labels[n], std::to_string(skip), {}});
            v->data.add(keys[n], Value::integer(skip));
        } else {
            v->data.add(keys[n], Value());
        }
    }
    v->text = join(shown, ", ");
    // An element with a tag other than the two tried here is left unread, so finish reports a
    // fault and the extension counts as malformed.
    return in.finish() == der::Fault::none;
}

bool inhibit_any_policy(Bytes der, x509::Span value, ExtensionView* v) {
    der::Reader r(der);
    der::Tlv t;
    std::int64_t skip = 0;
    // Negative or oversized values fail integer_small, so they count as malformed rather than
    // being shown.
    if (!value_element(der, value, der::kInteger, &r, &t) || !integer_small(r.content(t), &skip))
        return false;
    v->text = std::to_string(skip);
    v->data = Value::integer(skip);
    return true;
}

// Reads bytes as an unsigned big-endian number; here it only sees 2-byte lengths and the 8-byte
// timestamp.
std::uint64_t big_endian(Bytes b) {
    std::uint64_t v = 0;
    for (std::uint8_t c : b)
        v = (v << 8) | c;
    return v;
}

// The SignedCertificateTimestampList of RFC 6962: an OCTET STRING holding
// the TLS encoding of the list.
bool sct_list(Bytes der, x509::Span value, ExtensionView* v) {
    der::Reader r(der);
    der::Tlv octets;
    if (!value_element(der, value, der::kOctetString, &r, &octets))
        return false;
    const Bytes list = r.content(octets);
    // The list opens with a 2-byte length that must equal the rest of the octets exactly.
    if (list.size() < 2 || big_endian(list.first(2)) != list.size() - 2)
        return false;
    v->data = Value::list();
    std::size_t at = 2;
    while (at < list.size()) {
        if (list.size() - at < 2)
            return false;
        // Each SCT carries its own 2-byte length, checked against the remaining bytes before it is
        // sliced.
        const std::size_t length = big_endian(list.subspan(at, 2));
        at += 2;
        // An SCT must hold at least one version byte, a 32-byte log id, an 8-byte timestamp and 2
        // more bytes, which makes 43.
        if (list.size() - at < length || length < 1 + 32 + 8 + 2)
            return false;
        const Bytes sct = list.subspan(at, length);
        at += length;
        // The timestamp is in milliseconds, at bytes 33 to 40, right after the version and the log
        // id.
        const std::uint64_t ms = big_endian(sct.subspan(33, 8));
        const auto seconds = static_cast<std::int64_t>(ms / 1000);
        std::string when = time_rfc3339(seconds);
        // Adding 1000 and dropping the first digit zero-pads the milliseconds: 5 becomes "1005"
        // and then "005".
        const std::string millis = std::to_string(1000 + ms % 1000).substr(1);
        // Only the formatted "YYYY-MM-DDTHH:MM:SSZ" form is 20 characters, so the fraction goes
        // before the Z there, while a bare seconds fallback is left as it is.
        if (when.size() == 20)
            when.insert(19, cat({".", millis}));
        const std::string log = colon_hex(sct.subspan(1, 32));
        v->children.push_back({cat({"Timestamp ", when}), cat({"Log ", log}), {}});
        Value entry = Value::object();
        entry.add("version", Value::integer(sct[0]));
        entry.add("log_id", Value::string(plain_hex(sct.subspan(1, 32))));
        entry.add("timestamp", Value::string(when));
        v->data.push(std::move(entry));
    }
    // The count comes from the data list, which has exactly one entry per SCT parsed.
    v->text = cat({std::to_string(v->data.items().size()), " timestamps"});
    return true;
}

} // namespace

// Builds one view per extension in record order, filling name fields from the OID first and then
// text, tree and data from the parsed record or from the value bytes.
std::vector<ExtensionView> extension_views(const x509::Extensions& exts, Bytes der) {
    std::vector<ExtensionView> views;
    for (const x509::Extension& ext : exts.all) {
        ExtensionView v;
        const Bytes oid = sub(der, ext.oid);
        v.oid = oid_dotted(oid);
        v.name = oid_name(oid);
        v.display = oid_display(oid);
        v.critical = ext.critical;
        v.known = !ext.malformed();
        // Extensions the record flagged as malformed keep its reason and show only their value as
        // hex, skipping every decoder below.
        if (ext.malformed()) {
            v.error = ext.reason;
            v.text = colon_hex(sub(der, ext.value));
            v.der = plain_hex(sub(der, ext.value));
            views.push_back(std::move(v));
            continue;
        }
        switch (ext.id) {
        case ExtensionId::basic_constraints:
            basic_constraints(exts.basic_constraints, &v);
            break;
        case ExtensionId::key_usage:
            key_usage(exts.key_usage, &v);
            break;
        case ExtensionId::ext_key_usage:
            ext_key_usage(exts.ext_key_usage, der, &v);
            break;
        case ExtensionId::subject_alt_name:
        case ExtensionId::issuer_alt_name: {
            const auto& names = ext.id == ExtensionId::subject_alt_name ? exts.subject_alt_name
                                                                        : exts.issuer_alt_name;
            v.text = names_text(names, der);
            v.children = names_nodes(names, der);
            v.data = names_data(names, der);
            break;
        }
        case ExtensionId::subject_key_id:
            v.text = colon_hex(sub(der, exts.subject_key_id));
            v.data = Value::string(plain_hex(sub(der, exts.subject_key_id)));
            break;
        case ExtensionId::authority_key_id:
            authority_key_id(exts.authority_key_id, der, &v);
            break;
        case ExtensionId::name_constraints:
            name_constraints(exts.name_constraints, der, &v);
            break;
        case ExtensionId::certificate_policies:
            certificate_policies(exts.certificate_policies, der, &v);
            break;
        case ExtensionId::crl_distribution_points:
            distribution_points(exts.crl_distribution_points, der, &v);
            break;
        case ExtensionId::authority_info_access:
            access_descriptions(exts.authority_info_access, der, &v);
            break;
        case ExtensionId::subject_info_access:
            // A subject info access value of the wrong shape is shown as hex without an error, so
            // v.der stays unset for it.
            v.known = subject_info_access(der, ext.value, &v);
            break;
        // These four the record leaves undecoded; a value of the wrong shape
        // is as malformed here as one the record refuses.
        case ExtensionId::policy_mappings:
            // An empty error marks success, which keeps v.der unset further down.
            v.known = policy_mappings(der, ext.value, &v);
            v.error = v.known ? "" : "not a list of issuer and subject domain policies";
            break;
        case ExtensionId::policy_constraints:
            v.known = policy_constraints(der, ext.value, &v);
            v.error = v.known ? "" : "not SEQUENCE { [0] skip, [1] skip } of small INTEGERs";
            break;
        case ExtensionId::inhibit_any_policy:
            v.known = inhibit_any_policy(der, ext.value, &v);
            v.error = v.known ? "" : "not a small INTEGER";
            break;
        case ExtensionId::sct_list:
            v.known = sct_list(der, ext.value, &v);
            v.error = v.known ? "" : "not a SignedCertificateTimestampList";
            break;
        case ExtensionId::unknown:
            v.known = false;
            break;
        }
        // Throws away any partial output a decoder produced before failing, and gives unknown
        // extensions the same hex text.
        if (!v.known) {
            v.text = colon_hex(sub(der, ext.value));
            v.children.clear();
            v.data = Value();
        }
        // Raw lowercase hex of the value accompanies every view that carries an error.
        if (!v.error.empty())
            v.der = plain_hex(sub(der, ext.value));
        views.push_back(std::move(v));
    }
    return views;
}

} // namespace inspect
