#pragma once
// The [3] extensions of every certificate this program writes, from one
// builder: the self-signed certificate, the local CA and the leaves it
// issues differ only in the plan they hand it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "der/der_buffer.h"
#include "der/der_builder.h"
#include "x509/write/cert_input.h"

// What the extensions say. They are written in this order: subject key
// identifier, authority key identifier, basic constraints, key usage,
// extended key usage, name constraints, subject alternative names, CRL
// distribution points, authority information access, OCSP no-check; each
// one only when the plan has it.
struct extension_plan {
    std::span<const std::uint8_t> subject_key_id;   // the KeyIdentifier bytes
    std::span<const std::uint8_t> authority_key_id; // the issuer's KeyIdentifier
    enum class basic : std::uint8_t {
        none,
        end_entity, // cA FALSE: the default, so an empty SEQUENCE, not critical
        ca,         // critical, cA TRUE, with path_len when given
    } basic_constraints = basic::none;
    std::optional<std::uint32_t> path_len;
    // keyUsage bits numbered as RFC 5280 does (bit 0 digitalSignature, 2
    // keyEncipherment, 5 keyCertSign, 6 cRLSign); critical when not 0.
    std::uint16_t key_usage = 0;
    // extKeyUsage purposes (OBJECT IDENTIFIER contents) in order.
    std::span<const std::span<const std::uint8_t>> extended_key_usage;
    // The NameConstraints value (whole SEQUENCE), critical when present.
    std::span<const std::uint8_t> name_constraints;
    // The GeneralNames value (whole SEQUENCE); critical when the subject is
    // empty, as RFC 5280 asks.
    std::span<const std::uint8_t> subject_alt_names;
    bool subject_alt_names_critical = false;
    // Where clients find revocation: the CRL's URL (cRLDistributionPoints),
    // the OCSP responder and the issuer's certificate (authorityInfoAccess).
    // Written after the alternative names, each only when given.
    std::string_view crl_url;
    std::string_view ocsp_url;
    std::string_view ca_issuers_url;
    // id-pkix-ocsp-nocheck (RFC 6960 4.2.2.2.1): a delegated OCSP responder's
    // own status is not asked for, its short life stands in for that.
    bool ocsp_no_check = false;
};

// The whole [3] field.
der_builder build_extensions(const extension_plan& plan);

// The key identifier of a public key: the first 160 bits of the SHA-256 of
// the subjectPublicKey BIT STRING's bytes (RFC 7093, method 1).
std::array<std::uint8_t, 20> key_identifier(std::span<const std::uint8_t> subject_public_key);

// One GeneralName for a typed alternative name of the self-signed
// certificate: an IPv4 or IPv6 address as iPAddress (4 or 16 bytes), a text
// with '@' as rfc822Name, anything else as dNSName. False for an empty text
// or one that is not plain ASCII.
bool general_name(std::string_view text, der_builder* out);

// The subjectAltName extension of the self-signed certificate; the last
// name comes first. False when a name is refused by general_name.
bool alt_name_extension(std::span<const std::string> names, der_builder* out);

// The whole [3] field of the self-signed certificate. 0, or kAltNameInvalid.
std::int32_t build_extensions_der(const cert_input& input, der_builder* out);

// Name kept for compatibility (see the README): build_extensions_der into a
// malloc'd buffer that the caller frees; out is left as it was on failure.
inline std::int32_t extension(der_buffer* out, const cert_input& input) {
    der_builder built;
    const std::int32_t rc = build_extensions_der(input, &built);
    if (rc == 0)
        *out = built.release();
    return rc;
}
