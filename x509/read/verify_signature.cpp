/*
 * Verifies a signature over given bytes. The algorithm's table row picks the hash and the scheme,
 * and the signed bytes are hashed once with SHA-2. The digest then goes to the RSA (PKCS#1 v1.5 or
 * PSS) or ECDSA routine with the signer's key, whose modulus, exponent or point are spans into
 * key_bytes. Engine return codes are mapped onto the verifier's own codes, so callers see one set
 * of outcomes. The two wrappers only choose bytes: a certificate uses its issuer record's key and
 * DER, a request uses its own.
 */
#include "x509/read/verify_signature.h"

#include "ec/ecdsa.h"
#include "hash/sha2.h"
#include "rsa/result_codes.h"
#include "rsa/verify_digest.h"
#include "x509/read/result_codes.h"

namespace x509 {

namespace {

// The hash room's selector of a hash, 0 for one it does not compute.
std::int32_t hash_selector(HashAlg hash) {
    // Only the three SHA-2 sizes get a selector. Any other hash gives 0, which verify_signature
    // turns into kVerifyAlgorithmNotSupported before any hashing.
    switch (hash) {
    case HashAlg::sha256:
        return 256;
    case HashAlg::sha384:
        return 384;
    case HashAlg::sha512:
        return 512;
    default:
        return 0;
    }
}

// Gives an empty span when s does not lie inside bytes. The test is written as length > size -
// offset so that offset + length cannot overflow. Example: size 10, offset 8, length 4 gives 4 >
// 2, so the span is empty.
std::span<const std::uint8_t> part(std::span<const std::uint8_t> bytes, Span s) {
    if (s.offset > bytes.size() || s.length > bytes.size() - s.offset)
        return {};
    return bytes.subspan(s.offset, s.length);
}

std::int32_t verify_rsa(const SigAlgDetails& row, std::int32_t selector,
                        std::span<const std::uint8_t> digest,
                        std::span<const std::uint8_t> signature, const PublicKey& key,
                        std::span<const std::uint8_t> key_bytes) {
    // A plain RSA key verifies both schemes, but a key of the RSASSA-PSS kind passes only when the
    // row is PSS.
    const bool pss = row.scheme == SigScheme::rsa_pss;
    // An RSASSA-PSS key signs with PSS only.
    if (key.algorithm != KeyAlgorithm::rsa && !(pss && key.algorithm == KeyAlgorithm::rsa_pss))
        return kVerifyKeyMismatch;
    const std::span<const std::uint8_t> n = part(key_bytes, key.modulus);
    const std::span<const std::uint8_t> e = part(key_bytes, key.exponent);
    const std::int32_t rc = pss ? VerifyPssDigest_rsa(n, e, selector, digest, signature)
                                : VerifyPkcs1Digest_rsa(n, e, selector, digest, signature);
    // Engine code 0 stays 0, and kRsaBadKeySize becomes kVerifyKeyNotSupported. Every other engine
    // code, bad encoding included, counts as a signature mismatch.
    switch (rc) {
    case 0:
        return 0;
    case kRsaBadKeySize:
        return kVerifyKeyNotSupported;
    default:
        return kVerifySignatureMismatch;
    }
}

// ECDSA on the curves the elliptic-curve room computes with.
std::int32_t verify_ecdsa(std::span<const std::uint8_t> digest,
                          std::span<const std::uint8_t> signature, const PublicKey& key,
                          std::span<const std::uint8_t> key_bytes) {
    if (key.algorithm != KeyAlgorithm::ec)
        return kVerifyKeyMismatch;
    // Another curve is reported as not supported rather than as a mismatch, because the signature
    // was never computed.
    if (key.curve != NamedCurve::p256 && key.curve != NamedCurve::p384)
        return kVerifyKeyNotSupported;
    const ec::Curve curve = key.curve == NamedCurve::p256 ? ec::Curve::p256 : ec::Curve::p384;
    // A point that is not on the curve verifies nothing: the signature
    // cannot be the key's.
    return ec::ecdsa_verify(curve, part(key_bytes, key.point), digest, signature) == 0
               ? 0
               : kVerifySignatureMismatch;
}

} // namespace

std::int32_t verify_signature(SigAlg algorithm, std::span<const std::uint8_t> signed_bytes,
                              std::span<const std::uint8_t> signature, const PublicKey& key,
                              std::span<const std::uint8_t> key_bytes) {
    const SigAlgDetails& row = sig_alg_details(algorithm);
    const std::int32_t selector = hash_selector(row.hash);
    // SHA2_BufferHash takes a 32-bit length, so longer input is refused before the narrowing cast
    // below.
    if (!row.verifiable || selector == 0 || signed_bytes.size() > UINT32_MAX)
        return kVerifyAlgorithmNotSupported;
    // 64 bytes holds the largest digest (SHA-512). Below, hashed is cut to the row's hash length,
    // so SHA-256 passes 32 bytes.
    std::uint8_t digest[64];
    const std::int32_t rc = SHA2_BufferHash(
        signed_bytes.data(), static_cast<std::uint32_t>(signed_bytes.size()), selector, digest);
    // A hash failure is returned as the hash's own code, unmapped.
    if (rc != 0)
        return rc;
    const std::span<const std::uint8_t> hashed(digest, hash_length(row.hash));
    switch (row.scheme) {
    case SigScheme::rsa_pkcs1:
    case SigScheme::rsa_pss:
        return verify_rsa(row, selector, hashed, signature, key, key_bytes);
    case SigScheme::ecdsa:
        return verify_ecdsa(hashed, signature, key, key_bytes);
    // A row marked verifiable with any other scheme is still not supported.
    default:
        return kVerifyAlgorithmNotSupported;
    }
}

std::int32_t verify_certificate_signature(const Certificate& cert, const Certificate& issuer) {
    // The tbs and signature spans are cut from the certificate's own bytes. The key's spans point
    // into issuer.der, so that is the key_bytes.
    return verify_signature(cert.signature_algorithm, cert.bytes(cert.tbs),
                            cert.bytes(cert.signature), issuer.key, issuer.der);
}

std::int32_t verify_request_signature(const Request& request) {
    // The request is checked under the key it carries, with its spans pointing into its own DER.
    return verify_signature(request.signature_algorithm, request.bytes(request.info),
                            request.bytes(request.signature), request.key, request.der);
}

} // namespace x509
