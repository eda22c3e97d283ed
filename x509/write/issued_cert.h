#pragma once
// A certificate signed with another certificate's key (a CA's), or with its
// own key but made from explicit parts (the CA's root certificate): the
// issuer's Name taken over byte for byte, a random serial, a validity the
// caller has worked out, any public key and the extensions of a plan.

#include <array>
#include <cstdint>
#include <span>

#include "der/der_builder.h"
#include "der/sig_algs.h"
#include "keys/private_key.h"
#include "x509/write/cert_body.h"
#include "x509/write/cert_extensions.h"

struct issued_cert_parts {
    std::span<const std::uint8_t> serial; // INTEGER content: positive and minimal
    x509::SigAlg algorithm = x509::SigAlg::rsa_pkcs1_sha256;
    std::span<const std::uint8_t> issuer; // the issuer's Name (whole TLV), exactly as it has it
    cert_validity validity;
    std::span<const std::uint8_t> subject;                 // Name (whole TLV)
    std::span<const std::uint8_t> subject_public_key_info; // whole SPKI
    extension_plan extensions;
};

// A serial of 16 bytes from the random source with the top bit clear and a
// non-zero first byte: a positive INTEGER of minimal form, 127 random bits
// less the rare redraw. 0, or -12 when the random source fails.
std::int32_t random_serial(std::array<std::uint8_t, 16>* out);

// The TBSCertificate of the parts. 0 or kSignSchemeUnknown.
std::int32_t build_issued_tbs(const issued_cert_parts& parts, der_builder* out);

// The whole certificate signed with the key. 0 or a code of
// build_issued_tbs or build_signed_der.
std::int32_t build_issued_certificate(const issued_cert_parts& parts, const keys::PrivateKey& key,
                                      der_builder* out);
