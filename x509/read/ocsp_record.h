#pragma once
// OCSP messages (RFC 6960) read strictly into records: the request a
// responder answers and the response a verifier applies. Both come from the
// network, so every count and length is bounded by the bytes and by the
// limits here.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "der/revocation_reason.h"
#include "der/sig_algs.h"
#include "x509/read/cert_record.h"

namespace x509 {

// No client asks about more certificates in one request; a responder need
// not sign answers for thousands of them.
inline constexpr std::size_t kMaxOcspRequests = 32;
inline constexpr std::size_t kMaxOcspNonce = 128;

// The issuer hashes of a CertID: SHA-1 (what most clients send) or SHA-256.
struct CertId {
    HashAlg hash = HashAlg::none; // none for an algorithm this reader does not hash with
    Span whole;                   // the CertID SEQUENCE, echoed in the answer
    Span name_hash;
    Span key_hash;
    Span serial; // INTEGER content
};

struct OcspRequest {
    std::vector<std::uint8_t> der;
    std::vector<CertId> ids;
    // The nonce extension's extnValue content, echoed as it came.
    std::optional<Span> nonce;
    std::span<const std::uint8_t> bytes(Span s) const {
        return std::span<const std::uint8_t>(der).subspan(s.offset, s.length);
    }
};

// 0, kOcspMalformed, kOcspTooManyRequests or a DER code.
std::int32_t read_ocsp_request(std::span<const std::uint8_t> der, OcspRequest* out);

enum class OcspStatus : std::uint8_t {
    successful = 0,
    malformed_request = 1,
    internal_error = 2,
    try_later = 3,
    sig_required = 5,
    unauthorized = 6,
};

enum class CertStatus : std::uint8_t { good, revoked, unknown };

struct SingleResponse {
    CertId id;
    CertStatus status = CertStatus::unknown;
    std::int64_t revoked_at = 0;
    std::optional<der::RevocationReason> reason;
    std::int64_t this_update = 0;
    std::optional<std::int64_t> next_update;
};

struct OcspResponse {
    std::vector<std::uint8_t> der;
    OcspStatus status = OcspStatus::internal_error;
    // The BasicOCSPResponse, when successful.
    Span tbs;                // the ResponseData: the signed bytes
    Span responder_name;     // byName: the whole Name
    Span responder_key_hash; // byKey: SHA-1 of the responder's public key
    std::int64_t produced_at = 0;
    std::vector<SingleResponse> responses;
    std::optional<Span> nonce;
    SigAlg signature_algorithm = SigAlg::unknown;
    Span signature;
    std::vector<Certificate> certs; // what the responder sent to prove its authority
    std::span<const std::uint8_t> bytes(Span s) const {
        return std::span<const std::uint8_t>(der).subspan(s.offset, s.length);
    }
};

// 0 or a code; a response whose status is not successful is read (0) with
// no BasicOCSPResponse.
std::int32_t read_ocsp_response(std::span<const std::uint8_t> der, OcspResponse* out);

// The digest of the bytes with a CertID's hash (SHA-1 or SHA-256); empty
// for another.
std::vector<std::uint8_t> cert_id_digest(HashAlg hash, std::span<const std::uint8_t> bytes);

// True when the CertID (its bytes in `der`) names a certificate of this
// serial under this issuer.
bool cert_id_matches(const CertId& id, std::span<const std::uint8_t> der, const Certificate& issuer,
                     std::span<const std::uint8_t> serial);

// The response's signature, made by the issuer itself or by a responder
// certificate it issued for OCSP signing (id-kp-OCSPSigning) that came with
// the response and is valid at `at`. 0, kVerifySignatureMismatch or another
// code of verify_signature.
std::int32_t verify_ocsp_response(const OcspResponse& response, const Certificate& issuer,
                                  std::int64_t at);

} // namespace x509
