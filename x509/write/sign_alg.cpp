/*
 * Maps a SignScheme to its SigAlg row and writes that row's AlgorithmIdentifier from the shared
 * sig_alg_der table. The RSA schemes are handled directly; the ECDSA schemes are routed through
 * the SigAlg overload.
 */
#include "x509/write/sign_alg.h"

#include "der/sig_algs.h"

bool signature_algorithm(x509::SignScheme scheme, der_builder* out) {
    // The schemes the writer signs with, as rows of the one table.
    switch (scheme) {
    case x509::SignScheme::pkcs1:
        *out = der_builder(x509::sig_alg_der(x509::SigAlg::rsa_pkcs1_sha256));
        return true;
    case x509::SignScheme::pss:
        *out = der_builder(x509::sig_alg_der(x509::SigAlg::rsa_pss_sha256));
        return true;
    case x509::SignScheme::ecdsa_p256:
    case x509::SignScheme::ecdsa_p384:
        // These succeed only if the table has bytes for the mapped algorithm.
        return signature_algorithm(sig_alg_of(scheme), out);
    }
    // Reached only by an enum value outside the four schemes, for example one made by a cast.
    return false;
}

x509::SigAlg sig_alg_of(x509::SignScheme scheme) {
    switch (scheme) {
    case x509::SignScheme::pkcs1:
        return x509::SigAlg::rsa_pkcs1_sha256;
    case x509::SignScheme::pss:
        return x509::SigAlg::rsa_pss_sha256;
    case x509::SignScheme::ecdsa_p256:
        return x509::SigAlg::ecdsa_sha256;
    case x509::SignScheme::ecdsa_p384:
        return x509::SigAlg::ecdsa_sha384;
    }
    // Lets callers such as build_signed_der reject such a value through the table lookup.
    return x509::SigAlg::unknown;
}

bool signature_algorithm(x509::SigAlg algorithm, der_builder* out) {
    const std::span<const std::uint8_t> identifier = x509::sig_alg_der(algorithm);
    // An empty span means the table writes no identifier for this algorithm; out is left
    // unchanged.
    if (identifier.empty())
        return false;
    *out = der_builder(identifier);
    return true;
}
