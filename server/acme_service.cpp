/*
 * Serves the ACME protocol over HttpRequest/HttpResponse values: handle() strips the query,
 * route() dispatches on the path under /acme/, and every signed resource first passes verify(),
 * which checks the content type, parses the JWS, matches its url, consumes a nonce and resolves
 * the signing key from an embedded jwk or a stored account. Handlers keep accounts, orders and
 * authorizations as JSON objects in the certificate store, saved by kind and id with an owning
 * account and a lookup key, and fail by throwing a Refusal that handle() turns into a problem
 * document. The order lifecycle runs new-order, then challenge validation over HTTP, then
 * refreshed_order() moving pending to ready, then finalize() signing the CSR, then certificate()
 * serving the chain. mutex_ guards every call into the store, and finalize_mutex_ serializes
 * finalize's readiness check with its move to processing.
 */
#include "server/acme_service.h"

#include <algorithm>
#include <ctime>
#include <set>

#include "base/random_source.h"
#include "ca/records.h"
#include "ca/result_codes.h"
#include "server/http_client.h"
#include "x509/read/ip_text.h"
#include "x509/read/name_constraints.h"
#include "x509/read/verify_signature.h"
#include "x509/write/pem_writer.h"
#include "x509/write/typed_names.h"

namespace server::acme {

using nlohmann::json;

namespace {

// Nonce lifetime in seconds; fresh_nonce() stores now() plus this as the nonce's expiry.
constexpr std::int64_t kNonceSeconds = 3600;
// Orders and all their authorizations share one expiry, 604800 seconds after creation.
constexpr std::int64_t kOrderSeconds = 7 * 86400;
// Checked on the raw array size, before any identifier is parsed or deduplicated.
constexpr std::size_t kMaxIdentifiers = 100;
// Compared with the request's content type after lowercasing and cutting at the first ';'.
constexpr char kJose[] = "application/jose+json";

// A refusal on its way out of the handlers, as the problem to send.
struct Refusal {
    // Carried by the exception so that handle() can catch refusals apart from other exceptions.
    Problem problem;
};

// Never returns, so the code after each failed check is unreachable and reason_text() needs no
// return after its default case.
[[noreturn]] void refuse(unsigned status, std::string type, std::string detail) {
    throw Refusal{problem(status, std::move(type), std::move(detail))};
}

// Wall-clock seconds; every stored expiry, creation and validation time uses this scale.
std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Base64url without padding, so 12 bytes give 16 characters, 16 bytes give 22 and 32 bytes give
// 43; a failed random source ends the request with a 500.
std::string random_id(std::size_t bytes) {
    std::vector<std::uint8_t> raw(bytes);
    if (!base::system_random(raw.data(), raw.size()))
        refuse(500, "serverInternal", "the system's random source failed");
    return base64url(raw);
}

// RFC 3339 in UTC, as ACME objects write times.
std::string rfc3339(std::int64_t seconds) {
    // Example: 0 becomes "1970-01-01T00:00:00Z"; the 32-byte buffer holds the 20 characters and
    // terminator of any four-digit year.
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// Any store status that is not ok becomes a 500 serverInternal problem carrying the store's own
// message.
void check_store(const store_status& status) {
    if (!status.ok())
        refuse(500, "serverInternal", "the certificate store failed: " + store_message(status));
}

// Lowers ASCII letters only; other bytes, including non-ASCII ones, pass through unchanged.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// An identifier of a new order, checked and in its one spelling ("dns" names
// lower case, "ip" addresses as the IP text writer puts them).
json identifier(const json& given, const x509::Certificate& ca) {
    // Type, value and shape are checked before parsing, so get<std::string>() below cannot throw.
    if (!given.is_object() || !given.contains("type") || !given.contains("value") ||
        !given["type"].is_string() || !given["value"].is_string())
        refuse(400, "malformed", "an identifier is not an object with type and value");
    const std::string type = given["type"].get<std::string>();
    const std::string value = given["value"].get<std::string>();
    if (type != "dns" && type != "ip")
        refuse(400, "unsupportedIdentifier",
               "identifiers of type \"" + type.substr(0, 20) + "\" are not supported");
    TypedName name;
    // 253 bounds the text whatever the type, IP addresses included, before parse_typed_name() sees
    // it.
    if (value.size() > 253 || parse_typed_name(value, &name) != 0)
        refuse(400, "rejectedIdentifier", "\"" + value.substr(0, 64) + "\" is not a valid name");
    // Type "dns" needs a DNS name and type "ip" a non-DNS one; an email name would pass that first
    // test under "ip", hence its separate refusal.
    if ((type == "dns") != (name.kind == TypedNameKind::dns) || name.kind == TypedNameKind::email)
        refuse(400, "malformed", "\"" + value.substr(0, 64) + "\" is not of type " + type);
    if (name.wildcard)
        refuse(400, "rejectedIdentifier",
               "wildcard names need the dns-01 challenge, which this server does not offer");
    const bool ip = name.kind == TypedNameKind::ip;
    // A name outside the CA certificate's name constraints is refused with 403 here, before any
    // authorization is made for it.
    if (!x509::name_within_constraints(
            ca, ip ? x509::GeneralNameKind::ip : x509::GeneralNameKind::dns, name.value()))
        refuse(403, "rejectedIdentifier",
               "\"" + value.substr(0, 64) + "\" is outside the CA's name constraints");
    // The single spelling lets duplicates collapse in new_order() and lets finalize() compare
    // sets: "Example.COM" is stored as "example.com".
    return json{{"type", type}, {"value", ip ? ip_address_text(name.address) : lower(value)}};
}

// The names a request asks for, in the spelling of identifier().
std::set<std::pair<std::string, std::string>> request_names(const x509::Request& request) {
    // A set, so the order and repetition of SAN entries do not matter; a CSR without SANs yields
    // an empty set, which never equals an order's identifiers because an order always keeps at
    // least one.
    std::set<std::pair<std::string, std::string>> names;
    for (const x509::GeneralName& g : request.extensions.subject_alt_name) {
        const std::span<const std::uint8_t> v = request.bytes(g.value);
        if (g.kind == x509::GeneralNameKind::dns)
            names.insert({"dns", lower(std::string(v.begin(), v.end()))});
        else if (g.kind == x509::GeneralNameKind::ip)
            names.insert({"ip", ip_address_text(v)});
        else
            refuse(400, "badCSR", "the CSR asks for a name that is neither DNS nor IP");
    }
    return names;
}

// Maps the payload's reason code to the text mark_revoked() stores: 0 gives the empty string, 1,
// 3, 4 and 5 their names, and every other code, 2 included, is refused with badRevocationReason.
std::string reason_text(std::int64_t code) {
    switch (code) {
    case 0:
        return "";
    case 1:
        return "keyCompromise";
    case 3:
        return "affiliationChanged";
    case 4:
        return "superseded";
    case 5:
        return "cessationOfOperation";
    default:
        refuse(400, "badRevocationReason",
               "revocation reason " + std::to_string(code) + " is not one a subscriber may give");
    }
}

// Computes the JWK thumbprint of a certificate or CSR key so it can be compared with a JWS key;
// keys other than RSA or EC on P-256 or P-384 give an empty string.
std::string thumbprint_of_key(const x509::PublicKey& key, std::span<const std::uint8_t> modulus,
                              std::span<const std::uint8_t> exponent,
                              std::span<const std::uint8_t> point) {
    if (key.algorithm == x509::KeyAlgorithm::rsa)
        return rsa_thumbprint(modulus, exponent);
    if (key.algorithm == x509::KeyAlgorithm::ec &&
        (key.curve == x509::NamedCurve::p256 || key.curve == x509::NamedCurve::p384))
        return ec_thumbprint(key.curve == x509::NamedCurve::p384, point);
    return {};
}

} // namespace

// Filled by verify() for each signed request; account_id stays empty and account null when the JWS
// carried a jwk rather than a kid.
struct Service::Context {
    Jws jws;
    std::string account_id; // set for a kid
    json account;           // its object
    Jwk key;                // the key that signed
};

// store_ is held by reference, so the store must outlive the Service.
Service::Service(Config config, x509::Certificate ca, certificate_store& store)
    : config_(std::move(config)), ca_(std::move(ca)), store_(store) {}

// The random bytes are drawn before the lock; only the store insert runs under mutex_.
std::string Service::fresh_nonce() {
    const std::string nonce = random_id(16);
    const std::lock_guard lock(mutex_);
    check_store(store_.acme_add_nonce(nonce, now() + kNonceSeconds, now()));
    return nonce;
}

// Pretty-printed with a two-space indent; status and content type are set here, headers by the
// caller.
HttpResponse Service::json_response(unsigned status, const json& body) {
    HttpResponse out;
    out.status = status;
    out.content_type = "application/json";
    const std::string text = body.dump(2);
    out.body.assign(text.begin(), text.end());
    return out;
}

// The short problem type becomes the full ACME error URN, and the content type is replaced after
// json_response() set it.
HttpResponse Service::error(const Problem& p) {
    HttpResponse out = json_response(
        p.status, json{{"type", "urn:ietf:params:acme:error:" + p.type}, {"detail", p.detail}});
    out.content_type = "application/problem+json";
    return out;
}

// Routing sees the path without its query, but verify() still compares the JWS url with the full
// target, query included. A json::exception from a wrongly typed member, or from parsing a stored
// body, becomes a 400 malformed problem.
HttpResponse Service::handle(const HttpRequest& request) {
    const std::string path = request.target.substr(0, request.target.find('?'));
    HttpResponse out;
    try {
        out = route(request, path);
    } catch (const Refusal& r) {
        out = error(r.problem);
    } catch (const json::exception&) {
        out = error(problem(400, "malformed", "a member of the request has the wrong type"));
    }
    // Every answer carries a fresh nonce and the way to the directory.
    try {
        // If storing the nonce fails, the prepared answer is replaced by that 500 problem, which
        // carries no Replay-Nonce; the Link and Cache-Control headers are still added below.
        out.headers.emplace_back("Replay-Nonce", fresh_nonce());
    } catch (const Refusal& r) {
        out = error(r.problem);
    }
    out.headers.emplace_back("Link", "<" + directory_url() + ">;rel=\"index\"");
    out.headers.emplace_back("Cache-Control", "no-store");
    return out;
}

// Directory, new-nonce and terms need no JWS; every other resource must be a POST and is verified
// before dispatch, so an unknown path with a good JWS still uses up its nonce before the 404. Only
// new-account and revoke-cert accept an embedded jwk.
HttpResponse Service::route(const HttpRequest& request, const std::string& path) {
    const std::string prefix = "/acme/";
    if (path.rfind(prefix, 0) != 0)
        refuse(404, "malformed", "no such resource");
    const std::string rest = path.substr(prefix.size());
    const auto is = [&](const char* name) { return rest == name; };
    // Matches "name/" followed by a non-empty id, with the whole rest at most 200 characters;
    // "order/abc/finalize" yields the id "abc/finalize".
    const auto under = [&](const char* name, std::string* id) {
        const std::string start = std::string(name) + "/";
        if (rest.rfind(start, 0) != 0 || rest.size() == start.size() || rest.size() > 200)
            return false;
        *id = rest.substr(start.size());
        return true;
    };
    if (is("directory")) {
        if (request.method != "GET")
            refuse(405, "malformed", "the directory is read with GET");
        return directory();
    }
    if (is("new-nonce"))
        return new_nonce(request);
    if (is("terms"))
        return text_response(200, "Certificates from this CA are for the team that trusts it.");
    if (request.method != "POST")
        refuse(405, "malformed", "ACME resources are read with POST-as-GET");
    Context c;
    std::string id;
    if (is("new-account")) {
        if (const auto bad = verify(request, true, &c))
            throw Refusal{*bad};
        return new_account(c);
    }
    if (is("revoke-cert")) {
        if (const auto bad = verify(request, true, &c))
            throw Refusal{*bad};
        return revoke(c);
    }
    if (const auto bad = verify(request, false, &c))
        throw Refusal{*bad};
    if (is("new-order"))
        return new_order(c);
    if (under("account", &id))
        return account(c, id);
    if (under("order", &id)) {
        // Only a suffix of exactly "/finalize" finalizes; any other slashed id, such as "abc/",
        // falls through the remaining prefixes to the 404.
        const std::size_t slash = id.find('/');
        if (slash == std::string::npos)
            return order(c, id);
        if (id.substr(slash) == "/finalize")
            return finalize(c, id.substr(0, slash));
    }
    if (under("authz", &id))
        return authorization(c, id);
    if (under("chall", &id))
        return challenge(c, id);
    if (under("cert", &id))
        return certificate(c, id);
    // refuse() never returns, so the function needs no return after it.
    refuse(404, "malformed", "no such resource");
}

// Answers only GET (checked in route()); the website member appears in meta only when configured.
HttpResponse Service::directory() const {
    json meta{{"termsOfService", url("terms")}, {"externalAccountRequired", false}};
    if (!config_.website.empty())
        meta["website"] = config_.website;
    HttpResponse out;
    const json body{{"newNonce", url("new-nonce")},
                    {"newAccount", url("new-account")},
                    {"newOrder", url("new-order")},
                    {"revokeCert", url("revoke-cert")},
                    {"meta", meta}};
    const std::string text = body.dump(2);
    out.content_type = "application/json";
    out.body.assign(text.begin(), text.end());
    return out;
}

// HEAD is answered 200 and GET 204, both without a body; the nonce itself is added by handle()
// like on every answer.
HttpResponse Service::new_nonce(const HttpRequest& request) {
    if (request.method != "HEAD" && request.method != "GET")
        refuse(405, "malformed", "a nonce is asked for with HEAD or GET");
    HttpResponse out;
    out.status = request.method == "HEAD" ? 200 : 204;
    return out;
}

// Steps run in a fixed order: content type, JWS parse, url match, nonce consumption, key
// resolution, signature. The nonce is consumed before the signature is checked, so a request that
// fails verification still spends it; a returned Problem leaves *out partly filled.
std::optional<Problem> Service::verify(const HttpRequest& request, bool jwk_allowed, Context* out) {
    // "Application/JOSE+JSON; charset=utf-8" passes, but whitespace before the ';' would remain
    // and fail the comparison.
    const std::string type = lower(request.content_type.substr(0, request.content_type.find(';')));
    if (type != kJose)
        return problem(415, "malformed", "the request's content type is not application/jose+json");
    if (auto bad = parse_jws(request.body, &out->jws))
        return bad;
    Jws& jws = out->jws;
    if (jws.url != config_.base_url + request.target)
        return problem(401, "unauthorized",
                       "the JWS url does not name the resource it was sent to");
    {
        bool taken = false;
        const std::lock_guard lock(mutex_);
        // Taking the nonce and learning whether it existed happen in one store call under the
        // lock, so a nonce is used once.
        check_store(store_.acme_take_nonce(jws.nonce, now(), taken));
        if (!taken)
            return problem(400, "badNonce", "the nonce was not issued here, is used or expired");
    }
    if (jws.jwk) {
        if (!jwk_allowed)
            return problem(400, "malformed", "this resource wants a kid, not a jwk");
        out->key = *jws.jwk;
    } else {
        // A kid must be this server's account URL; the rest after the prefix is taken as the
        // account id.
        const std::string prefix = url("account/");
        if (jws.kid.rfind(prefix, 0) != 0)
            return problem(400, "accountDoesNotExist", "the kid is not an account of this server");
        out->account_id = jws.kid.substr(prefix.size());
        std::string owner;
        out->account = load("account", out->account_id, &owner);
        if (out->account.is_null())
            return problem(400, "accountDoesNotExist", "no account has this kid");
        // The account's key is stored as JWK JSON and read again on each request; a stored key
        // that no longer reads is the server's fault, hence 500.
        if (const std::string why = read_jwk(out->account["jwk"], &out->key); !why.empty())
            return problem(500, "serverInternal", "the account's stored key: " + why);
        // A deactivated account is refused with 401 before its signature is checked.
        if (out->account["status"] != "valid")
            return problem(401, "unauthorized", "the account is deactivated");
    }
    // verify_jws() also checks that the alg suits the key, so a mismatch of the two lands here as
    // well.
    if (!verify_jws(jws, out->key))
        return problem(400, "malformed",
                       "the JWS signature does not verify under the " +
                           std::string(jws.jwk ? "jwk" : "account's key") + " with " + jws.alg);
    return std::nullopt;
}

// Returns JSON null when the object does not exist and refuses on any other store failure; owner
// may be null when the caller does not need it.
json Service::load(const std::string& kind, const std::string& id, std::string* owner) {
    acme_object object;
    const std::lock_guard lock(mutex_);
    const store_status found = store_.acme_get(kind, id, object);
    if (found.code == kStoreNotFound)
        return nullptr;
    check_store(found);
    if (owner != nullptr)
        *owner = object.owner;
    // A stored body that fails to parse throws json::exception, which handle() reports as 400
    // malformed.
    return json::parse(object.body);
}

void Service::save(const std::string& kind, const std::string& id, const std::string& owner,
                   const std::string& lookup, const json& body) {
    const std::lock_guard lock(mutex_);
    // The lookup field carries the key thumbprint for accounts and the order id for
    // authorizations; orders pass it empty.
    check_store(store_.acme_put({kind, id, owner, lookup, body.dump(), now()}));
}

// An existing account for the signing key is returned with 200 before the payload is looked at, so
// onlyReturnExisting, contacts and a deactivated status make no difference there; only an unknown
// key reaches the checks below.
HttpResponse Service::new_account(const Context& c) {
    const json& p = c.jws.payload;
    acme_object found;
    store_status status;
    {
        const std::lock_guard lock(mutex_);
        status = store_.acme_find("account", c.key.thumbprint, found);
    }
    // Shows status, contacts and terms only; the stored jwk and createdAt stay private. Location
    // names the account URL that later requests use as kid.
    const auto view = [&](const std::string& id, const json& account, unsigned code) {
        json shown{{"status", account["status"]},
                   {"contact", account.value("contact", json::array())},
                   {"termsOfServiceAgreed", account.value("termsOfServiceAgreed", false)}};
        HttpResponse out = json_response(code, shown);
        out.headers.emplace_back("Location", url("account/" + id));
        return out;
    };
    if (status.ok())
        return view(found.id, json::parse(found.body), 200);
    if (status.code != kStoreNotFound)
        check_store(status);
    // The POST-as-GET check comes first, so an empty payload never reaches the member reads below.
    if (c.jws.post_as_get)
        refuse(400, "malformed", "newAccount needs a payload");
    if (p.value("onlyReturnExisting", false))
        refuse(400, "accountDoesNotExist", "no account has this key");
    if (!p.value("termsOfServiceAgreed", false))
        refuse(403, "userActionRequired", "the terms of service must be agreed to");
    json contact = json::array();
    if (p.contains("contact")) {
        if (!p["contact"].is_array() || p["contact"].size() > 10)
            refuse(400, "malformed", "contact is not an array of at most 10 URLs");
        for (const json& item : p["contact"]) {
            if (!item.is_string())
                refuse(400, "malformed", "a contact is not a string");
            const std::string text = item.get<std::string>();
            if (text.rfind("mailto:", 0) != 0)
                refuse(400, "unsupportedContact", "only mailto: contacts are supported");
            const std::string address = text.substr(7);
            if (address.empty() || address.size() > 254 ||
                address.find_first_of(",?&%<> \t\r\n") != std::string::npos ||
                address.find('@') == std::string::npos)
                refuse(400, "invalidContact", "\"" + text.substr(0, 64) + "\" is no address");
            contact.push_back(text);
        }
    }
    const std::string id = random_id(12);
    const json account{{"status", "valid"},
                       {"contact", contact},
                       {"termsOfServiceAgreed", true},
                       {"jwk", c.key.json},
                       {"createdAt", now()}};
    // The thumbprint is saved as lookup so that acme_find() finds this account by key on the next
    // new-account request.
    save("account", id, "", c.key.thumbprint, account);
    return view(id, account, 201);
}

// Only the signing account may read or change itself; a POST-as-GET returns the stored object
// unchanged.
HttpResponse Service::account(const Context& c, const std::string& id) {
    if (id != c.account_id)
        refuse(401, "unauthorized", "the account is not the one that signed");
    json account = c.account;
    const json& p = c.jws.payload;
    if (!c.jws.post_as_get) {
        if (p.contains("contact")) {
            if (!p["contact"].is_array())
                refuse(400, "malformed", "contact is not an array");
            for (const json& item : p["contact"])
                if (!item.is_string() || item.get<std::string>().rfind("mailto:", 0) != 0)
                    refuse(400, "unsupportedContact", "only mailto: contacts are supported");
            account["contact"] = p["contact"];
        }
        // Status may only become deactivated; after that verify() refuses every kid request from
        // the account.
        if (p.contains("status")) {
            if (p["status"] != "deactivated")
                refuse(400, "malformed", "an account's status can only become deactivated");
            account["status"] = "deactivated";
        }
        // Saved whenever a payload is present, even {} with no member to change.
        save("account", id, "", c.key.thumbprint, account);
    }
    // termsOfServiceAgreed is shown as true, since new_account() creates accounts only when the
    // terms are agreed.
    HttpResponse out = json_response(200, json{{"status", account["status"]},
                                               {"contact", account["contact"]},
                                               {"termsOfServiceAgreed", true}});
    out.headers.emplace_back("Location", url("account/" + id));
    return out;
}

// Checks in order: payload shape, identifier count, no validity window, the hourly rate limit,
// then each identifier, so a rate-limited account is refused before its names are examined.
HttpResponse Service::new_order(const Context& c) {
    const json& p = c.jws.payload;
    if (c.jws.post_as_get || !p.contains("identifiers") || !p["identifiers"].is_array() ||
        p["identifiers"].empty())
        refuse(400, "malformed", "newOrder needs a non-empty array of identifiers");
    if (p["identifiers"].size() > kMaxIdentifiers)
        refuse(400, "rejectedIdentifier",
               "an order names at most " + std::to_string(kMaxIdentifiers) + " identifiers");
    if (p.contains("notBefore") || p.contains("notAfter"))
        refuse(400, "malformed", "notBefore and notAfter are not supported; leave them out");
    {
        std::int64_t recent = 0;
        const std::lock_guard lock(mutex_);
        // Counts this account's orders since one hour ago under the lock; with orders_per_hour at
        // 10, a tenth order in the hour is still accepted and the eleventh gets 429.
        check_store(store_.acme_count("order", c.account_id, now() - 3600, recent));
        if (recent >= config_.orders_per_hour) {
            Problem limited =
                problem(429, "rateLimited",
                        "this account made " + std::to_string(recent) + " orders in the last hour");
            throw Refusal{limited};
        }
    }
    std::vector<json> identifiers;
    // Duplicates are removed after canonical spelling, so "Example.com" and "example.com" make one
    // identifier and one authorization.
    for (const json& given : p["identifiers"]) {
        json one = identifier(given, ca_);
        if (std::find(identifiers.begin(), identifiers.end(), one) == identifiers.end())
            identifiers.push_back(std::move(one));
    }
    const std::string order_id = random_id(12);
    const std::int64_t expires = now() + kOrderSeconds;
    json authz_ids = json::array();
    for (const json& one : identifiers) {
        // Each authorization is owned by the account, keeps its order's id as lookup, and holds a
        // 43-character token; its challenge status is tracked apart from its own status.
        const std::string authz_id = random_id(12);
        save("authz", authz_id, c.account_id, order_id,
             json{{"status", "pending"},
                  {"expires", expires},
                  {"identifier", one},
                  {"token", random_id(32)},
                  {"challenge", "pending"}});
        authz_ids.push_back(authz_id);
    }
    const json order{{"status", "pending"},
                     {"expires", expires},
                     {"identifiers", identifiers},
                     {"authorizations", authz_ids}};
    // The order is saved after all its authorizations, so every id it lists exists in the store.
    save("order", order_id, c.account_id, "", order);
    HttpResponse out = json_response(201, order_view(order_id, order));
    out.headers.emplace_back("Location", url("order/" + order_id));
    return out;
}

// Only a pending order is re-derived from its authorizations: a missing or invalid one makes it
// invalid with that authorization's error, all valid make it ready. Example: one valid and one
// deactivated authorization leave it pending until it expires. A pending or ready order past
// expiry then becomes invalid, and the order is saved only when its status changed.
json Service::refreshed_order(const std::string& id, json order, const std::string& owner) {
    const std::string before = order["status"];
    if (before == "pending") {
        bool all_valid = true;
        for (const json& authz_id : order["authorizations"]) {
            const json authz = load("authz", authz_id.get<std::string>(), nullptr);
            const std::string status = authz.is_null() ? "invalid" : authz["status"];
            if (status == "invalid") {
                order["status"] = "invalid";
                order["error"] = authz.is_null() ? json{} : authz.value("error", json{});
                break;
            }
            all_valid = all_valid && status == "valid";
        }
        if (order["status"] == "pending" && all_valid)
            order["status"] = "ready";
    }
    const std::string status = order["status"];
    if ((status == "pending" || status == "ready") && order["expires"].get<std::int64_t>() < now())
        order["status"] = "invalid";
    if (order["status"] != before)
        save("order", id, owner, "", order);
    return order;
}

// Stored ids become URLs here; certificate holds the serial, and an error set to null by
// refreshed_order() is left out.
json Service::order_view(const std::string& id, const json& order) const {
    json shown{{"status", order["status"]},
               {"expires", rfc3339(order["expires"].get<std::int64_t>())},
               {"identifiers", order["identifiers"]},
               {"finalize", url("order/" + id + "/finalize")}};
    json authorizations = json::array();
    for (const json& authz_id : order["authorizations"])
        authorizations.push_back(url("authz/" + authz_id.get<std::string>()));
    shown["authorizations"] = authorizations;
    if (order.contains("certificate"))
        shown["certificate"] = url("cert/" + order["certificate"].get<std::string>());
    if (order.contains("error") && !order["error"].is_null())
        shown["error"] = order["error"];
    return shown;
}

// A missing object is 404 and another account's object 403; the routes that reach this always have
// a kid account.
json Service::owned(const Context& c, const std::string& kind, const std::string& id) {
    std::string owner;
    json object = load(kind, id, &owner);
    if (object.is_null())
        refuse(404, "malformed", "no such " + kind);
    if (owner != c.account_id)
        refuse(403, "unauthorized", "the " + kind + " belongs to another account");
    return object;
}

HttpResponse Service::order(const Context& c, const std::string& id) {
    const std::string& owner = c.account_id;
    json order = owned(c, "order", id);
    // Reading an order can persist a new status, since refreshed_order() saves what it changes.
    order = refreshed_order(id, std::move(order), owner);
    HttpResponse out = json_response(200, order_view(id, order));
    out.headers.emplace_back("Location", url("order/" + id));
    if (order["status"] == "processing")
        out.headers.emplace_back("Retry-After", "1");
    return out;
}

// finalize_mutex_ covers everything from loading the order to saving it as processing, so of two
// concurrent finalize calls the second finds the order processing and gets orderNotReady.
HttpResponse Service::finalize(const Context& c, const std::string& id) {
    const std::string& owner = c.account_id;
    std::unique_lock finalizing(finalize_mutex_);
    json order = owned(c, "order", id);
    order = refreshed_order(id, std::move(order), owner);
    if (order["status"] != "ready")
        refuse(403, "orderNotReady",
               "the order is " + order["status"].get<std::string>() + ", not ready");
    const json& p = c.jws.payload;
    std::vector<std::uint8_t> der;
    if (c.jws.post_as_get || !p.contains("csr") || !p["csr"].is_string() ||
        !base64url_decode(p["csr"].get<std::string>(), &der))
        refuse(400, "malformed", "finalize needs the CSR in base64url");
    x509::Request request;
    if (x509::read_request(der, &request) != 0)
        refuse(400, "badCSR", "the CSR is not a well-formed PKCS#10 request");
    if (x509::verify_request_signature(request) != 0)
        refuse(400, "badCSR", "the CSR's signature does not verify");
    // Key limits match those read_jwk() puts on account keys: RSA of 2048 to 4096 bits, or EC on
    // P-256 or P-384.
    const x509::PublicKey& key = request.key;
    const bool rsa_ok =
        key.algorithm == x509::KeyAlgorithm::rsa && key.bits >= 2048 && key.bits <= 4096;
    const bool ec_ok = key.algorithm == x509::KeyAlgorithm::ec &&
                       (key.curve == x509::NamedCurve::p256 || key.curve == x509::NamedCurve::p384);
    if (!rsa_ok && !ec_ok)
        refuse(400, "badCSR", "the CSR's key is not RSA of 2048 to 4096 bits, P-256 or P-384");
    // Thumbprints of the two keys are compared, so the certificate's key cannot be the account's
    // signing key.
    if (thumbprint_of_key(key, request.bytes(key.modulus), request.bytes(key.exponent),
                          request.bytes(key.point)) == c.key.thumbprint)
        refuse(400, "badCSR", "the certificate's key is the account's key");
    std::set<std::pair<std::string, std::string>> wanted;
    for (const json& one : order["identifiers"])
        wanted.emplace(one["type"].get<std::string>(), one["value"].get<std::string>());
    // The CSR's SAN set must equal the order's identifiers exactly, neither more nor fewer, with
    // both sides in the spelling of identifier().
    if (request_names(request) != wanted)
        refuse(400, "badCSR", "the CSR's names are not exactly the order's identifiers");
    // Processing is saved before unlocking, so the slower signing runs without finalize_mutex_
    // while other finalize calls see the order busy.
    order["status"] = "processing";
    save("order", id, owner, "", order);
    finalizing.unlock();
    ca_sign_params sign;
    sign.folder = config_.ca_folder;
    sign.validity_days = config_.days;
    sign.ca_passphrase = config_.ca_passphrase;
    sign.db_url = config_.db_url;
    // The "acme:" prefix and account id tie the issued certificate to the account; certificate()
    // and revoke() compare it.
    sign.made_by = "acme:" + c.account_id;
    sign.request_path = "the CSR";
    std::vector<std::uint8_t> issued;
    ca_outcome outcome;
    {
        // Issuing opens the store on its own connection; SQLite lets one
        // writer at a time, so this one waits for ours to be idle.
        const std::lock_guard lock(mutex_);
        outcome = ca_sign_request(sign, der, &issued);
    }
    // A refusal for names outside the CA's constraints is reported as rejectedIdentifier with 403,
    // any other as serverInternal with 500; the order becomes invalid and keeps the error.
    if (!outcome.ok()) {
        order["status"] = "invalid";
        const bool names = outcome.stage == ca_stage::not_permitted;
        order["error"] = json{{"type", std::string("urn:ietf:params:acme:error:") +
                                           (names ? "rejectedIdentifier" : "serverInternal")},
                              {"detail", "the CA refused to sign: " + outcome.subject}};
        save("order", id, owner, "", order);
        refuse(names ? 403 : 500, names ? "rejectedIdentifier" : "serverInternal",
               "the CA refused to sign (" + std::to_string(outcome.code) + ")");
    }
    order["status"] = "valid";
    // The serial stored as certificate becomes the cert/<serial> URL in order_view().
    order["certificate"] = outcome.serial;
    save("order", id, owner, "", order);
    HttpResponse out = json_response(200, order_view(id, order));
    out.headers.emplace_back("Location", url("order/" + id));
    return out;
}

// Each authorization offers exactly one http-01 challenge, whose status is the authorization's
// "challenge" field.
json Service::challenge_view(const std::string& id, const json& authz) const {
    json shown{{"type", "http-01"},
               {"url", url("chall/" + id)},
               {"status", authz["challenge"]},
               {"token", authz["token"]}};
    if (authz.contains("validated"))
        shown["validated"] = rfc3339(authz["validated"].get<std::int64_t>());
    if (authz.contains("error"))
        shown["error"] = authz["error"];
    return shown;
}

json Service::authz_view(const std::string& id, const json& authz) const {
    std::string status = authz["status"];
    // Expiry of a pending authorization is shown here only and never saved.
    if (status == "pending" && authz["expires"].get<std::int64_t>() < now())
        status = "expired";
    return json{{"status", status},
                {"expires", rfc3339(authz["expires"].get<std::int64_t>())},
                {"identifier", authz["identifier"]},
                {"challenges", json::array({challenge_view(id, authz)})}};
}

HttpResponse Service::authorization(const Context& c, const std::string& id) {
    const std::string& owner = c.account_id;
    json authz = owned(c, "authz", id);
    // A payload with status "deactivated" deactivates the authorization whatever its current
    // status; any other payload only reads it.
    if (!c.jws.post_as_get && c.jws.payload.value("status", "") == "deactivated") {
        authz["status"] = "deactivated";
        save("authz", id, owner, "", authz);
    }
    return json_response(200, authz_view(id, authz));
}

// Address comes from config_.resolve when the name is listed there, else from the name itself,
// with localhost names sent to the loopback. A fetch error is a 400 connection problem, a status
// other than 200 a 403, and a body that is not the key authorization an incorrectResponse.
std::optional<Problem> Service::validate_http01(const json& authz, const std::string& thumbprint) {
    const std::string name = authz["identifier"]["value"];
    const auto given = config_.resolve.find(name);
    std::string address = given != config_.resolve.end() ? given->second : name;
    // RFC 6761: names under localhost are the loopback, whatever a resolver says.
    const std::string_view suffix = ".localhost";
    if (given == config_.resolve.end() &&
        (name == "localhost" ||
         (name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)))
        address = "127.0.0.1";
    // An IPv6 address such as "::1" becomes "[::1]" so it can stand in a URL before the port.
    if (address.find(':') != std::string::npos)
        address = "[" + address + "]";
    const std::string token = authz["token"];
    const std::string target = "http://" + address + ":" + std::to_string(config_.http01_port) +
                               "/.well-known/acme-challenge/" + token;
    FetchLimits limits;
    limits.timeout = config_.validation_timeout;
    limits.max_body = config_.validation_max_body;
    const FetchResult got = http_fetch(target, {}, {}, limits, name);
    if (!got.error.empty())
        return problem(400, "connection", "fetching " + target + " failed: " + got.error);
    if (got.status != 200)
        return problem(403, "unauthorized",
                       target + " answered HTTP " + std::to_string(got.status));
    std::string body(got.body.begin(), got.body.end());
    // Trailing spaces, tabs and line ends are trimmed before comparing; leading ones are not.
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r' || body.back() == ' ' ||
                             body.back() == '\t'))
        body.pop_back();
    if (body != token + "." + thumbprint)
        return problem(403, "incorrectResponse",
                       target + " did not answer with the key authorization");
    return std::nullopt;
}

// Validation runs once, inside this request, and only for a pending authorization; a valid or
// invalid one is just shown again, and an expired one is refused without being saved.
HttpResponse Service::challenge(const Context& c, const std::string& id) {
    const std::string& owner = c.account_id;
    json authz = owned(c, "authz", id);
    // A POST with a payload ({}) asks for validation; POST-as-GET only reads.
    if (!c.jws.post_as_get && authz["status"] == "pending") {
        if (authz["expires"].get<std::int64_t>() < now())
            refuse(403, "malformed", "the authorization has expired");
        const std::optional<Problem> failed = validate_http01(authz, c.key.thumbprint);
        if (failed) {
            authz["status"] = "invalid";
            authz["challenge"] = "invalid";
            // The error keeps the problem's HTTP status, and refreshed_order() copies it into the
            // order when the order is next read.
            authz["error"] = json{{"type", "urn:ietf:params:acme:error:" + failed->type},
                                  {"detail", failed->detail},
                                  {"status", failed->status}};
        } else {
            authz["status"] = "valid";
            authz["challenge"] = "valid";
            authz["validated"] = now();
        }
        save("authz", id, owner, "", authz);
    }
    HttpResponse out = json_response(200, challenge_view(id, authz));
    out.headers.emplace_back("Link", "<" + url("authz/" + id) + ">;rel=\"up\"");
    return out;
}

// A missing serial and another account's certificate get the same 404, so neither is told apart
// from the other.
HttpResponse Service::certificate(const Context& c, const std::string& serial) {
    stored_certificate row;
    store_status found;
    {
        const std::lock_guard lock(mutex_);
        found = store_.find_by_serial(serial, row);
    }
    if (found.code == kStoreNotFound || (found.ok() && row.made_by != "acme:" + c.account_id))
        refuse(404, "malformed", "no certificate of this account has this serial");
    // Reached only by found statuses other than not-found; an ok one passes, any failure becomes a
    // 500.
    check_store(found);
    HttpResponse out;
    out.content_type = "application/pem-certificate-chain";
    // The chain is the leaf followed by the CA certificate, both in PEM.
    const std::string chain =
        pem_text(row.der, kPemCertificate) + pem_text(ca_.der, kPemCertificate);
    out.body.assign(chain.begin(), chain.end());
    return out;
}

// Either the certificate's own key may revoke it, by signing with that key as a jwk, or the
// account it was issued to, by signing with its kid.
HttpResponse Service::revoke(const Context& c) {
    const json& p = c.jws.payload;
    std::vector<std::uint8_t> der;
    if (c.jws.post_as_get || !p.contains("certificate") || !p["certificate"].is_string() ||
        !base64url_decode(p["certificate"].get<std::string>(), &der))
        refuse(400, "malformed", "revokeCert needs the certificate in base64url");
    // The reason is checked before the certificate is read; a reason that is not an integer throws
    // json::exception and becomes 400 malformed.
    const std::string reason = reason_text(p.value("reason", std::int64_t{0}));
    x509::Certificate cert;
    if (x509::read_certificate(der, &cert) != 0)
        refuse(400, "malformed", "the certificate cannot be read");
    stored_certificate row;
    store_status found;
    {
        const std::lock_guard lock(mutex_);
        found = store_.find_by_serial(serial_text(cert), row);
    }
    // The stored DER must equal the given bytes, so a certificate that merely shares the serial is
    // refused.
    if (found.code == kStoreNotFound || (found.ok() && row.der != der))
        refuse(404, "malformed", "this CA did not issue the certificate");
    check_store(found);
    if (c.jws.jwk) {
        const x509::PublicKey& key = cert.key;
        if (thumbprint_of_key(key, cert.bytes(key.modulus), cert.bytes(key.exponent),
                              cert.bytes(key.point)) != c.key.thumbprint)
            refuse(403, "unauthorized", "the jwk is not the certificate's key");
    } else if (row.made_by != "acme:" + c.account_id) {
        refuse(403, "unauthorized", "the certificate was not issued to this account");
    }
    store_status revoked;
    {
        const std::lock_guard lock(mutex_);
        revoked = store_.mark_revoked(row.serial, now(), reason);
    }
    // A certificate already revoked is refused with alreadyRevoked rather than being revoked
    // again.
    if (revoked.code == kStoreAlreadyRevoked)
        refuse(400, "alreadyRevoked", "the certificate is already revoked");
    check_store(revoked);
    HttpResponse out;
    // Success is answered with 200 and an empty body.
    out.status = 200;
    return out;
}

} // namespace server::acme
