/*
 * Serves the CA certificate, the CRL and OCSP answers over HTTP, signed by the CA key or by a
 * delegated responder's key. handle routes each request. CRL requests go through current_crl,
 * which re-signs with sign_crl under mutex_ when there is no CRL yet, it is half-expired or the
 * source's revision has moved. OCSP requests, POSTed or decoded from a GET path by
 * ocsp_get_request, go through answer_ocsp. It matches each CertID against hashes precomputed in
 * the constructor, asks the RevocationSource for each status, and reuses a cached answer or signs
 * a new one. mutex_ guards the CRL state, the answer cache, the delegate pointer and the signature
 * count; OCSP signing itself runs outside it.
 */
#include "server/responder.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "codec/pem_base64.h"
#include "der/oids.h"
#include "x509/read/ocsp_record.h"

namespace server {

namespace {

// Wall-clock seconds since the epoch; every thisUpdate, nextUpdate and producedAt here is derived
// from it.
std::int64_t now_seconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// RFC 9110's date: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string http_date(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm fields{};
    gmtime_r(&t, &fields);
    char text[40] = {};
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &fields);
    return text;
}

// Value of one hex digit in either case, or -1 so the caller can reject a bad percent escape.
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Byte-wise equality; spans of different lengths are unequal before any byte is compared.
bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

HttpResponse der_response(std::string content_type, std::vector<std::uint8_t> body) {
    HttpResponse out;
    out.content_type = std::move(content_type);
    out.body = std::move(body);
    return out;
}

// A 405 answer carries the Allow header naming the one method the path accepts.
HttpResponse not_allowed(const std::string& allow) {
    HttpResponse out = text_response(405, "method not allowed");
    out.headers.emplace_back("Allow", allow);
    return out;
}

// OCSPResponseStatus values from RFC 6960, used for error responses that carry no answers.
constexpr std::uint8_t kMalformedRequest = 1;
constexpr std::uint8_t kInternalError = 2;
constexpr std::uint8_t kUnauthorized = 6;

} // namespace

bool ocsp_get_request(std::string_view path, std::vector<std::uint8_t>* der) {
    std::string text;
    text.reserve(path.size());
    // Percent-decodes first: "%2B" becomes '+' and "%2F" becomes '/'; every other byte is copied
    // unchanged.
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            text += path[i];
            continue;
        }
        // A '%' needs two hex digits after it: in "ab%2" the '%' is at i = 2, and i + 2 = 4 equals
        // the size, so the path is rejected.
        if (i + 2 >= path.size() || hex_value(path[i + 1]) < 0 || hex_value(path[i + 2]) < 0)
            return false;
        text += static_cast<char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2]));
        // Skips the two digits just consumed; the loop's ++i then steps past them.
        i += 2;
    }
    std::size_t run = 0;
    // run receives the length of the Base64 run accepted by pem_base64_canonical; only that prefix
    // is decoded, into a buffer sized by pem_base64_bytes(run).
    if (!pem_base64_canonical(text, &run))
        return false;
    der->assign(pem_base64_bytes(run), 0);
    pem_base64_decode_run(std::string_view(text).substr(0, run), der->data());
    return true;
}

Responder::Responder(Signer signer, RevocationSource& source, ResponderTimes times)
    : signer_(std::move(signer)), source_(source), times_(times) {
    const x509::Certificate& ca = signer_.ca;
    ca_key_hash_ = x509::cert_id_digest(x509::HashAlg::sha1, ca.bytes(ca.key.key));
    // A responder in the Signer is handed to set_responder, which builds the shared Delegate; the
    // optional is then reset so signer_ keeps only the CA's part.
    if (signer_.responder)
        set_responder(std::move(*signer_.responder), std::move(signer_.responder_key),
                      signer_.responder_algorithm);
    signer_.responder.reset();
    // SHA-1 and SHA-256 hashes of the CA's subject name and key, computed once so answer_ocsp can
    // match a CertID of either hash without hashing per request.
    ca_name_sha1_ = x509::cert_id_digest(x509::HashAlg::sha1, ca.bytes(ca.subject.der));
    ca_key_sha1_ = x509::cert_id_digest(x509::HashAlg::sha1, ca.bytes(ca.key.key));
    ca_name_sha256_ = x509::cert_id_digest(x509::HashAlg::sha256, ca.bytes(ca.subject.der));
    ca_key_sha256_ = x509::cert_id_digest(x509::HashAlg::sha256, ca.bytes(ca.key.key));
}

std::uint64_t Responder::signatures() const {
    const std::lock_guard lock(mutex_);
    return signatures_;
}

void Responder::set_responder(x509::Certificate certificate, keys::PrivateKey key,
                              x509::SigAlg algorithm) {
    // The Delegate is built in full before the lock is taken, so a concurrent sign_answer sees
    // either the old one or the new one, never one half built.
    auto made = std::make_shared<Delegate>();
    made->key_hash =
        x509::cert_id_digest(x509::HashAlg::sha1, certificate.bytes(certificate.key.key));
    made->certificate = std::move(certificate);
    made->key = std::move(key);
    made->algorithm = algorithm;
    const std::lock_guard lock(mutex_);
    delegate_ = std::move(made);
    // Cached answers were signed by the previous signer, so all are dropped; the next request for
    // each CertID is signed anew.
    answers_.clear();
}

// Returns a copy of the shared_ptr, so the caller can keep using the Delegate after set_responder
// swaps it.
std::shared_ptr<const Responder::Delegate> Responder::delegate() const {
    const std::lock_guard lock(mutex_);
    return delegate_;
}

std::optional<x509::Certificate> Responder::responder() const {
    if (const std::shared_ptr<const Delegate> d = delegate())
        return d->certificate;
    return std::nullopt;
}

// Precondition: mutex_ is held (current_crl takes it), which covers the unlocked writes to
// signatures_ and the crl_ fields.
std::int32_t Responder::sign_crl(std::int64_t now) {
    // The revision is read before the entries: a revocation landing between the two leaves
    // crl_revision_ behind the source, so the next current_crl signs again.
    const std::uint64_t revision = source_.revision();
    const std::vector<crl_entry> entries = source_.revoked();
    const std::vector<std::uint8_t> number = source_.next_crl_number();
    const x509::Certificate& ca = signer_.ca;
    const crl_issuer issuer{signer_.algorithm, ca.bytes(ca.subject.der),
                            ca.bytes(ca.extensions.subject_key_id), ca.bytes(ca.key.key)};
    std::vector<std::uint8_t> crl;
    // On failure nothing is stored, and any previous CRL stays in place.
    if (const std::int32_t rc = build_ca_crl(issuer, signer_.ca_key, now, now + times_.crl_seconds,
                                             number, entries, &crl);
        rc != 0)
        return rc;
    ++signatures_;
    crl_ = std::move(crl);
    crl_this_update_ = now;
    // Example: with the default crl_seconds of 604800, a CRL signed at t carries nextUpdate t +
    // 604800 and is re-signed from t + 302400.
    crl_next_update_ = now + times_.crl_seconds;
    crl_revision_ = revision;
    return 0;
}

std::vector<std::uint8_t> Responder::current_crl(std::int64_t* next_update) {
    const std::lock_guard lock(mutex_);
    const std::int64_t now = now_seconds();
    // Signed again halfway through its life, so that a client that cached
    // it until nextUpdate never holds an expired one, and at once when a
    // revocation changed.
    if (crl_.empty() || now >= crl_this_update_ + times_.crl_seconds / 2 ||
        source_.revision() != crl_revision_)
        if (sign_crl(now) != 0 && crl_.empty())
            return {};
    *next_update = crl_next_update_;
    // This line is also reached when re-signing failed but an older CRL exists: that one is served
    // with its earlier nextUpdate.
    return crl_;
}

// Calls current_crl only so it re-signs when due; the CRL and nextUpdate it returns are discarded.
void Responder::refresh() {
    std::int64_t next = 0;
    current_crl(&next);
}

std::int32_t Responder::sign_answer(std::span<const ocsp_single_answer> answers,
                                    std::span<const std::uint8_t> nonce, std::int64_t now,
                                    std::vector<std::uint8_t>* out) {
    // One snapshot, so the key, algorithm, key hash and certificate all come from the same
    // Delegate even if set_responder runs meanwhile.
    const std::shared_ptr<const Delegate> delegated = delegate();
    ocsp_response_parts parts;
    // The defaults name the CA: its SHA-1 key hash as responder ID, its key and its algorithm. A
    // delegate replaces all three and adds its certificate.
    parts.responder_key_hash = ca_key_hash_;
    parts.produced_at = now;
    parts.answers = answers;
    parts.nonce = nonce;
    const keys::PrivateKey* key = &signer_.ca_key;
    parts.algorithm = signer_.algorithm;
    if (delegated) {
        key = &delegated->key;
        parts.algorithm = delegated->algorithm;
        parts.responder_key_hash = delegated->key_hash;
        parts.signer_certificate = delegated->certificate.der;
    }
    // Signing runs without mutex_, so concurrent requests sign in parallel; only the counter
    // update is locked.
    const std::int32_t rc = build_ocsp_response(parts, *key, out);
    if (rc == 0) {
        const std::lock_guard lock(mutex_);
        ++signatures_;
    }
    return rc;
}

std::vector<std::uint8_t> Responder::answer_ocsp(std::span<const std::uint8_t> der) {
    x509::OcspRequest request;
    // A request that does not parse gets a malformedRequest response; answer_ocsp always returns a
    // response body.
    if (x509::read_ocsp_request(der, &request) != 0)
        return ocsp_error_response(kMalformedRequest);
    const std::int64_t now = now_seconds();
    std::vector<ocsp_single_answer> answers;
    std::vector<SerialStatus> statuses;
    for (const x509::CertId& id : request.ids) {
        const auto name = request.bytes(id.name_hash), key = request.bytes(id.key_hash);
        // A SHA-1 CertID is compared with the SHA-1 pair, any other with the SHA-256 pair; a
        // CertID whose hash is none is refused.
        const bool sha1 = id.hash == x509::HashAlg::sha1;
        const auto& our_name = sha1 ? ca_name_sha1_ : ca_name_sha256_;
        const auto& our_key = sha1 ? ca_key_sha1_ : ca_key_sha256_;
        // Another CA's certificate: this responder has no authority over it.
        if (id.hash == x509::HashAlg::none || !same_bytes(name, our_name) ||
            !same_bytes(key, our_key))
            return ocsp_error_response(kUnauthorized);
        const SerialStatus s = source_.status(request.bytes(id.serial));
        // Statuses are kept beside the answers because the cache compares the whole SerialStatus
        // (status, revocation time and reason).
        statuses.push_back(s);
        ocsp_single_answer a;
        a.cert_id = request.bytes(id.whole);
        a.status = s.status;
        a.revoked_at = s.revoked_at;
        a.reason = s.reason;
        // Example: with the default ocsp_seconds of 86400, an answer produced at t is valid until
        // t + 86400.
        a.this_update = now;
        a.next_update = now + times_.ocsp_seconds;
        answers.push_back(a);
    }
    // The cache key is the CertID's DER bytes, used only for a single-CertID request; multi-ID
    // requests get an empty key and are never cached.
    const std::string id_key =
        answers.size() == 1 ? std::string(answers[0].cert_id.begin(), answers[0].cert_id.end())
                            : std::string();
    // A cached answer is reused only without a nonce, with an unchanged status and before half its
    // lifetime: at 86400 s, one produced at t is served through t + 43199 and replaced at t +
    // 43200.
    if (!request.nonce && answers.size() == 1) {
        const std::lock_guard lock(mutex_);
        const auto cached = answers_.find(id_key);
        if (cached != answers_.end() && cached->second.status == statuses[0] &&
            now < cached->second.produced_at + times_.ocsp_seconds / 2)
            return cached->second.der;
    }
    // The request's nonce bytes are echoed into the signed response; without one the span is
    // empty.
    const std::span<const std::uint8_t> nonce =
        request.nonce ? request.bytes(*request.nonce) : std::span<const std::uint8_t>();
    std::vector<std::uint8_t> out;
    // A signing failure yields internalError, and nothing is cached.
    if (sign_answer(answers, nonce, now, &out) != 0)
        return ocsp_error_response(kInternalError);
    // The cache lookup and this store take the lock separately, so two identical requests arriving
    // together may both sign; the later store replaces the earlier one.
    if (!request.nonce && answers.size() == 1) {
        const std::lock_guard lock(mutex_);
        answers_[id_key] = CachedAnswer{statuses[0], now, out};
    }
    return out;
}

HttpResponse Responder::handle(const HttpRequest& request) {
    // The query is dropped except under "/ocsp/": "/crl?x=1" becomes "/crl" and "/ocsp?x" becomes
    // "/ocsp", since its first six characters are "/ocsp?".
    std::string_view path = request.target;
    if (const std::size_t query = path.find('?');
        query != std::string_view::npos && path.substr(0, 6) != "/ocsp/")
        path = path.substr(0, query);
    // Each route checks the method before doing any work; a wrong method gets a 405.
    if (path == "/ca.crt") {
        if (request.method != "GET")
            return not_allowed("GET");
        return der_response("application/pkix-cert", signer_.ca.der);
    }
    if (path == "/crl") {
        if (request.method != "GET")
            return not_allowed("GET");
        std::int64_t next_update = 0;
        // An empty CRL means none was ever signed successfully.
        std::vector<std::uint8_t> crl = current_crl(&next_update);
        if (crl.empty())
            return text_response(500, "the CRL could not be signed");
        HttpResponse out = der_response("application/pkix-crl", std::move(crl));
        // Example: a nextUpdate three days ahead gives max-age=259200; one already past gives 0.
        const std::int64_t left = std::max<std::int64_t>(0, next_update - now_seconds());
        out.headers.emplace_back("Cache-Control", "public, max-age=" + std::to_string(left));
        out.headers.emplace_back("Expires", http_date(next_update));
        return out;
    }
    // A bare "/ocsp/" matches here before the GET branch below, so a GET to it gets a 405.
    if (path == "/ocsp" || path == "/ocsp/") {
        if (request.method != "POST")
            return not_allowed("POST");
        if (request.content_type != "application/ocsp-request")
            return text_response(415, "unsupported media type: application/ocsp-request expected");
        // OCSP-level errors travel inside the response body, with the same content type as
        // answers.
        return der_response("application/ocsp-response", answer_ocsp(request.body));
    }
    if (path.substr(0, 6) == "/ocsp/") {
        if (request.method != "GET")
            return not_allowed("GET");
        std::vector<std::uint8_t> der;
        // A path that does not decode gets a malformedRequest OCSP response, not an HTTP error.
        if (!ocsp_get_request(path.substr(6), &der))
            return der_response("application/ocsp-response",
                                ocsp_error_response(kMalformedRequest));
        // The max-age set below is half of ocsp_seconds (43200 s by default), the span for which
        // answer_ocsp reuses a cached answer; error responses get it too.
        HttpResponse out = der_response("application/ocsp-response", answer_ocsp(der));
        // A GET answer may be cached by the web's caches (RFC 6960 A.1).
        out.headers.emplace_back("Cache-Control",
                                 "public, max-age=" + std::to_string(times_.ocsp_seconds / 2));
        return out;
    }
    // Every other path, whatever the method.
    return text_response(404, "not found");
}

} // namespace server
