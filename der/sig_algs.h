#pragma once
// The one table of signature algorithms: every reader, writer and verifier
// asks it which algorithm an AlgorithmIdentifier names, how its parameters
// must look and which hash and scheme it uses. No algorithm is recognised by
// comparing texts or OIDs anywhere else.

#include <cstdint>
#include <span>
#include <string_view>

namespace x509 {

enum class SigAlg : std::uint8_t {
    unknown,
    rsa_pkcs1_md2,
    rsa_pkcs1_md4,
    rsa_pkcs1_md5,
    rsa_pkcs1_sha1,
    rsa_pkcs1_sha224,
    rsa_pkcs1_sha256,
    rsa_pkcs1_sha384,
    rsa_pkcs1_sha512,
    rsa_pss_sha256, // RSASSA-PSS with MGF1 of the same hash and a salt of the hash's length
    rsa_pss_sha384,
    rsa_pss_sha512,
    rsa_pss_other, // RSASSA-PSS with parameters no verifier here supports (shown, not checked)
    ecdsa_sha1,
    ecdsa_sha224,
    ecdsa_sha256,
    ecdsa_sha384,
    ecdsa_sha512,
    dsa_sha1,
    dsa_sha224,
    dsa_sha256,
    ed25519,
    ed448,
};

enum class HashAlg : std::uint8_t { none, md2, md4, md5, sha1, sha224, sha256, sha384, sha512 };

enum class SigScheme : std::uint8_t { none, rsa_pkcs1, rsa_pss, ecdsa, dsa, eddsa };

// How the AlgorithmIdentifier's parameters must be encoded.
enum class SigParams : std::uint8_t {
    null_or_absent, // RSA PKCS#1 v1.5: NULL (absent is tolerated as RFC 4055 allows)
    absent,         // ECDSA, DSA, EdDSA: no parameters at all
    pss,            // RSASSA-PSS-params, checked against the hash of the row
};

struct SigAlgDetails {
    SigAlg id;
    std::span<const std::uint8_t> oid; // OBJECT IDENTIFIER content bytes
    SigParams params;
    std::string_view display; // the viewer's text
    HashAlg hash;
    SigScheme scheme;
    bool verifiable; // our verifier checks it (weak hashes are never verified)
};

// Every known algorithm, one row each.
std::span<const SigAlgDetails> sig_alg_table();

// The row of an id; the row of SigAlg::unknown for an id without one.
const SigAlgDetails& sig_alg_details(SigAlg id);

// The first row whose OID is these OBJECT IDENTIFIER content bytes, or null.
// The PSS rows share one OID and one display text; only the parameters tell
// them apart, so this serves display, not verification.
const SigAlgDetails* sig_alg_by_oid(std::span<const std::uint8_t> oid);

// Reads a whole AlgorithmIdentifier (tag, length and content): its algorithm
// and, strictly, its parameters. Returns false when it is not a well-formed
// DER AlgorithmIdentifier or a known OID carries parameters its row does not
// allow; an OID the table does not know gives true with SigAlg::unknown.
bool sig_alg_from_der(std::span<const std::uint8_t> identifier, SigAlg* out);

// The DER AlgorithmIdentifier the writer puts in what it signs; empty for an
// algorithm it does not write. The PSS rows carry every parameter explicitly.
std::span<const std::uint8_t> sig_alg_der(SigAlg id);

// The digest length in bytes of a hash (0 for none).
std::uint32_t hash_length(HashAlg hash);

} // namespace x509
