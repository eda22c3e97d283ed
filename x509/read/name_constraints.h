#pragma once
// Whether a name lies inside a CA's name constraints (RFC 5280 4.2.1.10):
// the check the local CA makes before it issues, and the one a path
// validation makes for each name of a certificate below a constrained CA.
// Only dNSName, iPAddress and rfc822Name constraints are understood; names
// of other types are not constrained by them.

#include <cstdint>
#include <span>
#include <string_view>

#include "x509/read/cert_record.h"

namespace x509 {

// A DNS name inside a dNSName subtree: the base itself or any name ending
// in "." + base, compared without regard to ASCII case; a base with a
// leading "." only the names below it; an empty base every name. A
// wildcard name is compared as written ("*.a.test" lies in "a.test", not in
// "b.a.test").
bool dns_name_in_subtree(std::string_view name, std::string_view base);

// An address (4 or 16 bytes) inside an iPAddress subtree (address and mask,
// 8 or 32 bytes); addresses of the other family never are.
bool ip_address_in_subtree(std::span<const std::uint8_t> address,
                           std::span<const std::uint8_t> subtree);

// An e-mail address inside an rfc822Name subtree: a whole mailbox
// ("a@b.test"), every mailbox of one host ("b.test") or of the hosts below
// a domain (".b.test"); host parts compared without regard to case.
bool email_in_subtree(std::string_view address, std::string_view base);

// Whether the constraints of `ca` allow the name (kind and content as a
// GeneralName holds it): no excluded subtree of its type holds it, and
// when the CA permits subtrees of its type, one of them holds it. True
// when the CA has no name constraints.
bool name_within_constraints(const Certificate& ca, GeneralNameKind kind,
                             std::span<const std::uint8_t> value);

} // namespace x509
