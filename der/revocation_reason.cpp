/*
 * Maps each CRLReason value to its RFC 5280 spelling and back through one table, which all three
 * lookups scan from the start. The value 7 has no row, so each lookup reports nothing for it.
 */
#include "der/revocation_reason.h"

#include <array>
#include <utility>

namespace der {

namespace {

// Ten rows, one per named reason. Spellings are matched exactly, case included.
constexpr std::array<std::pair<RevocationReason, std::string_view>, 10> kReasons = {{
    {RevocationReason::unspecified, "unspecified"},
    {RevocationReason::key_compromise, "keyCompromise"},
    {RevocationReason::ca_compromise, "cACompromise"},
    {RevocationReason::affiliation_changed, "affiliationChanged"},
    {RevocationReason::superseded, "superseded"},
    {RevocationReason::cessation_of_operation, "cessationOfOperation"},
    {RevocationReason::certificate_hold, "certificateHold"},
    {RevocationReason::remove_from_crl, "removeFromCRL"},
    {RevocationReason::privilege_withdrawn, "privilegeWithdrawn"},
    {RevocationReason::aa_compromise, "aACompromise"},
}};

} // namespace

std::string_view revocation_reason_text(RevocationReason reason) {
    for (const auto& [value, text] : kReasons)
        if (value == reason)
            return text;
    // A value cast from outside the enumerators has no row and ends here as an empty view.
    return {};
}

std::optional<RevocationReason> revocation_reason_from_text(std::string_view text) {
    for (const auto& [value, spelling] : kReasons)
        if (spelling == text)
            return value;
    return std::nullopt;
}

std::optional<RevocationReason> revocation_reason_from_value(std::uint32_t value) {
    for (const auto& [reason, text] : kReasons)
        if (static_cast<std::uint32_t>(reason) == value)
            return reason;
    return std::nullopt;
}

} // namespace der
