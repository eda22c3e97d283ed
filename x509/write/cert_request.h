#pragma once
// The PKCS#10 certificate request: subject and key, and the alternative
// names asked for as an extensionRequest attribute, signed with the key,
// written as a PEM certificate request file.

#include <cstdint>
#include <span>

#include "der/der_buffer.h"
#include "der/der_builder.h"
#include "rsa/crt_key.h"
#include "x509/write/cert_input.h"
#include "x509/write/name_builder.h"

// The CertificationRequestInfo element; with alt_names (a GeneralNames
// SEQUENCE) the attributes hold one extensionRequest with that
// subjectAltName, without them they are empty. 0, kRsaBadKeySize or
// kNameNotUtf8.
std::int32_t build_request_info_der(const x509::Subject& subject, std::uint32_t key_bits,
                                    const std::uint8_t* modulus,
                                    const std::uint8_t* public_exponent, der_builder* out,
                                    std::span<const std::uint8_t> alt_names = {});
// The same around a SubjectPublicKeyInfo already made (any key). 0 or
// kNameNotUtf8.
std::int32_t build_request_info_der(const x509::Subject& subject, const der_builder& spki,
                                    der_builder* out, std::span<const std::uint8_t> alt_names = {});

// The signed request DER; opens no file.
std::int32_t build_certificate_request_der(const cert_input& input, der_builder* request);

// Builds the request for the record's subject, key and alternative names
// (read strictly as typed names: DNS names, IP and e-mail addresses, in the
// order given), signs it with the record's scheme and writes it at
// request_path; the CA flag and the validity are not part of a request.
// With input.key the key signs (RSA or elliptic-curve). 0
// when the file was written; otherwise the failing step's code (a name's
// from parse_typed_name) and the target is left as it was.
std::int32_t write_certificate_request(const cert_input& input, const char* request_path);

// The entry points below are kept for compatibility (see the README): the
// subject as six texts with their byte lengths, in Name order.
struct cert_name_lengths {
    std::uint64_t country = 0;
    std::uint64_t state = 0;
    std::uint64_t locality = 0;
    std::uint64_t organization = 0;
    std::uint64_t unit = 0;
    std::uint64_t common_name = 0;
};

// build_request_info_der into a malloc'd buffer the caller frees.
std::int32_t cert_request_info(der_buffer* out, const char* country, const char* state,
                               const char* locality, const char* organization, const char* unit,
                               const char* common_name, const cert_name_lengths* lengths,
                               std::uint32_t key_bits, const std::uint8_t* modulus,
                               const std::uint8_t* public_exponent);

// write_certificate_request; sign_scheme 0 PKCS#1 v1.5, 1 PSS. With crt_key
// (the same key with its primes) the signature is computed on the primes.
std::int32_t crt_request(std::uint64_t key_bits, const std::uint8_t* modulus,
                         const std::uint8_t* public_exponent, const std::uint8_t* private_exponent,
                         const char* country, const char* state, const char* locality,
                         const char* organization, const char* unit, const char* common_name,
                         const cert_name_lengths* lengths, const char* request_path,
                         std::uint64_t sign_scheme, const rsa_crt_key* crt_key = nullptr);
