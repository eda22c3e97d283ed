#pragma once
// The names a certificate of the local CA is issued for, read strictly from
// what the user typed: a DNS name (a wildcard only as the whole first
// label), an IPv4 or IPv6 address, or an e-mail address; and the permitted
// subtrees of a CA's name constraints (a DNS domain or an IP range). The
// text decides the type, so the same text is always the same name.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "der/der_builder.h"

enum class TypedNameKind : std::uint8_t { dns, ip, email };

struct TypedName {
    TypedNameKind kind = TypedNameKind::dns;
    std::string text;                  // as typed
    std::vector<std::uint8_t> address; // ip: 4 or 16 bytes
    bool wildcard = false;             // dns: "*.rest"
    // The GeneralName's content: the text, or the address bytes.
    std::span<const std::uint8_t> value() const;
};

// Reads one name. 0, or kAltNameInvalid (empty, not ASCII),
// kDnsNameInvalid, kWildcardInvalid, kIpv4Invalid, kIpv6Invalid or
// kEmailInvalid.
std::int32_t parse_typed_name(std::string_view text, TypedName* out);

// A permitted subtree: a DNS domain ("myapp.test": the domain and every
// name under it) or an IP range in CIDR form ("192.168.0.0/16",
// "fd00::/8"; a bare address is that one address).
struct PermittedSubtree {
    TypedNameKind kind = TypedNameKind::dns;
    std::string text;
    std::vector<std::uint8_t> address_and_mask; // ip: 8 or 32 bytes
    std::span<const std::uint8_t> value() const;
};

// 0 or kPermitInvalid.
std::int32_t parse_permitted_subtree(std::string_view text, PermittedSubtree* out);

// The file name a name gives its files by default: the name itself, with a
// leading "*" as "_wildcard" and a ':' of an IPv6 address as '_'.
std::string file_stem_of(const TypedName& name);

// GeneralNames (the SEQUENCE) of the names in the given order.
der_builder general_names_der(std::span<const TypedName> names);

// NameConstraints with the permitted subtrees in the given order.
der_builder name_constraints_der(std::span<const PermittedSubtree> permitted);
