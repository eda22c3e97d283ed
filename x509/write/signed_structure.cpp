/*
 * Produces SEQUENCE { body, AlgorithmIdentifier, BIT STRING signature } in one of two ways: raw
 * RSA buffers with a SignScheme, or a keys::PrivateKey with a SigAlg. Both check the algorithm and
 * the body length before anything is signed, and both write out only on success. A failing step's
 * code is returned unchanged.
 */
#include "x509/write/signed_structure.h"

#include <algorithm>
#include <vector>

#include "rsa/key_sizes.h"
#include "rsa/pkcs1_signature.h"
#include "rsa/pss.h"
#include "rsa/result_codes.h"
#include "x509/write/result_codes.h"
#include "x509/write/sign_alg.h"

namespace {

// The signature routines write at most this many bytes.
constexpr std::size_t kSignatureBufferSize = 10000;

} // namespace

std::int32_t build_signed_der(const der_builder& body, const rsa_signing_key& key,
                              x509::SignScheme scheme, der_builder* out) {
    der_builder algorithm;
    // These buffers are an RSA key's.
    if (x509::is_ecdsa(scheme) || !signature_algorithm(scheme, &algorithm))
        return kSignSchemeUnknown;
    // The limit applies to the complete body. It is checked before the body is copied and
    // reversed.
    if (body.size() > kMaxSignedLength)
        return kSignInputTooLong;
    // An unsupported size returns the RSA engine's code, not a writer code.
    if (!IsSupportedKeySize_rsa(key.key_bits))
        return kRsaBadKeySize;
    // The signature is exactly this many bytes, for example 256 for a 2048-bit key.
    const std::size_t key_bytes = key.key_bits / 8;

    // The signature routines take the message last byte first.
    std::vector<std::uint8_t> reversed(body.bytes().rbegin(), body.bytes().rend());
    // The buffer is fixed in size and zero-filled; only its first key_bytes are used.
    std::vector<std::uint8_t> signature(kSignatureBufferSize, 0);
    // The cast cannot truncate, because the body is at most kMaxSignedLength bytes.
    const auto length = static_cast<std::uint32_t>(reversed.size());
    std::int32_t rc;
    // Only pkcs1 and pss get past the checks above, so any scheme other than pkcs1 here means PSS.
    if (key.crt != nullptr)
        rc = scheme == x509::SignScheme::pkcs1
                 ? RSA_v1_5SignatureCRT(reversed.data(), length, signature.data(), *key.crt)
                 : RSA_PSSSignatureCRT(reversed.data(), length, signature.data(), *key.crt);
    else
        rc = scheme == x509::SignScheme::pkcs1
                 ? RSA_v1_5Signature(reversed.data(), length, signature.data(), key.modulus,
                                     key.private_exponent, key.key_bits, 0)
                 : RSA_PSSSignature(reversed.data(), length, signature.data(), key.modulus,
                                    key.private_exponent, key.key_bits, 0);
    // On failure out is left untouched.
    if (rc != 0)
        return rc;
    // DER wants the signature most significant byte first.
    std::reverse(signature.begin(), signature.begin() + static_cast<std::ptrdiff_t>(key_bytes));
    // These are the first key_bytes after the reversal, most significant byte first.
    const std::span<const std::uint8_t> value(signature.data(), key_bytes);
    *out = der_seq(body, algorithm, der_bit_string(value));
    return 0;
}

std::int32_t build_signed_der(const der_builder& body, const keys::PrivateKey& key,
                              x509::SigAlg algorithm, der_builder* out) {
    der_builder identifier;
    // The algorithm needs both a table entry and a key that can make it. For example, an ECDSA row
    // with an RSA key is refused before any signing.
    if (!signature_algorithm(algorithm, &identifier) || !keys::can_sign(key, algorithm))
        return kSignSchemeUnknown;
    if (body.size() > kMaxSignedLength)
        return kSignInputTooLong;
    std::vector<std::uint8_t> signature;
    // The body goes in the order it was built; this path does not reverse it.
    if (const std::int32_t rc = keys::sign_message(key, algorithm, body.bytes(), &signature);
        rc != 0)
        return rc;
    *out = der_seq(body, identifier, der_bit_string(signature));
    // The identifier written beside the signature is the same one checked above.
    return 0;
}
