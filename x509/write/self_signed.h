#pragma once
// The self-signed certificate: body and extensions signed with the key of
// the same record, written as a PEM certificate file.

#include <cstdint>

#include "der/der_builder.h"
#include "x509/write/cert_body.h"
#include "x509/write/cert_input.h"

// The complete Certificate DER; opens no file. 0, a body code, or the
// signing step's code.
std::int32_t build_certificate_der(const cert_input& input, const std::uint8_t serial[12],
                                   const cert_validity& validity, der_builder* out);

// The certificate for now with a fresh serial; opens no file.
std::int32_t build_self_signed_der(const cert_input& input, der_builder* out);

// Builds the certificate for now with a fresh serial and writes it at
// cert_path. 0 when the file was written; otherwise the failing step's code
// and the target is left as it was.
std::int32_t write_self_signed_certificate(const cert_input& input, const char* cert_path);

// Name kept for compatibility (see the README).
inline std::int32_t self_signed_crt(const cert_input& input, const char* cert_path) {
    return write_self_signed_certificate(input, cert_path);
}
