#pragma once
// The ACME server's reading of what clients send (RFC 8555 6.2, RFC 7515,
// 7517, 7638): strict JSON, the flattened JWS serialization, the public JWK
// of an account or certificate key and its thumbprint, and the signature
// checked by our own RSA and ECDSA code. No networking here, so that a fuzzer
// can reach every line of it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace server::acme {

// An RFC 7807 problem document: the error type's last word
// ("urn:ietf:params:acme:error:<type>"), a sentence for the user, the HTTP
// status it goes with.
struct Problem {
    unsigned status = 400;
    std::string type;
    std::string detail;
};

Problem problem(unsigned status, std::string type, std::string detail);

// The largest JSON document read anywhere, and its deepest nesting.
inline constexpr std::size_t kMaxJson = 64 * 1024;
inline constexpr int kMaxDepth = 16;

// Parses JSON that is well formed, within the bounds, and names no key twice
// in one object (two readers could otherwise see two different requests).
// Empty text, or why not.
std::string parse_json(std::span<const std::uint8_t> text, nlohmann::json* out);

// Unpadded base64url, as JOSE writes it; decoding refuses padding and any
// character outside the alphabet.
std::string base64url(std::span<const std::uint8_t> bytes);
bool base64url_decode(std::string_view text, std::vector<std::uint8_t>* out);

// A public key as a JWK names it.
struct Jwk {
    enum class Type : std::uint8_t { rsa, ec } type = Type::rsa;
    std::vector<std::uint8_t> modulus, exponent; // RSA, without leading zeros
    bool p384 = false;                           // EC: P-384, else P-256
    std::vector<std::uint8_t> point;             // EC: 04 || X || Y
    std::string thumbprint;                      // RFC 7638, SHA-256, base64url
    nlohmann::json json;                         // the members the thumbprint covers
};

// Reads a public JWK: RSA of 2048 to 4096 bits, or EC on P-256 or P-384.
// Empty text, or why not (a private member is refused too).
std::string read_jwk(const nlohmann::json& value, Jwk* out);

// One request: the protected header's fields and the payload.
struct Jws {
    std::string alg;
    std::string nonce;
    std::string url;
    std::string kid;          // set, or else jwk
    std::optional<Jwk> jwk;   // set, or else kid
    bool post_as_get = false; // the payload is the empty string
    nlohmann::json payload;   // the payload's JSON object otherwise
    std::string signing_input;
    std::vector<std::uint8_t> signature;
};

// Reads a flattened JWS (RFC 7515 7.2.2) from a request body. On a refusal
// the problem says why: malformed, badSignatureAlgorithm (alg none, MACs and
// what we do not verify), badPublicKey.
std::optional<Problem> parse_jws(std::span<const std::uint8_t> body, Jws* out);

// True when the signature verifies under the key with the JWS's alg, which
// must suit the key (RS256/PS256 an RSA key, ES256 P-256, ES384 P-384).
bool verify_jws(const Jws& jws, const Jwk& key);

// The JWK of a SubjectPublicKeyInfo's parts, for comparing a certificate's
// key with the key that signed a revocation: the same key gives the same
// thumbprint.
std::string rsa_thumbprint(std::span<const std::uint8_t> modulus,
                           std::span<const std::uint8_t> exponent);
std::string ec_thumbprint(bool p384, std::span<const std::uint8_t> point);

} // namespace server::acme
