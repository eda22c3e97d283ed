#pragma once
// The text of an IP address as an alternative name holds it.

#include <cstdint>
#include <span>
#include <string>

// Four bytes as dotted decimal ("192.0.2.1"), sixteen as the canonical IPv6
// text of RFC 5952 (lower case, no leading zeros, the longest run of two or
// more zero groups as "::", an IPv4-mapped address as "::ffff:192.0.2.1").
// Empty for any other length.
std::string ip_address_text(std::span<const std::uint8_t> address);
