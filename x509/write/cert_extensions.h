#pragma once
// The [3] extensions of the self-signed certificate: subject and authority
// key identifiers, basic constraints, a key usage for CA certificates, and
// the alternative names when there are any.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "x509/der/der_buffer.h"
#include "x509/der/der_builder.h"
#include "x509/write/cert_input.h"

// One GeneralName for a typed alternative name: an IPv4 or IPv6 address as
// iPAddress (4 or 16 bytes), a text with '@' as rfc822Name, anything else
// as dNSName. False for an empty text or one that is not plain ASCII.
bool general_name(std::string_view text, der_builder* out);

// The subjectAltName extension; the last name comes first. False when a
// name is refused by general_name.
bool alt_name_extension(std::span<const std::string> names, der_builder* out);

// The whole [3] field. 0, or kAltNameInvalid.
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
