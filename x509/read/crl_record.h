#pragma once
// A certificate revocation list (RFC 5280 section 5) read once, strictly,
// into a record, as certificates are: every range a Span into the record's
// own copy of the bytes. Only complete CRLs of one issuer are applied;
// what this reader does not understand and that is marked critical (an
// issuing distribution point, a delta CRL, an indirect entry) is noted so
// that the CRL is not used rather than misread.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "der/revocation_reason.h"
#include "der/sig_algs.h"
#include "x509/read/cert_record.h"

namespace x509 {

struct RevokedEntry {
    Span serial;                 // INTEGER content
    std::int64_t revoked_at = 0; // seconds since 1970, UTC
    std::optional<der::RevocationReason> reason;
    std::optional<std::int64_t> invalidity;
    bool unknown_critical = false; // an entry extension that is critical and not understood
};

struct Crl {
    std::vector<std::uint8_t> der;
    Span tbs;                  // the whole TBSCertList: the signed bytes
    std::uint32_t version = 1; // 1 or 2
    SigAlg signature_algorithm = SigAlg::unknown;
    Span signature_algorithm_der; // the outer AlgorithmIdentifier
    Name issuer;
    std::int64_t this_update = 0;
    std::optional<std::int64_t> next_update;
    std::vector<RevokedEntry> entries;
    Span crl_number;               // INTEGER content, empty when absent
    Span authority_key_id;         // the keyIdentifier, empty when absent
    bool unknown_critical = false; // a CRL extension that is critical and not understood
    Span signature;

    std::span<const std::uint8_t> bytes(Span s) const {
        return std::span<const std::uint8_t>(der).subspan(s.offset, s.length);
    }
    // The entry of a serial (INTEGER content), or null.
    const RevokedEntry* find(std::span<const std::uint8_t> serial) const;
};

// Reads one DER CRL filling `der` exactly. 0 or a reader code.
std::int32_t read_crl(std::span<const std::uint8_t> der, Crl* out);

// The CRL's signature under the issuer's key (verify_signature's codes),
// kCrlIssuerMismatch when the issuer's subject is not the CRL's issuer.
std::int32_t verify_crl_signature(const Crl& crl, const Certificate& issuer);

} // namespace x509
