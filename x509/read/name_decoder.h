#pragma once
// Decoder of an X.501 Name: the six usual attributes.

#include <cstdint>

#include "der/cert_view.h"
#include "x509/read/field.h"

// Cursor at the tag of the Name's first RDN. Empties the six fields, then
// shows each countryName, stateOrProvinceName, localityName, organizationName,
// organizationalUnitName and commonName value in its field (the last
// non-empty occurrence wins; other attributes are stepped over). The value
// bytes are shown as they are, whatever their string type; a zero byte ends
// the text. Reading stops at the first byte that does not start an RDN, or
// after the first attribute of a multi-valued RDN, and the cursor is left
// there.
void information_parsef(Field& country, Field& state, Field& locality, Field& organization,
                        Field& unit, Field& common_name, CertView cert, std::uint64_t* pos);
