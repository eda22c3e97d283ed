/*
 * Decides a certificate's revocation state from the OCSP responses and CRLs the caller supplies,
 * scanning OCSP first and then CRLs. A single revoke closure keeps the first revocation found, and
 * no later answer replaces it. good is recorded only while the state is still unknown.
 */
#include "pathval/revocation.h"

#include "pathval/describe.h"

namespace pathval {

namespace {

// A CRL counts only with no unknown critical extension, a thisUpdate at most the skew after at,
// and a nextUpdate not yet passed, with no skew applied to nextUpdate. It also needs an issuer
// keyUsage that allows CRL signing when present, and a valid signature.
bool crl_usable(const x509::Crl& crl, const x509::Certificate& issuer, std::int64_t at) {
    if (crl.unknown_critical || at + kRevocationClockSkew < crl.this_update ||
        (crl.next_update && at > *crl.next_update))
        return false;
    if (issuer.extensions.key_usage.present &&
        (issuer.extensions.key_usage.bits & x509::kCrlSign) == 0)
        return false;
    return x509::verify_crl_signature(crl, issuer) == 0;
}

} // namespace

RevocationFinding revocation_status(const x509::Certificate& cert, const x509::Certificate& issuer,
                                    const RevocationInputs& inputs, std::int64_t at) {
    RevocationFinding found;
    const auto serial = cert.bytes(cert.serial);
    const auto revoke = [&](std::int64_t when, std::optional<der::RevocationReason> reason,
                            bool ocsp) {
        if (found.state == RevocationState::revoked)
            return;
        found = RevocationFinding{RevocationState::revoked, when, reason, ocsp};
    };
    for (const x509::OcspResponse& r : inputs.responses) {
        if (r.status != x509::OcspStatus::successful)
            continue;
        // The response's signature is checked at most once, on the first single response that
        // matches; if it fails, the rest of that response is skipped.
        bool verified = false, checked = false;
        for (const x509::SingleResponse& s : r.responses) {
            // Example: with at = 1000, a thisUpdate of 1250 is still taken because 1000 + 300 is
            // not below it, while 1400 is skipped.
            if (!x509::cert_id_matches(s.id, r.der, issuer, serial) ||
                at + kRevocationClockSkew < s.this_update || (s.next_update && at > *s.next_update))
                continue;
            if (!checked) {
                verified = x509::verify_ocsp_response(r, issuer, at) == 0;
                checked = true;
            }
            if (!verified)
                break;
            if (s.status == x509::CertStatus::revoked)
                revoke(s.revoked_at, s.reason, true);
            else if (s.status == x509::CertStatus::good && found.state == RevocationState::unknown)
                found = RevocationFinding{RevocationState::good, 0, std::nullopt, true};
        }
    }
    for (const x509::Crl& crl : inputs.crls) {
        if (!crl_usable(crl, issuer, at))
            continue;
        // An entry dated after at is treated as not revoked, so the CRL then counts as a good
        // answer.
        if (const x509::RevokedEntry* e = crl.find(serial); e != nullptr && e->revoked_at <= at)
            revoke(e->revoked_at, e->reason, false);
        else if (found.state == RevocationState::unknown)
            found = RevocationFinding{RevocationState::good, 0, std::nullopt, false};
    }
    return found;
}

std::string revoked_text(const RevocationFinding& finding) {
    const std::string_view reason =
        der::revocation_reason_text(finding.reason.value_or(der::RevocationReason::unspecified));
    return "revoked on " + time_text(finding.revoked_at) + " (" + std::string(reason) + ")";
}

} // namespace pathval
