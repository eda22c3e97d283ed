#pragma once
// Decoder of the SubjectPublicKeyInfo: RSA and elliptic-curve keys.

#include <cstdint>

#include "der/cert_view.h"
#include "x509/read/field.h"

// Cursor at the first content byte of the public-key algorithm OID,
// oid_length its content length. Empties the five fields; for an RSA key
// shows the algorithm, the size in bits, the modulus and the exponent, for an
// elliptic-curve key the algorithm, the curve and its size (known curves
// only) and the point. For these two the cursor ends after the key's BIT
// STRING (the end of the SubjectPublicKeyInfo); otherwise it does not move.
void enc_alg_parsef(Field& algorithm, Field& bit_size, Field& public_key, Field& modulus,
                    Field& curve, std::uint64_t oid_length, CertView cert, std::uint64_t* pos);
