#pragma once
// The host a user asks about, and whether a server certificate is for it:
// RFC 6125 as browsers apply it. Only the subjectAltName counts (no
// common-name fallback); a DNS name matches dNSName entries, without ASCII
// case, with at most one wildcard that is the whole leftmost label and
// stands for exactly one label; an IP address matches iPAddress entries only
// and never a wildcard.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "x509/read/cert_record.h"

namespace pathval {

struct HostName {
    bool is_ip = false;
    std::vector<std::uint8_t> address; // 4 or 16 bytes when is_ip
    std::string dns;                   // lower case, without a final '.', when !is_ip
    std::string text;                  // as given
};

// Reads what the user typed: an IPv4 address, an IPv6 address (with or
// without brackets) or a DNS name of letters, digits, '-' and '_' in
// non-empty labels of at most 63 characters, 253 in all, a final '.'
// allowed. 0, or kPathBadHost.
std::int32_t parse_host(std::string_view text, HostName* out);

// True when one dNSName pattern of a certificate matches the DNS host
// (already lower case, without a final '.').
bool dns_pattern_matches(std::string_view pattern, std::string_view host);

// True when the certificate's subjectAltName holds the host.
bool host_matches(const x509::Certificate& cert, const HostName& host);

} // namespace pathval
