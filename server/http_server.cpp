/*
 * Serves HTTP/1.1 on Boost.Beast for a caller-supplied handler. A shared State holds the handler,
 * limits, acceptor, signal set, optional TLS context, connection count and periodic timers, and
 * Impl owns the io_context that State refers to. listen binds and installs signal handling,
 * use_tls and every configure TLS and timers, and run starts the accept loop and runs the context
 * on limits.threads threads. Each accepted socket becomes a Session that reads a request under a
 * deadline, passes it to the handler, writes the answer and repeats while keep-alive holds. stop
 * posts a task that closes the acceptor, cancels the signals and timers, and stops the context.
 */
#include "server/http_server.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

// Boost 1.74's Asio uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

HttpResponse text_response(unsigned status, const std::string& text) {
    HttpResponse out;
    out.status = status;
    out.content_type = "text/plain; charset=utf-8";
    out.body.assign(text.begin(), text.end());
    // A newline always ends the body, so "not found" is sent as "not found\n".
    out.body.push_back('\n');
    return out;
}

// Held by shared_ptr in sessions, accept handlers and timer handlers, so it lives as long as any
// of them is pending.
struct HttpServer::State {
    explicit State(net::io_context& context) : ioc(context) {}
    Handler handler;
    ServerLimits limits;
    net::io_context& ioc;
    tcp::acceptor acceptor{ioc};
    net::signal_set signals{ioc};
    // Guards against a second listen call adding the signals again and queuing a second wait.
    bool signals_taken = false;
    // Incremented in accept and decremented in the Session destructor, from several threads.
    std::atomic<std::size_t> connections{0};
    // Set: every connection speaks TLS first.
    std::unique_ptr<net::ssl::context> tls;
    // unique_ptr keeps each timer's address fixed as the vector grows, because schedule keeps a
    // raw pointer to it; stop cancels them all through this list.
    std::vector<std::unique_ptr<net::steady_timer>> timers;
};

namespace {

using State = HttpServer::State;
using Body = http::vector_body<std::uint8_t>;

// One line per request, written with one call so that the lines of several
// threads never interleave. A target is the client's text: long ones are
// cut and control characters shown as '?'.
void log_request(std::string_view method, std::string_view target, unsigned status,
                 std::chrono::steady_clock::time_point started) {
    // Targets are cut at 120 characters and marked with "...".
    std::string shown(target.substr(0, 120));
    if (target.size() > 120)
        shown += "...";
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    // A request that failed before its header was parsed has no method or target and logs "-" for
    // each.
    std::fprintf(stderr, "%s %s %u %.1f ms\n", method.empty() ? "-" : std::string(method).c_str(),
                 shown.empty() ? "-" : shown.c_str(), status, ms);
}

using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// One connection, plain (beast::tcp_stream) or TLS (TlsStream): the same
// requests and limits either way; TLS only adds its handshake, which is
// under the request deadline too.
template <typename Stream> class Session : public std::enable_shared_from_this<Session<Stream>> {
  public:
    // deadline_ takes the stream's executor, the strand chosen in accept, so the timer handler and
    // the read handler of one session never run at once; this relies on stream_ being declared
    // before deadline_.
    Session(tcp::socket socket, std::shared_ptr<State> state)
        : stream_(make_stream(std::move(socket), *state)), deadline_(stream_.get_executor()),
          state_(std::move(state)) {}
    // Runs when the last pending handler drops its shared_ptr, so the count covers every session
    // that still has work outstanding.
    ~Session() { state_->connections.fetch_sub(1); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void start() {
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            // The handshake is bounded by the stream's own timeout; read() later replaces that
            // with the timer.
            beast::get_lowest_layer(stream_).expires_after(state_->limits.request_timeout);
            stream_.async_handshake(net::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (ec)
                                            return self->close();
                                        self->read();
                                    });
        } else {
            // Starts the first read on the session's strand rather than on the accept handler's.
            net::dispatch(stream_.get_executor(),
                          beast::bind_front_handler(&Session::read, this->shared_from_this()));
        }
    }

  private:
    using std::enable_shared_from_this<Session<Stream>>::shared_from_this;

    static Stream make_stream(tcp::socket socket, State& state) {
        if constexpr (std::is_same_v<Stream, TlsStream>)
            return Stream(std::move(socket), *state.tls);
        else
            return Stream(std::move(socket));
    }
    beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

    void read() {
        // Each request gets a fresh parser, because one parser reads one message.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(state_->limits.max_header));
        parser_->body_limit(state_->limits.max_body);
        // The whole request, headers and body, within one deadline: a client
        // that trickles bytes is cut off like one that sends nothing. The
        // stream's own timeout would close the socket; this one leaves it
        // open to say 408.
        lowest().expires_never();
        timed_out_ = false;
        deadline_.expires_after(state_->limits.request_timeout);
        deadline_.async_wait([self = shared_from_this()](beast::error_code ec) {
            // A cancelled wait (on_read called cancel) does nothing. A real expiry marks the
            // timeout and cancels the socket's operations, so the pending read completes with an
            // error that on_read turns into a timeout.
            if (ec)
                return;
            self->timed_out_ = true;
            beast::error_code ignored;
            self->lowest().socket().cancel(ignored);
        });
        started_ = std::chrono::steady_clock::now();
        http::async_read(stream_, buffer_, *parser_,
                         beast::bind_front_handler(&Session::on_read, shared_from_this()));
    }

    void on_read(beast::error_code ec, std::size_t) {
        // Whatever error the read returned, a fired deadline is reported as a timeout.
        deadline_.cancel();
        if (timed_out_)
            ec = beast::error::timeout;
        // A peer that ends or drops the connection gets no answer.
        if (ec == http::error::end_of_stream || ec == net::error::connection_reset ||
            ec == net::error::eof || ec == net::ssl::error::stream_truncated)
            return close();
        std::string method, target;
        // The method and target exist only once the header is parsed; they are used for the log
        // line and for error answers.
        if (parser_->is_header_done()) {
            method = std::string(parser_->get().method_string());
            target = std::string(parser_->get().target());
        }
        if (ec == beast::error::timeout) {
            // An idle keep-alive connection just ends; a started request is told.
            if (!parser_->got_some())
                return close();
            return fail(408, "request timeout", method, target);
        }
        // These size limits produce answers that close the connection, because fail passes
        // keep_alive as false.
        if (ec == http::error::header_limit)
            return fail(431, "request header fields too large", method, target);
        if (ec == http::error::body_limit)
            return fail(413, "payload too large", method, target);
        if (ec) {
            // Other errors of the HTTP parser's category get 400; socket-level errors just close
            // the connection.
            if (ec.category() == beast::error_code(http::error::bad_target).category())
                return fail(400, "bad request", method, target);
            return close();
        }
        auto& message = parser_->get();
        HttpRequest request;
        request.method = std::move(method);
        request.target = std::move(target);
        request.content_type = std::string(message[http::field::content_type]);
        request.body = std::move(message.body());
        HttpResponse response;
        // An exception from the handler becomes a 500, and the connection still follows the
        // request's keep-alive.
        try {
            response = state_->handler(request);
        } catch (const std::exception&) {
            response = text_response(500, "internal server error");
        }
        write(std::move(response), message.keep_alive(), request.method, request.target);
    }

    void fail(unsigned status, const std::string& text, const std::string& method,
              const std::string& target) {
        write(text_response(status, text), false, method, target);
    }

    void write(HttpResponse response, bool keep_alive, const std::string& method,
               const std::string& target) {
        // The handler's numeric status is cast directly to Beast's status enum and sent as
        // HTTP/1.1.
        auto message =
            std::make_shared<http::response<Body>>(static_cast<http::status>(response.status), 11);
        message->set(http::field::server, "certivane");
        if (!response.content_type.empty())
            message->set(http::field::content_type, response.content_type);
        // insert rather than set lets the handler send the same header name more than once.
        for (const auto& [name, value] : response.headers)
            message->insert(name, value);
        message->body() = std::move(response.body);
        message->keep_alive(keep_alive);
        message->prepare_payload();
        // The time logged runs from the start of reading to the answer being built; it does not
        // include sending.
        log_request(method, target, response.status, started_);
        // The write is bounded by the stream timeout; the next read() clears it with
        // expires_never.
        lowest().expires_after(state_->limits.request_timeout);
        http::async_write(stream_, *message,
                          [self = shared_from_this(), message](beast::error_code ec, std::size_t) {
                              if (ec || !message->keep_alive())
                                  return self->close();
                              self->read();
                          });
    }

    void close() {
        beast::error_code ec;
        // Sends FIN before closing; errors are ignored because the socket is closed either way.
        lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
        lowest().close();
    }

    Stream stream_;
    net::steady_timer deadline_;
    bool timed_out_ = false;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<Body>> parser_;
    std::shared_ptr<State> state_;
    std::chrono::steady_clock::time_point started_;
};

// Every accepted socket gets its own strand. The loop re-arms after each outcome, including
// errors, and ends only when stop has closed the acceptor.
void accept(const std::shared_ptr<State>& state) {
    state->acceptor.async_accept(
        net::make_strand(state->ioc), [state](beast::error_code ec, tcp::socket socket) {
            if (!state->acceptor.is_open())
                return;
            if (!ec) {
                // Past the bound a connection is closed at once rather than
                // left to wait on resources the others hold.
                if (state->connections.fetch_add(1) >= state->limits.max_connections) {
                    state->connections.fetch_sub(1);
                    beast::error_code ignored;
                    socket.close(ignored);
                } else if (state->tls) {
                    std::make_shared<Session<TlsStream>>(std::move(socket), state)->start();
                } else {
                    std::make_shared<Session<beast::tcp_stream>>(std::move(socket), state)->start();
                }
            }
            accept(state);
        });
}

// The timer is re-armed only after the task returns, so the period runs from the end of one call
// to the start of the next. A cancelled wait ends the loop.
void schedule(const std::shared_ptr<State>& state, net::steady_timer* timer,
              std::chrono::seconds period, const std::shared_ptr<std::function<void()>>& task) {
    timer->expires_after(period);
    timer->async_wait([state, timer, period, task](beast::error_code ec) {
        if (ec)
            return;
        (*task)();
        schedule(state, timer, period, task);
    });
}

} // namespace

struct HttpServer::Impl {
    // Declared first, destroyed last: its pending handlers hold the state.
    net::io_context ioc;
    // Built after ioc, because State holds a reference to it.
    std::shared_ptr<State> state = std::make_shared<State>(ioc);
};

HttpServer::HttpServer(Handler handler, ServerLimits limits) : impl_(std::make_unique<Impl>()) {
    impl_->state->handler = std::move(handler);
    impl_->state->limits = limits;
}

HttpServer::~HttpServer() = default;

std::string HttpServer::listen(const std::string& address, std::uint16_t port) {
    const std::shared_ptr<State>& state = impl_->state;
    // Taken from here on, not only once serving: a stop asked for while the
    // first CRL is signed, or just after "Serving" is said, still ends
    // cleanly as soon as the server runs.
    if (!state->signals_taken) {
        state->signals_taken = true;
        state->signals.add(SIGINT);
        state->signals.add(SIGTERM);
        // A signal calls stop(), which makes run() return.
        state->signals.async_wait([this](beast::error_code failed, int) {
            if (!failed)
                stop();
        });
    }
    beast::error_code ec;
    // Only a literal IP address is accepted; names are not resolved.
    const net::ip::address ip = net::ip::make_address(address, ec);
    if (ec)
        return "not an IP address: " + address;
    const tcp::endpoint endpoint(ip, port);
    tcp::acceptor& a = state->acceptor;
    if (a.open(endpoint.protocol(), ec); ec)
        return ec.message();
    // reuse_address lets a restarted server bind a port that still has old connections in
    // TIME_WAIT.
    if (a.set_option(net::socket_base::reuse_address(true), ec); ec)
        return ec.message();
    if (a.bind(endpoint, ec); ec)
        return ec.message();
    if (a.listen(net::socket_base::max_listen_connections, ec); ec)
        return ec.message();
    return {};
}

std::string HttpServer::use_tls(const std::string& chain_pem, const std::string& key_pem) {
    // Only TLS 1.2 and later remain enabled. On any error the previous TLS setting is kept, and
    // accept decides plain or TLS per connection from whatever is set at that moment.
    auto context = std::make_unique<net::ssl::context>(net::ssl::context::tls_server);
    beast::error_code ec;
    context->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                             net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                             net::ssl::context::no_tlsv1_1,
                         ec);
    if (!ec)
        context->use_certificate_chain(net::buffer(chain_pem), ec);
    if (!ec)
        context->use_private_key(net::buffer(key_pem), net::ssl::context::pem, ec);
    if (ec)
        return ec.message();
    impl_->state->tls = std::move(context);
    return {};
}

std::uint16_t HttpServer::port() const {
    const std::shared_ptr<State>& state = impl_->state;
    beast::error_code ec;
    const tcp::endpoint endpoint = state->acceptor.local_endpoint(ec);
    // Returns 0 when the acceptor is not open.
    return ec ? 0 : endpoint.port();
}

void HttpServer::every(std::chrono::seconds period, std::function<void()> task) {
    const std::shared_ptr<State>& state = impl_->state;
    // The first call comes one period after every() is called, once the context is running.
    state->timers.push_back(std::make_unique<net::steady_timer>(state->ioc));
    schedule(state, state->timers.back().get(), period,
             std::make_shared<std::function<void()>>(std::move(task)));
}

void HttpServer::run() {
    const std::shared_ptr<State>& state = impl_->state;
    // Besides the calling thread, threads minus one more threads run the context; 0 counts as 1.
    // The pending accept keeps the context busy until stop.
    accept(state);
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < std::max(1u, state->limits.threads); ++i)
        threads.emplace_back([state] { state->ioc.run(); });
    state->ioc.run();
    for (std::thread& t : threads)
        t.join();
}

void HttpServer::stop() {
    // Posting moves the shutdown onto a context thread, so it can be called from the signal
    // handler or from any other thread. ioc.stop makes every run() return without waiting for open
    // sessions.
    net::post(impl_->ioc, [state = impl_->state] {
        beast::error_code ec;
        state->acceptor.close(ec);
        state->signals.cancel(ec);
        for (const auto& timer : state->timers)
            timer->cancel();
        state->ioc.stop();
    });
}

bool split_listen_address(const std::string& text, std::string* address, std::uint16_t* port) {
    const std::size_t colon = text.rfind(':');
    // A port of more than five characters makes text.size() - colon exceed 6 and is refused.
    if (colon == std::string::npos || colon + 1 == text.size() || text.size() - colon > 6)
        return false;
    std::string host = text.substr(0, colon);
    // An IPv6 address needs brackets, so "::1:80" is refused instead of being read as host "::1"
    // and port 80.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string::npos)
        return false;
    if (host == "localhost")
        host = "127.0.0.1";
    unsigned value = 0;
    // At most five digits are read, so value cannot overflow; "70000" passes this loop and fails
    // the 65535 check. Port 0 is accepted and leaves the choice to the system, which port() then
    // reports.
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    if (value > 65535)
        return false;
    beast::error_code ec;
    // The host, after "localhost" is mapped, must parse as an IP address.
    net::ip::make_address(host, ec);
    if (ec)
        return false;
    *address = host;
    *port = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace server
