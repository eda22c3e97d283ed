/*
 * Decides whether a certificate name falls inside a CA's nameConstraints subtrees.
 * check_name_constraints first vets every subtree of both lists for a minimum, a maximum or a
 * badly sized address. It then tests the excluded list before the permitted list, passing each
 * subtree of the name's form through in_subtree to a per-form matcher. DNS names, mailboxes and
 * URI hosts are compared as text, with case folded only for ASCII A–Z. Addresses are compared as
 * masked bytes, and directory names by the encoded bytes of their leading RDNs. Subtree bases are
 * spans into the CA's own record bytes.
 */
#include "x509/read/name_constraints.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "der/der_element.h"
#include "der/der_tags.h"

namespace x509 {

namespace {

// Folds only ASCII A–Z; every other byte, non-ASCII included, is compared as it is.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           equal_ignoring_case(text.substr(text.size() - suffix.size()), suffix);
}

// A fully qualified name may end with the root's empty label.
std::string_view without_root_dot(std::string_view name) {
    if (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    return name;
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// name is base, or base with more labels on its left.
bool is_or_below(std::string_view name, std::string_view base) {
    if (equal_ignoring_case(name, base))
        return true;
    return name.size() > base.size() && name[name.size() - base.size() - 1] == '.' &&
           ends_with_ignoring_case(name, base);
}

// The content of each child of a whole Name, in order; false when it is not
// one well-formed SEQUENCE filling the bytes.
bool name_rdns(std::span<const std::uint8_t> name,
               std::vector<std::span<const std::uint8_t>>* rdns) {
    // Offsets are relative to name itself, so each pushed span is a subspan of name. Bytes after
    // the SEQUENCE make the Name malformed.
    const CertView view{name.data(), name.size()};
    DerElement sequence;
    if (!der_get(view, 0, der::kSequence, &sequence) || sequence.end() != name.size())
        return false;
    for (std::uint64_t p = sequence.content; p < sequence.end();) {
        DerElement rdn;
        // Each child must be a SET. The pushed span runs from the SET's start to its end, so its
        // tag and length take part in later byte comparisons.
        if (!der_get(sequence.inside, p, der::kSet, &rdn))
            return false;
        rdns->push_back(name.subspan(rdn.start, rdn.end() - rdn.start));
        p = rdn.end();
    }
    return true;
}

bool form_is_checked(GeneralNameKind kind) {
    switch (kind) {
    case GeneralNameKind::dns:
    case GeneralNameKind::rfc822:
    case GeneralNameKind::uri:
    case GeneralNameKind::ip:
    case GeneralNameKind::directory:
        return true;
    default:
        return false;
    }
}

bool subtree_usable(const GeneralSubtree& subtree) {
    // RFC 5280: minimum MUST be zero and maximum absent in the Internet PKI.
    if (subtree.minimum != 0 || subtree.maximum.has_value())
        return false;
    // An iPAddress base is an address followed by a mask of equal length: 4+4 bytes for IPv4,
    // 16+16 for IPv6.
    if (subtree.base.kind == GeneralNameKind::ip)
        return subtree.base.value.length == 8 || subtree.base.value.length == 32;
    return true;
}

bool in_subtree(const Certificate& ca, const GeneralSubtree& subtree, GeneralNameKind kind,
                std::span<const std::uint8_t> name, bool excluding) {
    const std::span<const std::uint8_t> base = ca.bytes(subtree.base.value);
    // Only excluded DNS subtrees also catch wildcard names that could expand into the base;
    // permitted subtrees use plain containment.
    switch (kind) {
    case GeneralNameKind::dns:
        return dns_name_in_subtree(as_text(name), as_text(base)) ||
               (excluding && wildcard_may_reach_subtree(as_text(name), as_text(base)));
    case GeneralNameKind::rfc822:
        return email_in_subtree(as_text(name), as_text(base));
    case GeneralNameKind::uri:
        return uri_in_subtree(as_text(name), as_text(base));
    case GeneralNameKind::ip:
        return ip_address_in_subtree(name, base);
    case GeneralNameKind::directory:
        return directory_in_subtree(name, base);
    default:
        return false;
    }
}

} // namespace

bool dns_name_in_subtree(std::string_view name, std::string_view base) {
    name = without_root_dot(name);
    base = without_root_dot(base);
    // An empty base holds every name, even an empty one; an empty name is in no non-empty base.
    if (base.empty())
        return true;
    if (name.empty())
        return false;
    if (base.front() == '.')
        return name.size() > base.size() && ends_with_ignoring_case(name, base);
    return is_or_below(name, base);
}

bool wildcard_may_reach_subtree(std::string_view name, std::string_view base) {
    name = without_root_dot(name);
    base = without_root_dot(base);
    if (name.size() < 3 || name[0] != '*' || name[1] != '.')
        return false;
    if (!base.empty() && base.front() == '.')
        base.remove_prefix(1);
    // Example: "*.example.com" against base "host.example.com" gives parent "example.com". The
    // parent is shorter and the base ends with ".example.com", so the result is true. Against base
    // "example.com" the sizes are equal, so it is false.
    const std::string_view parent = name.substr(2);
    // Some single label put in place of the wildcard gives the base, or a
    // name above it.
    return base.size() > parent.size() && is_or_below(base, parent);
}

bool email_in_subtree(std::string_view name, std::string_view base) {
    const std::size_t at = name.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == name.size())
        return false;
    const std::string_view local = name.substr(0, at);
    const std::string_view host = name.substr(at + 1);
    const std::size_t base_at = base.rfind('@');
    if (base_at != std::string_view::npos)
        return local == base.substr(0, base_at) &&
               equal_ignoring_case(host, base.substr(base_at + 1));
    if (base.empty())
        return true;
    if (base.front() == '.')
        return host.size() > base.size() && ends_with_ignoring_case(host, base);
    return equal_ignoring_case(host, base);
}

bool uri_in_subtree(std::string_view name, std::string_view base) {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos || colon == 0 || name.substr(colon + 1, 2) != "//")
        return false;
    std::string_view authority = name.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const std::size_t user_end = authority.rfind('@');
    if (user_end != std::string_view::npos)
        authority.remove_prefix(user_end + 1);
    if (!authority.empty() && authority.front() == '[')
        return false;
    const std::string_view host = without_root_dot(authority.substr(0, authority.find(':')));
    if (host.empty())
        return false;
    base = without_root_dot(base);
    if (base.empty())
        return true;
    // Unlike dNSName, a base without a leading period holds only that exact host, not hosts below
    // it.
    if (base.front() == '.')
        return host.size() > base.size() && ends_with_ignoring_case(host, base);
    return equal_ignoring_case(host, base);
}

bool ip_address_in_subtree(std::span<const std::uint8_t> address,
                           std::span<const std::uint8_t> subtree) {
    if ((address.size() != 4 && address.size() != 16) || subtree.size() != 2 * address.size())
        return false;
    const std::size_t n = address.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t mask = subtree[n + i];
        if ((address[i] & mask) != (subtree[i] & mask))
            return false;
    }
    return true;
}

bool directory_in_subtree(std::span<const std::uint8_t> name, std::span<const std::uint8_t> base) {
    std::vector<std::span<const std::uint8_t>> name_parts;
    std::vector<std::span<const std::uint8_t>> base_parts;
    // A base with more RDNs than the name cannot be its prefix. A base with no RDNs holds every
    // well-formed Name.
    if (!name_rdns(name, &name_parts) || !name_rdns(base, &base_parts) ||
        base_parts.size() > name_parts.size())
        return false;
    for (std::size_t i = 0; i < base_parts.size(); ++i) {
        if (base_parts[i].size() != name_parts[i].size() ||
            !std::equal(base_parts[i].begin(), base_parts[i].end(), name_parts[i].begin()))
            return false;
    }
    return true;
}

ConstraintResult check_name_constraints(const Certificate& ca, GeneralNameKind kind,
                                        std::span<const std::uint8_t> name) {
    const NameConstraints& constraints = ca.extensions.name_constraints;
    if (!constraints.present)
        return {};
    // Every subtree of both lists is vetted before any matching, so one unusable subtree of any
    // form makes every name malformed.
    for (const auto* list : {&constraints.permitted, &constraints.excluded})
        for (const GeneralSubtree& subtree : *list)
            if (!subtree_usable(subtree))
                return {ConstraintVerdict::malformed, &subtree};
    // Excluded subtrees are checked first, so exclusion wins when a name lies in both an excluded
    // and a permitted subtree.
    for (const GeneralSubtree& subtree : constraints.excluded) {
        if (subtree.base.kind != kind)
            continue;
        if (!form_is_checked(kind))
            return {ConstraintVerdict::unsupported, &subtree};
        if (in_subtree(ca, subtree, kind, name, true))
            return {ConstraintVerdict::excluded, &subtree};
    }
    bool restricted = false;
    // The first permitted subtree of the name's form that holds it allows the name. If the form
    // has permitted subtrees and none holds it, the result is not_permitted with no subtree named.
    for (const GeneralSubtree& subtree : constraints.permitted) {
        if (subtree.base.kind != kind)
            continue;
        if (!form_is_checked(kind))
            return {ConstraintVerdict::unsupported, &subtree};
        if (in_subtree(ca, subtree, kind, name, false))
            return {};
        restricted = true;
    }
    return restricted ? ConstraintResult{ConstraintVerdict::not_permitted, nullptr}
                      : ConstraintResult{};
}

bool name_within_constraints(const Certificate& ca, GeneralNameKind kind,
                             std::span<const std::uint8_t> value) {
    return check_name_constraints(ca, kind, value).verdict == ConstraintVerdict::allowed;
}

} // namespace x509
