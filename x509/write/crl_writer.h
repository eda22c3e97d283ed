#pragma once
// Certificate revocation lists (RFC 5280 section 5): a version 2 CRL with
// its CRL number and the issuer's key identifier, one entry per revoked
// certificate with its reason and invalidity date, signed by the CA's key.
// A CA revokes many certificates over its life, so the list is laid out in
// one buffer sized before it is filled: 100,000 entries cost one pass.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "der/revocation_reason.h"
#include "der/sig_algs.h"
#include "keys/private_key.h"

struct crl_entry {
    std::vector<std::uint8_t> serial; // INTEGER content: positive and minimal
    std::int64_t revoked_at = 0;      // seconds since 1970, UTC
    // Absent for a revocation without a stated reason (RFC 5280 asks that
    // unspecified is then left out rather than written).
    std::optional<der::RevocationReason> reason;
    std::optional<std::int64_t> invalidity; // when the key is known or suspected lost
};

struct crl_parts {
    x509::SigAlg algorithm = x509::SigAlg::rsa_pkcs1_sha256;
    std::span<const std::uint8_t> issuer;           // the CA's subject Name (whole TLV)
    std::span<const std::uint8_t> authority_key_id; // the CA's subject key identifier
    std::int64_t this_update = 0;
    std::int64_t next_update = 0;
    std::span<const std::uint8_t> crl_number; // INTEGER content: positive and minimal
    std::span<const crl_entry> entries;
};

// The INTEGER content of a number: big-endian, minimal, positive.
std::vector<std::uint8_t> unsigned_integer_content(std::uint64_t value);

// The DER CRL signed with the key. 0; kSignSchemeUnknown for an algorithm
// the key does not sign with; kCrlBadInput for a serial or CRL number that
// is not a positive minimal INTEGER, a reason that cannot be written, or a
// nextUpdate before thisUpdate; or the key's signing code.
std::int32_t build_crl(const crl_parts& parts, const keys::PrivateKey& key,
                       std::vector<std::uint8_t>* out);

// The CA that signs a CRL, as its certificate says.
struct crl_issuer {
    x509::SigAlg algorithm = x509::SigAlg::rsa_pkcs1_sha256;
    std::span<const std::uint8_t> name;               // its subject Name (whole TLV)
    std::span<const std::uint8_t> subject_key_id;     // empty when its certificate has none
    std::span<const std::uint8_t> subject_public_key; // to work the identifier out then
};

// build_crl for the CA: its name as the issuer, its key identifier (one
// worked out from its key as the issuing code does, when its certificate
// carries none), valid from this_update to next_update.
std::int32_t build_ca_crl(const crl_issuer& issuer, const keys::PrivateKey& key,
                          std::int64_t this_update, std::int64_t next_update,
                          std::span<const std::uint8_t> number, std::span<const crl_entry> entries,
                          std::vector<std::uint8_t>* out);

// The PEM text of a CRL: one "X509 CRL" block.
std::string crl_pem(std::span<const std::uint8_t> der);
