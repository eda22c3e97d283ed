/*
 * Parses typed alternative names and name-constraint subtrees, and encodes them as GeneralNames
 * and NameConstraints DER. parse_typed_name picks a kind from the first feature it finds: '@'
 * means e-mail, ':' IPv6, only digits and dots IPv4, '*' a wildcard, and anything else DNS. It
 * keeps the typed text, plus the address bytes for IPs. value() returns the bytes that
 * name_element tags. parse_permitted_subtree also accepts IP ranges and stores the address
 * followed by its prefix mask.
 */
#include "x509/write/typed_names.h"

#include <arpa/inet.h>

#include "der/der_tags.h"
#include "x509/write/result_codes.h"

namespace {

// Upper bounds applied by valid_dns (whole name and each label) and by valid_email (local part).
constexpr std::size_t kMaxDnsName = 253;
constexpr std::size_t kMaxLabel = 63;
constexpr std::size_t kMaxLocalPart = 64;

// Bytes of 0x80 and above are rejected whether char is signed (they compare as negative, so at
// most ' ') or unsigned (at least 0x7F).
bool printable_ascii(std::string_view text) {
    for (char c : text)
        if (c <= ' ' || c >= 0x7F)
            return false;
    return true;
}

// Only NUL and bytes of 0x80 and above are refused; other control characters pass.
bool ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\0')
            return false;
    return true;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool ldh(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Dot-separated labels of letters, digits and hyphens, none starting or
// ending with a hyphen, the last not all digits (that would be an address).
bool valid_dns(std::string_view name) {
    if (name.empty() || name.size() > kMaxDnsName)
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = name.find('.', start);
        const std::string_view label =
            name.substr(start, dot == std::string_view::npos ? name.npos : dot - start);
        // An empty label catches a leading dot, a trailing dot and "..".
        if (label.empty() || label.size() > kMaxLabel || label.front() == '-' ||
            label.back() == '-')
            return false;
        bool digits_only = true;
        for (char c : label) {
            if (!ldh(c))
                return false;
            digits_only = digits_only && is_digit(c);
        }
        // The digits-only rule applies only to the last label. "123.example" passes; "host.123"
        // fails.
        if (dot == std::string_view::npos)
            return !digits_only;
        start = dot + 1;
    }
}

// Dots plus one, so "a.b.c" gives 3. Callers pass only names that valid_dns has already accepted.
std::size_t label_count(std::string_view name) {
    std::size_t count = 1;
    for (char c : name)
        count += c == '.' ? 1 : 0;
    return count;
}

// Four decimal numbers 0-255 without leading zeros (a leading zero reads as
// octal to some resolvers).
bool parse_ipv4(std::string_view text, std::vector<std::uint8_t>* out) {
    std::vector<std::uint8_t> bytes;
    std::size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.', start);
        // Parts 0 to 2 need a dot after them and part 3 must have none. "1.2.3" fails at part 2,
        // and "1.2.3.4.5" fails at part 3.
        if ((part < 3) != (dot != std::string_view::npos))
            return false;
        const std::string_view digits =
            text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        // "0" is accepted, but "010" and any four-digit part are not.
        if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0'))
            return false;
        unsigned value = 0;
        for (char c : digits) {
            if (!is_digit(c))
                return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value > 255)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(value));
        start = dot + 1;
    }
    *out = std::move(bytes);
    return true;
}

bool parse_ipv6(std::string_view text, std::vector<std::uint8_t>* out) {
    // inet_pton takes the text forms of RFC 4291 and nothing else (no zone).
    const std::string terminated(text);
    std::uint8_t address[16];
    if (inet_pton(AF_INET6, terminated.c_str(), address) != 1)
        return false;
    out->assign(address, address + 16);
    return true;
}

// The empty text also passes. parse_typed_name refuses empty input before this, and in
// parse_permitted_subtree an empty address then fails parse_ipv4. Text such as "1..2" is reported
// as kIpv4Invalid, not as a DNS error.
bool looks_like_ipv4(std::string_view text) {
    for (char c : text)
        if (!is_digit(c) && c != '.')
            return false;
    return true;
}

// local@domain: a local part of printable ASCII other than '@' and the
// characters RFC 5321 reserves, not starting or ending with a dot; a domain
// that is a DNS name.
bool valid_email(std::string_view text) {
    const std::size_t at = text.find('@');
    // Exactly one '@' is allowed.
    if (at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos)
        return false;
    const std::string_view local = text.substr(0, at), domain = text.substr(at + 1);
    if (local.empty() || local.size() > kMaxLocalPart || local.front() == '.' ||
        local.back() == '.' || local.find("..") != std::string_view::npos)
        return false;
    if (!printable_ascii(local))
        return false;
    for (char c : local)
        if (std::string_view("()<>[]:;,\\\"").find(c) != std::string_view::npos)
            return false;
    return valid_dns(domain);
}

der_builder name_element(TypedNameKind kind, std::span<const std::uint8_t> value) {
    // Any kind other than ip or email is tagged as a dNSName.
    const std::uint8_t tag = kind == TypedNameKind::ip      ? der::kIpAddress
                             : kind == TypedNameKind::email ? der::kRfc822Name
                                                            : der::kDnsName;
    return der_element(tag, value);
}

} // namespace

std::span<const std::uint8_t> TypedName::value() const {
    // An IP name's value is its packed 4 or 16 bytes; all other kinds give the text as typed.
    if (kind == TypedNameKind::ip)
        return address;
    return text_span(text);
}

std::span<const std::uint8_t> PermittedSubtree::value() const {
    if (kind == TypedNameKind::ip)
        return address_and_mask;
    return text_span(text);
}

std::int32_t parse_typed_name(std::string_view text, TypedName* out) {
    // Beyond ASCII a name is an internationalised one, which certificates
    // carry in its ASCII form ("xn--...").
    if (text.empty() || !ascii(text))
        return kAltNameInvalid;
    TypedName name;
    name.text = std::string(text);
    // The order of these branches decides the kind. "a:b@c" is checked as an e-mail, and a name
    // with '*' is never tried as an address.
    if (text.find('@') != std::string_view::npos) {
        if (!valid_email(text))
            return kEmailInvalid;
        name.kind = TypedNameKind::email;
    } else if (text.find(':') != std::string_view::npos) {
        if (!parse_ipv6(text, &name.address))
            return kIpv6Invalid;
        name.kind = TypedNameKind::ip;
    } else if (looks_like_ipv4(text)) {
        if (!parse_ipv4(text, &name.address))
            return kIpv4Invalid;
        name.kind = TypedNameKind::ip;
    } else if (text.find('*') != std::string_view::npos) {
        // "*" alone as the first label, and at least two labels after it:
        // a wildcard directly under a top-level domain matches nothing.
        const std::string_view rest = text.substr(text.size() > 2 ? 2 : text.size());
        if (text.size() < 3 || text.substr(0, 2) != "*." || !valid_dns(rest) ||
            label_count(rest) < 2)
            return kWildcardInvalid;
        name.wildcard = true;
    } else if (!valid_dns(text)) {
        return kDnsNameInvalid;
    }
    *out = std::move(name);
    return 0;
}

std::int32_t parse_permitted_subtree(std::string_view text, PermittedSubtree* out) {
    // Spaces and control characters are refused here, before the text is split at '/'.
    if (text.empty() || !printable_ascii(text))
        return kPermitInvalid;
    PermittedSubtree subtree;
    subtree.text = std::string(text);
    const std::size_t slash = text.find('/');
    // With no '/', the address is the whole text.
    const std::string_view address = text.substr(0, slash);
    std::vector<std::uint8_t> bytes;
    const bool v6 = address.find(':') != std::string_view::npos;
    if (v6 || looks_like_ipv4(address)) {
        if (!(v6 ? parse_ipv6(address, &bytes) : parse_ipv4(address, &bytes)))
            return kPermitInvalid;
        // The width is 32 or 128 bits. Without a '/', the prefix is the full width, so the range
        // is a single address.
        const unsigned width = static_cast<unsigned>(bytes.size()) * 8;
        unsigned prefix = width;
        if (slash != std::string_view::npos) {
            const std::string_view digits = text.substr(slash + 1);
            // A prefix follows the same digit rules as an IPv4 part, so "/08" and an empty "/" are
            // refused.
            if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0'))
                return kPermitInvalid;
            prefix = 0;
            for (char c : digits) {
                if (!is_digit(c))
                    return kPermitInvalid;
                prefix = prefix * 10 + static_cast<unsigned>(c - '0');
            }
            if (prefix > width)
                return kPermitInvalid;
        }
        std::vector<std::uint8_t> mask(bytes.size(), 0);
        for (unsigned bit = 0; bit < prefix; ++bit)
            mask[bit / 8] = static_cast<std::uint8_t>(mask[bit / 8] | (0x80u >> (bit % 8)));
        // Host bits set would make the range mean something else than typed.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if ((bytes[i] & ~mask[i] & 0xFF) != 0)
                return kPermitInvalid;
        subtree.kind = TypedNameKind::ip;
        // The address is followed by the mask: 8 bytes for IPv4, 32 for IPv6.
        subtree.address_and_mask = bytes;
        subtree.address_and_mask.insert(subtree.address_and_mask.end(), mask.begin(), mask.end());
    } else {
        // A DNS subtree takes no '/'. A leading '*' fails valid_dns, so a subtree cannot be a
        // wildcard.
        if (slash != std::string_view::npos || !valid_dns(text))
            return kPermitInvalid;
        subtree.kind = TypedNameKind::dns;
    }
    *out = std::move(subtree);
    return 0;
}

std::string file_stem_of(const TypedName& name) {
    // "*.example.test" becomes "_wildcard.example.test". ':' and '/' are then replaced, so "::1"
    // becomes "__1".
    std::string stem = name.wildcard ? "_wildcard" + name.text.substr(1) : name.text;
    for (char& c : stem)
        if (c == ':' || c == '/')
            c = '_';
    return stem;
}

der_builder general_names_der(std::span<const TypedName> names) {
    der_builder list;
    for (const TypedName& name : names)
        list.append(name_element(name.kind, name.value()));
    list.wrap(der::kSequence);
    return list;
}

der_builder name_constraints_der(std::span<const PermittedSubtree> permitted) {
    der_builder subtrees;
    for (const PermittedSubtree& subtree : permitted)
        subtrees.append(der_seq(name_element(subtree.kind, subtree.value())));
    return der_seq(subtrees.wrap(der::context_constructed(0)));
}
