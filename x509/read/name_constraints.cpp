#include "x509/read/name_constraints.h"

namespace x509 {

namespace {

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

std::string_view text_of(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool in_subtree(GeneralNameKind kind, std::span<const std::uint8_t> value,
                std::span<const std::uint8_t> base) {
    switch (kind) {
    case GeneralNameKind::dns:
        return dns_name_in_subtree(text_of(value), text_of(base));
    case GeneralNameKind::ip:
        return ip_address_in_subtree(value, base);
    case GeneralNameKind::rfc822:
        return email_in_subtree(text_of(value), text_of(base));
    default:
        return false;
    }
}

bool understood(GeneralNameKind kind) {
    return kind == GeneralNameKind::dns || kind == GeneralNameKind::ip ||
           kind == GeneralNameKind::rfc822;
}

} // namespace

bool dns_name_in_subtree(std::string_view name, std::string_view base) {
    if (base.empty())
        return true;
    if (base.front() == '.')
        return name.size() > base.size() && ends_with_ignoring_case(name, base);
    if (equal_ignoring_case(name, base))
        return true;
    return name.size() > base.size() && ends_with_ignoring_case(name, base) &&
           name[name.size() - base.size() - 1] == '.';
}

bool ip_address_in_subtree(std::span<const std::uint8_t> address,
                           std::span<const std::uint8_t> subtree) {
    if ((address.size() != 4 && address.size() != 16) || subtree.size() != 2 * address.size())
        return false;
    const std::size_t n = address.size();
    for (std::size_t i = 0; i < n; ++i)
        if ((address[i] & subtree[n + i]) != (subtree[i] & subtree[n + i]))
            return false;
    return true;
}

bool email_in_subtree(std::string_view address, std::string_view base) {
    const std::size_t at = address.rfind('@');
    if (at == std::string_view::npos)
        return false;
    if (base.find('@') != std::string_view::npos) {
        // A mailbox: the local part exactly, the host without regard to case.
        const std::size_t base_at = base.rfind('@');
        return address.substr(0, at) == base.substr(0, base_at) &&
               equal_ignoring_case(address.substr(at + 1), base.substr(base_at + 1));
    }
    const std::string_view host = address.substr(at + 1);
    if (!base.empty() && base.front() == '.')
        return host.size() > base.size() && ends_with_ignoring_case(host, base);
    return equal_ignoring_case(host, base);
}

bool name_within_constraints(const Certificate& ca, GeneralNameKind kind,
                             std::span<const std::uint8_t> value) {
    const NameConstraints& nc = ca.extensions.name_constraints;
    if (!nc.present || !understood(kind))
        return true;
    for (const GeneralSubtree& subtree : nc.excluded)
        if (subtree.base.kind == kind && in_subtree(kind, value, ca.bytes(subtree.base.value)))
            return false;
    bool constrained = false;
    for (const GeneralSubtree& subtree : nc.permitted) {
        if (subtree.base.kind != kind)
            continue;
        constrained = true;
        if (in_subtree(kind, value, ca.bytes(subtree.base.value)))
            return true;
    }
    return !constrained;
}

} // namespace x509
