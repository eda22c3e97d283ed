/*
 * Reads ACME requests sent as flattened JWS objects and checks their signatures. parse_json bounds
 * size and nesting and refuses duplicate keys. parse_jws decodes the three members, checks the
 * protected header, reads an embedded jwk through read_jwk and keeps the exact signing input.
 * verify_jws then hashes that input and hands it, with a key, to the RSA or ECDSA verifier, so
 * parse_jws must fill the Jws first. Errors come back as Problem values carrying an HTTP status
 * and an ACME error type.
 */
#include "server/acme_jws.h"

#include <set>
#include <vector>

#include "codec/base64.h"
#include "ec/ecdsa.h"
#include "hash/sha256.h"
#include "hash/sha384.h"
#include "rsa/verify_digest.h"

namespace server::acme {

using nlohmann::json;

Problem problem(unsigned status, std::string type, std::string detail) {
    return Problem{status, std::move(type), std::move(detail)};
}

std::string parse_json(std::span<const std::uint8_t> text, json* out) {
    // Checked before parsing, so an oversized body costs nothing further.
    if (text.size() > kMaxJson)
        return "the JSON is larger than " + std::to_string(kMaxJson) + " bytes";
    // Each open object's keys so far; the parser reports keys before values.
    std::vector<std::set<std::string>> keys;
    // Holds the first reason found; later ones never replace it, and an empty result means
    // success.
    std::string why;
    const json::parser_callback_t check = [&](int depth, json::parse_event_t event, json& parsed) {
        // Depth and duplicate keys are only recorded, and returning true keeps every value, so the
        // parse still runs to the end.
        if (depth > kMaxDepth && why.empty())
            why = "the JSON is nested too deeply";
        switch (event) {
        case json::parse_event_t::object_start:
            keys.emplace_back();
            break;
        case json::parse_event_t::object_end:
            if (!keys.empty())
                keys.pop_back();
            break;
        case json::parse_event_t::key:
            // insert reports false for a key already present in the innermost open object. The key
            // is cut to 40 characters in the message.
            if (!keys.empty() && parsed.is_string() &&
                !keys.back().insert(parsed.get<std::string>()).second && why.empty())
                why = "the JSON names the key \"" + parsed.get<std::string>().substr(0, 40) +
                      "\" twice";
            break;
        default:
            break;
        }
        return true;
    };
    try {
        *out = json::parse(text.begin(), text.end(), check, true, false);
    } catch (const json::exception&) {
        return "the body is not well-formed JSON";
    }
    return why;
}

std::string base64url(std::span<const std::uint8_t> bytes) {
    // Sized at 4*ceil(n/3) characters before the padding is stripped: 32 bytes give 44 characters,
    // then 43 once the '=' goes.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    CharToBase64url(bytes.data(), static_cast<std::uint32_t>(bytes.size()), text.data());
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

bool base64url_decode(std::string_view text, std::vector<std::uint8_t>* out) {
    // A group of one leftover character carries no whole byte, so no base64url text has a length
    // of 4m + 1.
    if (text.size() % 4 == 1 || text.size() > kMaxJson)
        return false;
    out->clear();
    if (text.empty())
        return true;
    // Only the URL alphabet without padding passes, so '+', '/' and '=' are refused.
    for (const char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_'))
            return false;
    // The codec reads a zero-terminated text; unpadded lengths are its own.
    const std::string copy(text);
    // Three bytes per four characters, plus one byte per character beyond the first in a partial
    // group: 43 characters give 30 + 2 = 32 bytes.
    out->assign(text.size() / 4 * 3 + (text.size() % 4 == 0 ? 0 : text.size() % 4 - 1), 0);
    if (Base64urlToChar(copy.c_str(), out->data()) != 0)
        return false;
    // A last character with bits beyond the bytes is another text for the
    // same bytes: refused, so that every value has one spelling.
    return base64url(*out) == text;
}

namespace {

std::vector<std::uint8_t> without_leading_zeros(std::vector<std::uint8_t> bytes) {
    std::size_t zeros = 0;
    // At least one byte is kept: 00 00 becomes 00.
    while (zeros + 1 < bytes.size() && bytes[zeros] == 0)
        ++zeros;
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(zeros));
    return bytes;
}

std::string thumbprint_of(const json& members) {
    // nlohmann keeps object keys sorted and dumps without spaces: exactly
    // RFC 7638's form for members that are plain base64url strings.
    const std::string text = members.dump();
    std::uint8_t digest[32];
    SHA256_BufferHash(reinterpret_cast<const std::uint8_t*>(text.data()),
                      static_cast<std::uint32_t>(text.size()), digest);
    // The thumbprint is 43 characters, the unpadded base64url of a 32-byte SHA-256.
    return base64url(digest);
}

json rsa_members(std::span<const std::uint8_t> modulus, std::span<const std::uint8_t> exponent) {
    // Holds only the required members, built from the given bytes, so the thumbprint ignores
    // anything else the client sent.
    return json{{"e", base64url(exponent)}, {"kty", "RSA"}, {"n", base64url(modulus)}};
}

json ec_members(bool p384, std::span<const std::uint8_t> point) {
    // point is 04 || x || y; for 65 bytes, half is 32.
    const std::size_t half = (point.size() - 1) / 2;
    return json{{"crv", p384 ? "P-384" : "P-256"},
                {"kty", "EC"},
                {"x", base64url(point.subspan(1, half))},
                {"y", base64url(point.subspan(1 + half, half))}};
}

bool string_member(const json& object, const char* name, std::string* out) {
    const auto found = object.find(name);
    // Leaves out unchanged when the member is missing or not a string.
    if (found == object.end() || !found->is_string())
        return false;
    *out = found->get<std::string>();
    return true;
}

// r || s as the DER SEQUENCE our ECDSA verifier reads.
std::vector<std::uint8_t> der_signature(std::span<const std::uint8_t> raw) {
    const auto integer = [](std::span<const std::uint8_t> value) {
        std::size_t start = 0;
        // Leading zeros are dropped but one byte always stays, so a zero half still encodes as 02
        // 01 00.
        while (start + 1 < value.size() && value[start] == 0)
            ++start;
        std::vector<std::uint8_t> out{0x02, 0};
        // A set high bit would read as negative in DER, so a zero byte goes in front: 85 ...
        // becomes 02 len 00 85 ....
        if (value[start] & 0x80)
            out.push_back(0);
        out.insert(out.end(), value.begin() + static_cast<std::ptrdiff_t>(start), value.end());
        out[1] = static_cast<std::uint8_t>(out.size() - 2);
        return out;
    };
    const std::size_t half = raw.size() / 2;
    const std::vector<std::uint8_t> r = integer(raw.first(half));
    const std::vector<std::uint8_t> s = integer(raw.subspan(half));
    // Single-byte lengths hold: with 48-byte halves each INTEGER is at most 51 bytes, 102 in all.
    std::vector<std::uint8_t> out{0x30, static_cast<std::uint8_t>(r.size() + s.size())};
    out.insert(out.end(), r.begin(), r.end());
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

} // namespace

std::string rsa_thumbprint(std::span<const std::uint8_t> modulus,
                           std::span<const std::uint8_t> exponent) {
    return thumbprint_of(rsa_members(modulus, exponent));
}

std::string ec_thumbprint(bool p384, std::span<const std::uint8_t> point) {
    return thumbprint_of(ec_members(p384, point));
}

std::string read_jwk(const json& value, Jwk* out) {
    if (!value.is_object())
        return "the jwk is not a JSON object";
    std::string kty;
    if (!string_member(value, "kty", &kty))
        return "the jwk has no kty";
    // Members that carry private or secret key values are refused outright.
    if (value.contains("d") || value.contains("p") || value.contains("k"))
        return "the jwk holds a private key";
    if (kty == "RSA") {
        std::string n, e;
        std::vector<std::uint8_t> modulus, exponent;
        if (!string_member(value, "n", &n) || !string_member(value, "e", &e) ||
            !base64url_decode(n, &modulus) || !base64url_decode(e, &exponent) || modulus.empty() ||
            exponent.empty())
            return "the RSA jwk's n or e is not base64url";
        // type is set before the size checks, so on an error return out may already be partly
        // filled.
        out->type = Jwk::Type::rsa;
        // Stripping leading zeros makes the size check and the thumbprint independent of how the
        // client padded n and e.
        out->modulus = without_leading_zeros(std::move(modulus));
        out->exponent = without_leading_zeros(std::move(exponent));
        const std::size_t bytes = out->modulus.size();
        // After stripping, 256, 384 or 512 bytes with the top bit set mean exactly 2048, 3072 or
        // 4096 bits.
        if ((bytes != 256 && bytes != 384 && bytes != 512) || (out->modulus.front() & 0x80) == 0)
            return "the RSA key is not of 2048, 3072 or 4096 bits";
        // The exponent must fit in 4 bytes, be odd and be at least 3. back() has a byte to read
        // because stripping keeps one byte of a non-empty string.
        if (out->exponent.size() > 4 || (out->exponent.back() & 1) == 0 ||
            (out->exponent.size() == 1 && out->exponent[0] < 3))
            return "the RSA key's exponent is not usable";
        // The stored members are rebuilt from the normalised bytes, not taken from the request.
        out->json = rsa_members(out->modulus, out->exponent);
    } else if (kty == "EC") {
        std::string crv, x, y;
        std::vector<std::uint8_t> xb, yb;
        if (!string_member(value, "crv", &crv) || (crv != "P-256" && crv != "P-384"))
            return "the EC jwk's curve is not P-256 or P-384";
        out->type = Jwk::Type::ec;
        out->p384 = crv == "P-384";
        const std::size_t size = out->p384 ? 48 : 32;
        if (!string_member(value, "x", &x) || !string_member(value, "y", &y) ||
            !base64url_decode(x, &xb) || !base64url_decode(y, &yb) || xb.size() != size ||
            yb.size() != size)
            return "the EC jwk's x or y is not a coordinate of its curve";
        // Uncompressed point form, as both the curve check and the ECDSA verifier receive it.
        out->point = {0x04};
        out->point.insert(out->point.end(), xb.begin(), xb.end());
        out->point.insert(out->point.end(), yb.begin(), yb.end());
        if (ec::ecdsa_validate_public(out->p384 ? ec::Curve::p384 : ec::Curve::p256, out->point) !=
            0)
            return "the EC jwk's point is not on its curve";
        out->json = ec_members(out->p384, out->point);
    } else {
        return "the jwk's key type is not RSA or EC";
    }
    // Computed over the rebuilt members, so equal keys give equal thumbprints whatever extra
    // members they came with.
    out->thumbprint = thumbprint_of(out->json);
    return {};
}

std::optional<Problem> parse_jws(std::span<const std::uint8_t> body, Jws* out) {
    json outer;
    if (std::string why = parse_json(body, &outer); !why.empty())
        return problem(400, "malformed", why);
    if (!outer.is_object())
        return problem(400, "malformed", "the body is not a JWS object");
    std::string protected64, payload64, signature64;
    if (!string_member(outer, "protected", &protected64) ||
        !string_member(outer, "payload", &payload64) ||
        !string_member(outer, "signature", &signature64))
        return problem(400, "malformed",
                       "the JWS lacks protected, payload or signature (flattened form only)");
    // Any member besides the three, including those of the general JWS form, is refused.
    for (const auto& [key, value] : outer.items())
        if (key != "protected" && key != "payload" && key != "signature")
            return problem(400, "malformed",
                           "the JWS has a member \"" + key.substr(0, 40) + "\" of no use here");
    std::vector<std::uint8_t> header_bytes, payload_bytes;
    if (!base64url_decode(protected64, &header_bytes) ||
        !base64url_decode(payload64, &payload_bytes) ||
        !base64url_decode(signature64, &out->signature))
        return problem(400, "malformed", "a JWS part is not base64url");
    json header;
    if (std::string why = parse_json(header_bytes, &header); !why.empty())
        return problem(400, "malformed", "protected header: " + why);
    if (!header.is_object())
        return problem(400, "malformed", "the protected header is not a JSON object");
    if (!string_member(header, "alg", &out->alg))
        return problem(400, "malformed", "the protected header has no alg");
    // The name is cut to 20 characters before it goes into the message.
    if (out->alg != "RS256" && out->alg != "PS256" && out->alg != "ES256" && out->alg != "ES384")
        return problem(400, "badSignatureAlgorithm",
                       "the algorithm \"" + out->alg.substr(0, 20) +
                           "\" is not one of RS256, PS256, ES256, ES384");
    // An empty nonce gets the badNonce type, the same as a missing one.
    if (!string_member(header, "nonce", &out->nonce) || out->nonce.empty())
        return problem(400, "badNonce", "the protected header has no nonce");
    if (!string_member(header, "url", &out->url))
        return problem(400, "malformed", "the protected header has no url");
    if (header.contains("crit") || header.contains("b64"))
        return problem(400, "malformed", "the protected header has crit or b64");
    const bool has_kid = header.contains("kid");
    const bool has_jwk = header.contains("jwk");
    // Having both kid and jwk, or neither, is refused.
    if (has_kid == has_jwk)
        return problem(400, "malformed", "the protected header needs exactly one of kid and jwk");
    if (has_kid && !string_member(header, "kid", &out->kid))
        return problem(400, "malformed", "the kid is not a string");
    if (has_jwk) {
        Jwk key;
        // header is non-const and contains("jwk") was checked, so operator[] reads the existing
        // member.
        if (std::string why = read_jwk(header["jwk"], &key); !why.empty())
            return problem(400, "badPublicKey", why);
        out->jwk = std::move(key);
    }
    // An empty payload string marks a POST-as-GET; otherwise the payload must parse as a JSON
    // object.
    out->post_as_get = payload_bytes.empty();
    if (!out->post_as_get) {
        if (std::string why = parse_json(payload_bytes, &out->payload); !why.empty())
            return problem(400, "malformed", "payload: " + why);
        if (!out->payload.is_object())
            return problem(400, "malformed", "the payload is not a JSON object");
    }
    // The received texts form the signing input, not re-encoded ones. The round-trip check in
    // base64url_decode means they are the canonical spellings anyway.
    out->signing_input = protected64 + "." + payload64;
    return std::nullopt;
}

bool verify_jws(const Jws& jws, const Jwk& key) {
    const auto* input = reinterpret_cast<const std::uint8_t*>(jws.signing_input.data());
    const auto length = static_cast<std::uint32_t>(jws.signing_input.size());
    if (key.type == Jwk::Type::rsa) {
        // An RSA key accepts only the two SHA-256 algorithms.
        if (jws.alg != "RS256" && jws.alg != "PS256")
            return false;
        std::uint8_t digest[32];
        SHA256_BufferHash(input, length, digest);
        return (jws.alg == "RS256"
                    ? VerifyPkcs1Digest_rsa(key.modulus, key.exponent, 256, digest, jws.signature)
                    : VerifyPssDigest_rsa(key.modulus, key.exponent, 256, digest, jws.signature)) ==
               0;
    }
    // Keys not of type rsa take the ECDSA path. The alg must match the curve, and the signature
    // must be raw r || s with halves of 32 or 48 bytes.
    if (jws.alg != (key.p384 ? "ES384" : "ES256") || jws.signature.size() != (key.p384 ? 96u : 64u))
        return false;
    std::vector<std::uint8_t> digest(key.p384 ? 48 : 32);
    if (key.p384)
        SHA384_BufferHash(input, length, digest.data());
    else
        SHA256_BufferHash(input, length, digest.data());
    // The raw halves are repacked as DER before they reach the verifier.
    return ec::ecdsa_verify(key.p384 ? ec::Curve::p384 : ec::Curve::p256, key.point, digest,
                            der_signature(jws.signature)) == 0;
}

} // namespace server::acme
