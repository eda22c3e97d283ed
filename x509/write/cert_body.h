#pragma once
// The TBSCertificate of a self-signed certificate: version 3, serial,
// signature algorithm, issuer, validity, subject, key and extensions.

#include <cstdint>

#include "der/der_buffer.h"
#include "der/der_builder.h"
#include "der/der_time.h"
#include "x509/write/cert_input.h"
#include "x509/write/name_builder.h"

struct cert_validity {
    utc_instant not_before;
    utc_instant not_after;
};

// Version to subjectPublicKeyInfo, without an enclosing header. 0,
// kRsaBadKeySize, kNameNotUtf8 or kSignSchemeUnknown.
std::int32_t build_body_fields_der(const cert_input& input, const std::uint8_t serial[12],
                                   const cert_validity& validity, der_builder* out);

// The complete TBSCertificate element: the fields and the extensions. 0 or
// the code of the part that failed.
std::int32_t build_tbs_der(const cert_input& input, const std::uint8_t serial[12],
                           const cert_validity& validity, der_builder* out);

// What the clock and the random source add to a certificate.
struct cert_stamp {
    cert_validity validity;
    std::uint8_t serial[12] = {};
};

// The validity from now (one calendar year or input.validity_days days) and
// a fresh serial. 0, kValidityOutOfRange, or -12 from the random source.
std::int32_t stamp_now(const cert_input& input, cert_stamp* out);

// The body fields for now and a fresh serial. 0, a code of the above, or -12
// from the random source.
std::int32_t build_body_fields_now(const cert_input& input, der_builder* out);

// Name kept for compatibility (see the README): the body fields into a
// malloc'd buffer the caller frees.
inline std::int32_t tbs_cert(der_buffer* out, const cert_input& input) {
    der_builder fields;
    const std::int32_t rc = build_body_fields_now(input, &fields);
    if (rc == 0)
        *out = fields.release();
    return rc;
}
