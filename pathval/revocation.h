#pragma once
// Revocation of the certificates of a path, from what the caller gathered:
// CRLs and OCSP responses (read from files, or fetched by a front end; this
// room does not go to the network). Each source is used only when it is
// signed by the certificate's issuer (or, for OCSP, a responder the issuer
// delegated to) and current at the time asked about.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "der/revocation_reason.h"
#include "x509/read/cert_record.h"
#include "x509/read/crl_record.h"
#include "x509/read/ocsp_record.h"

namespace pathval {

struct RevocationInputs {
    std::span<const x509::Crl> crls;
    std::span<const x509::OcspResponse> responses;
    // No current answer for a certificate is a failure, not a pass.
    bool required = false;
};

enum class RevocationState : std::uint8_t { good, revoked, unknown };

struct RevocationFinding {
    RevocationState state = RevocationState::unknown;
    std::int64_t revoked_at = 0;
    std::optional<der::RevocationReason> reason;
    bool from_ocsp = false; // else from a CRL
};

// OCSP responder clocks drift; a response a few minutes "from the future"
// is still taken.
inline constexpr std::int64_t kRevocationClockSkew = 300;

// What the inputs say about the certificate under its issuer at `at`:
// revoked when any usable source says so, good when a usable source knows
// it and none revokes it, else unknown.
RevocationFinding revocation_status(const x509::Certificate& cert, const x509::Certificate& issuer,
                                    const RevocationInputs& inputs, std::int64_t at);

// "revoked on 2027-02-01T10:00:00Z (keyCompromise)".
std::string revoked_text(const RevocationFinding& finding);

} // namespace pathval
