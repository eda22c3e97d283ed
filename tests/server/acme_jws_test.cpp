// The ACME server's reading of requests: strict JSON and base64url, and
// flattened JWS signed by python3-cryptography with each algorithm we
// accept, verified by our own RSA and ECDSA code; what must be refused is.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/acme_jws.h"
#include "support/command.h"

namespace {

using nlohmann::json;
namespace acme = server::acme;

std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Encodes with the code under test, so the round trips in these tests also depend on
// acme::base64url.
std::string b64(const std::string& text) {
    return acme::base64url(bytes(text));
}

// One JWS per algorithm, with its key's thumbprint, made by the oracle once.
const json& oracle() {
    // Parsed once per binary. If the script fails, run_command throws, and the first test that
    // asks for the oracle fails.
    static const json signed_ = json::parse(
        run_command("/usr/bin/python3 " CERTIVANE_SOURCE_DIR "/tests/server/acme_jws_test.py"));
    return signed_;
}

acme::Jws parsed(const json& jws) {
    acme::Jws out;
    // gtest evaluates the streamed message only when the expectation fails, which is exactly when
    // refused holds a Problem; out is returned either way.
    const std::optional<acme::Problem> refused = acme::parse_jws(bytes(jws.dump()), &out);
    EXPECT_FALSE(refused) << refused->type << ": " << refused->detail;
    return out;
}

TEST(AcmeJws, StrictJson) {
    json out;
    // parse_json returns an empty string on success and a message otherwise.
    EXPECT_EQ(acme::parse_json(bytes(R"({"a": {"b": [1, {"c": 2}]}, "d": "e"})"), &out), "");
    EXPECT_EQ(out["a"]["b"][1]["c"], 2);
    // Each of these must be refused: duplicate keys at the top, nested, and within one array
    // element; a trailing comma; 40 levels of nesting; an unclosed object; empty input.
    const std::vector<std::string> refused = {
        R"({"a": 1, "a": 2})",
        R"({"a": {"b": 1, "b": 1}})",
        R"([{"x": 1}, {"x": 1, "y": 2, "x": 3}])",
        R"({"a": 1,})",
        std::string(40, '[') + std::string(40, ']'),
        R"({"a": "x")",
        "",
    };
    for (const std::string& text : refused)
        EXPECT_NE(acme::parse_json(bytes(text), &out), "") << text;
    // The same key in two sibling objects is not a duplicate.
    EXPECT_EQ(acme::parse_json(bytes(R"([{"x": 1}, {"x": 2}])"), &out), "");
    // A string of kMaxJson characters plus its two quotes is two bytes over kMaxJson.
    EXPECT_NE(acme::parse_json(bytes("\"" + std::string(acme::kMaxJson, 'a') + "\""), &out), "");
}

TEST(AcmeJws, Base64urlHasOneSpelling) {
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(acme::base64url_decode("", &out));
    EXPECT_TRUE(out.empty());
    // The characters '_', '-' and '8' give 18 bits, 111111 111110 111100: the bytes 0xFF 0xEF with
    // two zero bits left over.
    ASSERT_TRUE(acme::base64url_decode("_-8", &out));
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0xFF, 0xEF}));
    EXPECT_EQ(acme::base64url(out), "_-8");
    // Refused are padding, the standard alphabet, a single character and a space. "_-9" is refused
    // too: '9' leaves the left-over bits 01, a second spelling of the same two bytes.
    for (const char* bad : {"_-8=", "+/8", "a", "ab c", "_-9"})
        EXPECT_FALSE(acme::base64url_decode(bad, &out)) << bad;
}

TEST(AcmeJws, OracleSignaturesVerifyAndThumbprintsAgree) {
    for (const json& one : oracle()) {
        SCOPED_TRACE(one["alg"].get<std::string>());
        acme::Jws jws = parsed(one["jws"]);
        ASSERT_TRUE(jws.jwk);
        EXPECT_EQ(jws.alg, one["alg"]);
        EXPECT_EQ(jws.url, "https://acme.test/acme/new-account");
        EXPECT_EQ(jws.payload["termsOfServiceAgreed"], true);
        EXPECT_EQ(jws.jwk->thumbprint, one["thumbprint"]);
        EXPECT_TRUE(acme::verify_jws(jws, *jws.jwk));
        // One bit of the signature, or the signed text, changed.
        acme::Jws flipped = jws;
        // A bit flipped in the signature, or in the last byte of the signing input, must each make
        // verification fail.
        flipped.signature[flipped.signature.size() / 2] ^= 0x01;
        EXPECT_FALSE(acme::verify_jws(flipped, *jws.jwk));
        acme::Jws altered = jws;
        altered.signing_input.back() ^= 0x01;
        EXPECT_FALSE(acme::verify_jws(altered, *jws.jwk));
    }
    // A signature under the algorithm of another key kind or curve.
    const json& all = oracle();
    // Entries 0, 2 and 3 are taken as the RS256, ES256 and ES384 signatures, so the script's
    // output order matters.
    acme::Jws es256 = parsed(all[2]["jws"]);
    acme::Jws es384 = parsed(all[3]["jws"]);
    acme::Jws rs256 = parsed(all[0]["jws"]);
    // A relabelled alg, or a key of the other curve, must fail even though the signature bytes
    // themselves are genuine.
    es256.alg = "ES384";
    EXPECT_FALSE(acme::verify_jws(es256, *es256.jwk));
    EXPECT_FALSE(acme::verify_jws(es384, *es256.jwk));
    rs256.alg = "PS256";
    EXPECT_FALSE(acme::verify_jws(rs256, *rs256.jwk));
}

TEST(AcmeJws, RefusedRequestsNameTheirProblem) {
    // The ES256 entry is the base of every case, and its protected header is decoded to JSON once.
    const json good = oracle()[2]["jws"];
    const json header = json::parse([&] {
        std::vector<std::uint8_t> raw;
        acme::base64url_decode(good["protected"].get<std::string>(), &raw);
        return std::string(raw.begin(), raw.end());
    }());
    // A null value deletes the member and any other value sets it. The signature is not redone, so
    // these cases test only what parse_jws refuses.
    const auto with_header = [&](const json& changes) {
        json h = header;
        for (const auto& [key, value] : changes.items())
            if (value.is_null())
                h.erase(key);
            else
                h[key] = value;
        json jws = good;
        jws["protected"] = b64(h.dump());
        return jws.dump();
    };
    json private_jwk = header["jwk"];
    private_jwk["d"] = "AAAA";
    // 128 bytes of 0xC1 make a 1024-bit modulus, because the top bit is set.
    json small_rsa = {{"kty", "RSA"}, {"n", b64(std::string(128, '\xC1'))}, {"e", "AQAB"}};
    json off_curve = header["jwk"];
    // Only y is replaced, with 32 bytes of 0x01; x stays as it was.
    off_curve["y"] = b64(std::string(32, '\x01'));
    struct Case {
        std::string name;
        std::string body;
        std::string type;
    };
    // "kid and jwk" adds kid while jwk stays, so both are present; "neither" removes jwk from a
    // header that has no kid.
    const std::vector<Case> cases = {
        {"not JSON", "{", "malformed"},
        {"compact form", "\"a.b.c\"", "malformed"},
        {"extra member",
         [&] {
             json j = good;
             // Adds a member beyond those of the flattened form, which must be refused as
             // malformed.
             j["header"] = json::object();
             return j.dump();
         }(),
         "malformed"},
        {"alg none", with_header({{"alg", "none"}}), "badSignatureAlgorithm"},
        {"HS256", with_header({{"alg", "HS256"}}), "badSignatureAlgorithm"},
        {"no nonce", with_header({{"nonce", nullptr}}), "badNonce"},
        {"no url", with_header({{"url", nullptr}}), "malformed"},
        {"kid and jwk", with_header({{"kid", "https://acme.test/acme/account/1"}}), "malformed"},
        {"neither", with_header({{"jwk", nullptr}}), "malformed"},
        {"private jwk", with_header({{"jwk", private_jwk}}), "badPublicKey"},
        {"1024-bit RSA", with_header({{"jwk", small_rsa}}), "badPublicKey"},
        {"point off the curve", with_header({{"jwk", off_curve}}), "badPublicKey"},
        {"duplicate in header",
         [&] {
             json j = good;
             // The duplicate is made in the text, because a json object holds each key once; alg
             // is inserted right after the opening brace.
             std::string h = header.dump();
             h.insert(1, "\"alg\":\"ES256\",");
             j["protected"] = b64(h);
             return j.dump();
         }(),
         "malformed"},
        {"duplicate in payload",
         [&] {
             json j = good;
             j["payload"] = b64(R"({"a":1,"a":2})");
             return j.dump();
         }(),
         "malformed"},
        {"padded part",
         [&] {
             // A trailing '=' on an otherwise valid payload must be refused.
             json j = good;
             j["payload"] = good["payload"].get<std::string>() + "=";
             return j.dump();
         }(),
         "malformed"},
    };
    for (const Case& c : cases) {
        acme::Jws out;
        const std::optional<acme::Problem> refused = acme::parse_jws(bytes(c.body), &out);
        // ASSERT stops at the first accepted case, since refused-> on the next line needs a
        // Problem.
        ASSERT_TRUE(refused) << c.name;
        EXPECT_EQ(refused->type, c.type) << c.name << ": " << refused->detail;
    }
}

} // namespace
