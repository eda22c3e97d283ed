#pragma once
// Decoders of the leading certificate fields: version, serial number,
// signature algorithm and validity. Each reads at the cursor and writes its
// display text into its field.

#include <cstdint>

#include "der/cert_view.h"
#include "x509/read/field.h"
#include "x509/read/result_codes.h"

// Cursor at the value byte of the version INTEGER. Shows "3" and returns 0
// for a v3 certificate; returns kCertNotVersion3 otherwise.
int version_parsef(Field& edit, CertView cert, std::uint64_t* pos);

// Cursor at the first of the count content bytes of the serial number; shows
// them as hexadecimal digit pairs. The cursor does not move.
void serial_number_parsef(Field& edit, std::uint64_t count, CertView cert, std::uint64_t* pos);

// Cursor at the first content byte of the TBSCertificate's signature
// algorithm OID, oid_length its content length. The cursor does not move.
void sign_alg_parsef(Field& edit, std::uint64_t oid_length, CertView cert, std::uint64_t* pos);

// Cursor at the first character of notBefore (UTCTime or GeneralizedTime);
// shows both times as DD/MM/YYYY hh:mm:ss and leaves the cursor at the first
// character of notAfter.
void validity_time_parsef(Field& not_before, Field& not_after, CertView cert, std::uint64_t* pos);
