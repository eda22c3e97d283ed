#pragma once
// The reasons a certificate is revoked (RFC 5280 CRLReason), shared by the
// CRL writer and reader, OCSP and path validation, with the one spelling
// each has on the command line and in verdicts.

#include <cstdint>
#include <optional>
#include <string_view>

namespace der {

enum class RevocationReason : std::uint8_t {
    unspecified = 0,
    key_compromise = 1,
    ca_compromise = 2,
    affiliation_changed = 3,
    superseded = 4,
    cessation_of_operation = 5,
    certificate_hold = 6,
    // 7 is not used.
    remove_from_crl = 8,
    privilege_withdrawn = 9,
    aa_compromise = 10,
};

// "keyCompromise", as RFC 5280 spells it; empty for a value that is none.
std::string_view revocation_reason_text(RevocationReason reason);

// The reason of its spelling, or nothing.
std::optional<RevocationReason> revocation_reason_from_text(std::string_view text);

// The reason of an ENUMERATED value, or nothing for 7 and values above 10.
std::optional<RevocationReason> revocation_reason_from_value(std::uint32_t value);

} // namespace der
