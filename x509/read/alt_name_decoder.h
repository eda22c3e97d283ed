#pragma once
// Decoder of the subjectAltName extension: its leading DNS names, e-mail
// names and IP addresses.

#include <cstdint>

#include "der/cert_view.h"
#include "x509/read/field.h"

// Cursor at the byte after the SubjectPublicKeyInfo, where the [3]
// extensions wrapper begins. Shows each DNS name, e-mail name and IP address
// (dotted IPv4, RFC 5952 IPv6) of the subjectAltName that comes before any
// name of another kind, in certificate order, each followed by "; ". The
// cursor is left where the search ended.
void alt_name_parsef(Field& edit, CertView cert, std::uint64_t* pos);
