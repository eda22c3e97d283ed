#pragma once
// The HTTP/1.1 server behind `serve`, on Boost.Beast: keep-alive, bounded
// header and body sizes (431 and 413), a deadline for each request so that a
// slow client cannot hold a connection, a bound on open connections, one
// log line per request on standard error, and a clean stop on SIGINT or
// SIGTERM. What a request means is the handler's business.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/http.h"

namespace server {

struct ServerLimits {
    std::size_t max_header = 8 * 1024;
    std::size_t max_body = 64 * 1024;
    std::chrono::milliseconds request_timeout{10000};
    std::size_t max_connections = 512;
    unsigned threads = 2;
};

// Called from the server's threads at once: it must be thread-safe.
using Handler = std::function<HttpResponse(const HttpRequest&)>;

class HttpServer {
  public:
    HttpServer(Handler handler, ServerLimits limits);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens; an empty text, or why not ("address in use").
    std::string listen(const std::string& address, std::uint16_t port);
    // Speaks TLS on every connection from now on, with this certificate
    // chain and key (PEM); an empty text, or why not.
    std::string use_tls(const std::string& chain_pem, const std::string& key_pem);
    // The port bound (the one chosen when 0 was asked for).
    std::uint16_t port() const;
    // Calls task every period on a server thread (re-signing before expiry).
    void every(std::chrono::seconds period, std::function<void()> task);
    // Serves until SIGINT, SIGTERM or stop().
    void run();
    void stop();

    struct State;

  private:
    // The I/O context outlives every handler and session it holds; the
    // sessions share the state.
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "127.0.0.1:8080" or "[::1]:8080" into address and port; false for
// anything else.
bool split_listen_address(const std::string& text, std::string* address, std::uint16_t* port);

} // namespace server
