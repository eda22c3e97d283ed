/*
 * Makes one plain-HTTP request and returns either the status and body of the answer or a reason
 * there was none. parse_url splits the URL into host, port and target, and http_fetch builds a GET
 * or POST from them. The request runs as a chain on a private io_context: resolve, connect, write,
 * read, where each step starts the next only on success and records the error otherwise. The whole
 * run is cut off at the timeout. Only a completed read sets the done flag and lets the parsed
 * answer out.
 */
#include "server/http_client.h"

#include <optional>

// Boost 1.74's Asio uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace server {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

struct Url {
    std::string host;
    std::string port = "80";
    std::string target = "/";
};

// http://host[:port][/path]; https and anything else are refused.
bool parse_url(const std::string& url, Url* out) {
    constexpr std::string_view scheme = "http://";
    if (url.size() <= scheme.size() || url.compare(0, scheme.size(), scheme) != 0)
        return false;
    const std::string rest = url.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    // With no slash, substr(0, npos) takes the whole rest as the authority and the target stays
    // "/".
    std::string authority = rest.substr(0, slash);
    if (slash != std::string::npos)
        out->target = rest.substr(slash);
    // A URL with userinfo ("user@host") is refused rather than split.
    if (authority.empty() || authority.find('@') != std::string::npos)
        return false;
    std::size_t colon = authority.rfind(':');
    // In a bracketed IPv6 literal the inner colons belong to the address, so only a colon right
    // after ']' starts the port. For "[::1]:8080", close is 4 and colon is 5, giving host "::1"
    // and port "8080".
    if (authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos)
            return false;
        colon = close + 1 < authority.size() && authority[close + 1] == ':' ? close + 1
                                                                            : std::string::npos;
        out->host = authority.substr(1, close - 1);
    } else {
        out->host = authority.substr(0, colon);
    }
    if (colon != std::string::npos) {
        out->port = authority.substr(colon + 1);
        // The port must be one to five decimal digits.
        if (out->port.empty() || out->port.size() > 5 ||
            out->port.find_first_not_of("0123456789") != std::string::npos)
            return false;
    }
    return !out->host.empty();
}

} // namespace

FetchResult http_fetch(const std::string& url, std::span<const std::uint8_t> body,
                       const std::string& content_type, const FetchLimits& limits,
                       const std::string& host_header) {
    FetchResult result;
    Url u;
    if (!parse_url(url, &u)) {
        result.error = "not an http:// URL";
        return result;
    }
    net::io_context ioc;
    tcp::resolver resolver(ioc);
    beast::tcp_stream stream(ioc);
    beast::flat_buffer buffer;
    http::response_parser<http::vector_body<std::uint8_t>> parser;
    // An answer longer than max_body makes the read fail with body_limit, which is reported
    // further below.
    parser.body_limit(limits.max_body);
    http::request<http::vector_body<std::uint8_t>> request(
        body.empty() ? http::verb::get : http::verb::post, u.target, 11);
    request.set(http::field::host, host_header.empty() ? u.host : host_header);
    request.set(http::field::user_agent, "certivane");
    // One request per connection, so the server ends the exchange after its answer.
    request.set(http::field::connection, "close");
    if (!body.empty()) {
        request.set(http::field::content_type, content_type);
        request.body().assign(body.begin(), body.end());
    }
    request.prepare_payload();
    beast::error_code failure;
    bool done = false;

    // This deadline covers connect, write and read, but not the resolve.
    stream.expires_after(limits.timeout);
    resolver.async_resolve(
        u.host, u.port, [&](beast::error_code ec, const tcp::resolver::results_type& endpoints) {
            if (ec) {
                failure = ec;
                return;
            }
            stream.async_connect(endpoints, [&](beast::error_code ec2, const tcp::endpoint&) {
                if (ec2) {
                    failure = ec2;
                    return;
                }
                http::async_write(stream, request, [&](beast::error_code ec3, std::size_t) {
                    if (ec3) {
                        failure = ec3;
                        return;
                    }
                    http::async_read(stream, buffer, parser,
                                     [&](beast::error_code ec4, std::size_t) {
                                         failure = ec4;
                                         // Only a successful read marks the exchange done; any
                                         // failure leaves its code for the message.
                                         done = !ec4;
                                     });
                });
            });
        });
    // The resolver is not under the stream's deadline; the whole run is.
    ioc.run_for(limits.timeout);
    // This also covers run_for returning before the chain finished, in which case failure is still
    // empty and the text is "timed out".
    if (!done) {
        result.error = failure ? failure.message() : "timed out";
        if (failure == http::error::body_limit)
            result.error =
                "the answer is larger than " + std::to_string(limits.max_body) + " bytes";
        return result;
    }
    // A non-200 status is still returned with an empty error; ok() then reports false.
    result.status = parser.get().result_int();
    result.body = std::move(parser.get().body());
    return result;
}

} // namespace server
