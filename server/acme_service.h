#pragma once
// The ACME server (RFC 8555, with IP identifiers per RFC 8738): accounts,
// orders, authorizations with the http-01 challenge, finalize through the
// CA's own issuing code, certificate download and revocation. Its state
// lives in the CA's store, so that a restarted server continues every
// pending order. Requests come as plain values (server/http.h); TLS and the
// sockets are the HTTP server's business.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ca/issuance.h"
#include "ca/store.h"
#include "server/acme_jws.h"
#include "server/http.h"
#include "x509/read/cert_record.h"

namespace server::acme {

struct Config {
    // Where clients reach us, without a final slash: "https://127.0.0.1:8443".
    std::string base_url;
    std::string website;
    // Lifetime of issued certificates, in days.
    std::int32_t days = 90;
    // How the CA signs (its folder, ca.key's passphrase, the database).
    std::string ca_folder;
    const keys::Passphrase* ca_passphrase = nullptr;
    std::string db_url;
    // http-01: the address each name is reached at instead of resolving it
    // (--resolve), and the port (80 unless a test says otherwise).
    std::map<std::string, std::string> resolve;
    std::uint16_t http01_port = 80;
    std::chrono::milliseconds validation_timeout{10000};
    std::size_t validation_max_body = 8 * 1024;
    // Orders one account may make in an hour before it is told to wait.
    std::int64_t orders_per_hour = 300;
};

class Service {
  public:
    // The store is the CA's; the service takes turns on it with its own lock.
    Service(Config config, x509::Certificate ca, certificate_store& store);

    // Routes every request under /acme/.
    HttpResponse handle(const HttpRequest& request);

    // The directory's URL.
    std::string directory_url() const { return config_.base_url + "/acme/directory"; }

  private:
    struct Account;
    struct Context; // one verified request
    HttpResponse route(const HttpRequest& request, const std::string& path);
    HttpResponse directory() const;
    HttpResponse new_nonce(const HttpRequest& request);
    HttpResponse new_account(const Context& c);
    HttpResponse account(const Context& c, const std::string& id);
    HttpResponse new_order(const Context& c);
    HttpResponse order(const Context& c, const std::string& id);
    HttpResponse finalize(const Context& c, const std::string& id);
    HttpResponse authorization(const Context& c, const std::string& id);
    HttpResponse challenge(const Context& c, const std::string& id);
    HttpResponse certificate(const Context& c, const std::string& serial);
    HttpResponse revoke(const Context& c);

    // Reads and verifies a POST: content type, JWS, nonce, url, key.
    std::optional<Problem> verify(const HttpRequest& request, bool jwk_allowed, Context* out);
    std::string fresh_nonce();
    HttpResponse error(const Problem& p);
    HttpResponse json_response(unsigned status, const nlohmann::json& body);

    nlohmann::json load(const std::string& kind, const std::string& id, std::string* owner);
    // An object of the account that signed: 404 when there is none, 403
    // when another account owns it.
    nlohmann::json owned(const Context& c, const std::string& kind, const std::string& id);
    void save(const std::string& kind, const std::string& id, const std::string& owner,
              const std::string& lookup, const nlohmann::json& body);
    // An order's status from its authorizations, stored when it changed.
    nlohmann::json refreshed_order(const std::string& id, nlohmann::json order,
                                   const std::string& owner);
    nlohmann::json order_view(const std::string& id, const nlohmann::json& order) const;
    nlohmann::json authz_view(const std::string& id, const nlohmann::json& authz) const;
    nlohmann::json challenge_view(const std::string& id, const nlohmann::json& authz) const;
    std::optional<Problem> validate_http01(const nlohmann::json& authz,
                                           const std::string& thumbprint);
    std::string url(const std::string& path) const { return config_.base_url + "/acme/" + path; }

    Config config_;
    x509::Certificate ca_;
    certificate_store& store_;
    std::mutex mutex_; // the store's connection is one per process
    // Held from reading an order as ready to recording it as processing, so
    // that two finalize requests for one order on the server's two threads
    // cannot both issue.
    std::mutex finalize_mutex_;
};

} // namespace server::acme
