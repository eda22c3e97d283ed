/*
 * Parses a host typed by the user into an IP address or a lower-case DNS name, then matches it
 * against a certificate's subjectAltName entries. parse_host must run first, because host_matches
 * relies on the is_ip, address and dns fields it fills. For DNS hosts, host_matches compares
 * through dns_pattern_matches, which expects the host already normalized.
 */
#include "pathval/host_name.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstddef>

#include "pathval/result_codes.h"

namespace pathval {

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

bool host_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// inet_pton returns 1 only for a complete valid address. The buffer holds 16 bytes, enough for
// either family, and only 4 are kept for AF_INET.
bool address_of(std::string_view text, int family, std::vector<std::uint8_t>* out) {
    // inet_pton needs a terminated string; a host is short.
    if (text.size() > 64)
        return false;
    const std::string terminated(text);
    std::uint8_t bytes[16];
    if (inet_pton(family, terminated.c_str(), bytes) != 1)
        return false;
    out->assign(bytes, bytes + (family == AF_INET ? 4 : 16));
    return true;
}

} // namespace

std::int32_t parse_host(std::string_view text, HostName* out) {
    *out = HostName{};
    out->text = std::string(text);
    std::string_view inner = text;
    if (inner.size() > 2 && inner.front() == '[' && inner.back() == ']')
        inner = inner.substr(1, inner.size() - 2);
    if (address_of(inner, AF_INET6, &out->address) ||
        (inner == text && address_of(text, AF_INET, &out->address))) {
        out->is_ip = true;
        return 0;
    }
    std::string_view name = text;
    if (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    if (name.empty() || name.size() > 253)
        return kPathBadHost;
    // label counts the characters of the current label. A '.' seen while label is 0 means an empty
    // label, as in "a..b" or ".a". A name still ending in '.' after one final dot is removed, such
    // as "a..", ends with label 0 and is refused too.
    std::size_t label = 0;
    bool all_numeric = true;
    for (const char c : name) {
        if (c == '.') {
            if (label == 0)
                return kPathBadHost;
            label = 0;
            continue;
        }
        if (!host_character(c) || ++label > 63)
            return kPathBadHost;
        if (c < '0' || c > '9')
            all_numeric = false;
    }
    // "1.2.3" or "300.1.1.1": neither an address nor a name a DNS server
    // would give.
    if (label == 0 || all_numeric)
        return kPathBadHost;
    // Only ASCII letters are lowered, since host_character has already limited the name to ASCII.
    for (const char c : name)
        out->dns += lower(c);
    return 0;
}

bool dns_pattern_matches(std::string_view pattern, std::string_view host) {
    if (!pattern.empty() && pattern.back() == '.')
        pattern.remove_suffix(1);
    if (pattern.empty() || host.empty())
        return false;
    // Without '*', the pattern must equal the host apart from ASCII case.
    if (pattern.find('*') == std::string_view::npos)
        return equal_ignoring_case(pattern, host);
    // The wildcard is the whole leftmost label and the only one, with at
    // least two labels after it: "*.example.com", never "*.com",
    // "w*.example.com" or "www.*.example.com".
    if (pattern.size() < 3 || pattern[0] != '*' || pattern[1] != '.')
        return false;
    const std::string_view parent = pattern.substr(2);
    if (parent.find('*') != std::string_view::npos || parent.find('.') == std::string_view::npos ||
        parent.front() == '.' || parent.back() == '.')
        return false;
    const std::size_t dot = host.find('.');
    if (dot == 0 || dot == std::string_view::npos)
        return false;
    return equal_ignoring_case(host.substr(dot + 1), parent);
}

bool host_matches(const x509::Certificate& cert, const HostName& host) {
    for (const x509::GeneralName& name : cert.extensions.subject_alt_name) {
        const auto bytes = cert.bytes(name.value);
        if (host.is_ip) {
            // Whole sequences are compared byte for byte. A 4-byte IPv4 entry never matches a
            // 16-byte host address, and an 8- or 32-byte constraint form never matches at all.
            if (name.kind == x509::GeneralNameKind::ip &&
                std::equal(bytes.begin(), bytes.end(), host.address.begin(), host.address.end()))
                return true;
        } else if (name.kind == x509::GeneralNameKind::dns) {
            const std::string_view pattern(reinterpret_cast<const char*>(bytes.data()),
                                           bytes.size());
            if (dns_pattern_matches(pattern, host.dns))
                return true;
        }
    }
    return false;
}

} // namespace pathval
