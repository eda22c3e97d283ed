#pragma once
// The AlgorithmIdentifiers of the two signature schemes, written inside the
// signed body and again beside the signature.

#include <cstdint>

#include "x509/der/der_buffer.h"
#include "x509/der/der_builder.h"

inline constexpr std::uint64_t kSchemePkcs1 = 0; // RSASSA-PKCS1-v1_5 with SHA-256
inline constexpr std::uint64_t kSchemePss = 1;   // RSASSA-PSS, SHA-256, MGF1-SHA-256, salt 32

// sha256WithRSAEncryption with NULL parameters (15 bytes).
void sign_alg(der_buffer* out);
// RSASSA-PSS with every parameter explicit (72 bytes).
void sign_alg_b(der_buffer* out);

// The identifier of a scheme; false for a scheme other than the two.
bool signature_algorithm(std::uint64_t scheme, der_builder* out);
