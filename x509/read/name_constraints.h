#pragma once
// Whether a name lies inside the subtrees of a CA's nameConstraints
// extension (RFC 5280 4.2.1.10). Path validation asks it for every name of
// every certificate below a constrained CA; the local CA asks it before it
// puts a name under its own constraints. One implementation for both, so
// that what the CA issues is exactly what a validator accepts.

#include <cstdint>
#include <span>
#include <string_view>

#include "x509/read/cert_record.h"

namespace x509 {

enum class ConstraintVerdict : std::uint8_t {
    allowed, // in a permitted subtree of its form (or none of its form exists), in no excluded one
    not_permitted, // the permitted subtrees restrict its form and none holds it
    excluded,      // inside an excluded subtree
    unsupported, // a subtree of its form that is not checked here (x400, ediParty, otherName, ...)
    malformed,   // a subtree that cannot be used: minimum or maximum set, a bad address length
};

struct ConstraintResult {
    ConstraintVerdict verdict = ConstraintVerdict::allowed;
    // The subtree that decided (excluded, malformed), else null.
    const GeneralSubtree* subtree = nullptr;
};

// Checks one name against the constraints of `ca` (its record holds the
// subtrees' bytes). The name is given by its form and its bytes as a
// GeneralName holds them: the IA5 text of a dNSName, rfc822Name or URI, 4 or
// 16 address bytes of an iPAddress, the whole Name (tag, length, content) of
// a directoryName. A certificate without the extension allows every name.
ConstraintResult check_name_constraints(const Certificate& ca, GeneralNameKind kind,
                                        std::span<const std::uint8_t> name);

// The same as a yes or no: the constraints of `ca` allow the name. What the
// local CA asks before it writes a name under its own constraints.
bool name_within_constraints(const Certificate& ca, GeneralNameKind kind,
                             std::span<const std::uint8_t> value);

// The matching rules of each form, for one subtree base.

// dNSName: the base itself and every name with more labels on its left
// ("example.com" holds "example.com" and "www.example.com", not
// "badexample.com"); a base with a leading period holds only names below it;
// an empty base holds every name. ASCII case is ignored. A name whose
// leftmost label is the wildcard "*" is treated as a name with that label.
bool dns_name_in_subtree(std::string_view name, std::string_view base);

// A name that some host covered by a wildcard name ("*.example.com") could
// be inside: the base lies anywhere below the wildcard's parent. Used for
// excluded subtrees, where a wildcard must not cover an excluded host.
bool wildcard_may_reach_subtree(std::string_view name, std::string_view base);

// rfc822Name: a base with '@' is one mailbox (local part exact, host without
// case); a base with a leading period holds every mailbox of a host below
// it; another base every mailbox of exactly that host.
bool email_in_subtree(std::string_view name, std::string_view base);

// uniformResourceIdentifier: the host part of the URI as a DNS name against
// the base (a leading period: hosts below it only). A URI without a host
// part, or with an IP literal host, is never inside.
bool uri_in_subtree(std::string_view name, std::string_view base);

// iPAddress: 4 or 16 address bytes against 8 or 32 bytes of address and
// mask of the same family.
bool ip_address_in_subtree(std::span<const std::uint8_t> address,
                           std::span<const std::uint8_t> subtree);

// directoryName: the name's relative distinguished names begin with those of
// the base, each compared by its encoding. Both are whole Names (tag, length,
// content); a malformed one is never inside.
bool directory_in_subtree(std::span<const std::uint8_t> name, std::span<const std::uint8_t> base);

} // namespace x509
