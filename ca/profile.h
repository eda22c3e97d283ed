#pragma once
// What the local CA puts in the certificates it makes: its own (a CA that
// signs leaves only, with the name constraints asked for) and its leaves
// (server authentication, client authentication when asked, the key usages
// of the key's type), with their validity and signature algorithm. Each
// certificate made is read back and checked before anyone writes it.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ca/folder.h"
#include "der/der_builder.h"
#include "x509/write/cert_body.h"
#include "x509/write/cert_extensions.h"

// keyUsage bits (RFC 5280 numbering).
inline constexpr std::uint16_t kUsageDigitalSignature = 1u << 0;
inline constexpr std::uint16_t kUsageKeyEncipherment = 1u << 2;
inline constexpr std::uint16_t kUsageKeyCertSign = 1u << 5;
inline constexpr std::uint16_t kUsageCrlSign = 1u << 6;

// A leaf's key signs (TLS handshakes); an RSA key may also take a key
// encrypted to it, which an elliptic-curve key cannot.
std::uint16_t leaf_key_usage(bool signature_only);

// An RSA CA signs with the scheme of its own certificate unless PSS is asked
// for; an elliptic-curve CA with ECDSA and its curve's hash.
x509::SigAlg issuing_algorithm(const LoadedCa& ca, bool pss);

// From now for `days` days (or kLeafDefaultDays), never past the CA's own
// end (*clipped then). 0 or kValidityOutOfRange.
std::int32_t leaf_validity(const LoadedCa& ca, std::optional<std::int32_t> days, cert_validity* out,
                           bool* clipped);

// What a leaf carries beside what the CA itself decides.
struct leaf_request {
    x509::SigAlg algorithm{};
    cert_validity validity;
    std::span<const std::uint8_t> subject;            // Name DER
    std::span<const std::uint8_t> spki;               // SubjectPublicKeyInfo DER
    std::span<const std::uint8_t> subject_public_key; // its key, for the key identifier
    std::uint16_t key_usage = 0;
    std::span<const std::uint8_t> alt_names; // GeneralNames DER
    bool client = false;
};

// The leaf signed by the CA, read back and verified under it. 0, the
// writer's code, or kCaIssuedCheckFailed.
std::int32_t issue_leaf(const LoadedCa& ca, const leaf_request& leaf, der_builder* out,
                        x509::Certificate* issued);

// A delegated OCSP responder's certificate (RFC 6960 4.2.2.2): OCSP signing
// its only purpose, no-check, nothing but its subject, key and validity
// taken from the request. 0, the writer's code, or kCaIssuedCheckFailed.
std::int32_t issue_ocsp_responder(const x509::Certificate& ca, const keys::PrivateKey& ca_key,
                                  const leaf_request& responder, der_builder* out,
                                  x509::Certificate* issued);

// The CA's own certificate, self-signed, read back and verified. 0, the
// writer's code, or kCaIssuedCheckFailed.
std::int32_t issue_ca_certificate(const keys::PrivateKey& key, bool pss,
                                  std::span<const std::uint8_t> subject,
                                  const cert_validity& validity,
                                  std::span<const std::uint8_t> name_constraints, der_builder* out,
                                  x509::Certificate* made);
