#pragma once
// The AlgorithmIdentifiers of the signature schemes, written inside the
// signed body and again beside the signature.

#include <cstdint>

#include "der/der_buffer.h"
#include "der/der_builder.h"
#include "der/sig_algs.h"
#include "x509/write/sign_scheme.h"

// The identifier of a scheme: for PKCS#1 v1.5 sha256WithRSAEncryption with
// NULL parameters (15 bytes), for PSS RSASSA-PSS with every parameter
// explicit (72 bytes), for ECDSA ecdsa-with-SHA256 or -SHA384 without
// parameters. False for a value that is no scheme.
bool signature_algorithm(x509::SignScheme scheme, der_builder* out);

// The table's row of a scheme; SigAlg::unknown for a value that is none.
x509::SigAlg sig_alg_of(x509::SignScheme scheme);

// Names kept for compatibility (see the README): the two identifiers into
// malloc'd buffers the caller frees.
inline void sign_alg(der_buffer* out) {
    der_builder identifier;
    signature_algorithm(x509::SignScheme::pkcs1, &identifier);
    *out = identifier.release();
}
inline void sign_alg_b(der_buffer* out) {
    der_builder identifier;
    signature_algorithm(x509::SignScheme::pss, &identifier);
    *out = identifier.release();
}

// The identifier of an algorithm as the table writes it; false for one it
// does not write.
bool signature_algorithm(x509::SigAlg algorithm, der_builder* out);
