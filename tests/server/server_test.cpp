// The revocation server on a free loopback port, in this process, with the
// revocation facts given by the test: openssl's OCSP client and CRL reader
// and python3-cryptography judge the answers; hostile clients get a clear
// status and the server keeps serving.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "codec/base64.h"
#include "der/oids.h"
#include "keys/key_reader.h"
#include "server/http_server.h"
#include "server/responder.h"
#include "support/command.h"
#include "support/oracle_files.h"
#include "x509/read/cert_files.h"
#include "x509/read/crl_record.h"
#include "x509/read/ocsp_record.h"
#include "x509/write/ocsp_writer.h"

namespace {

const std::string kOpenssl = CERTIVANE_OPENSSL;

// Holds revocation facts that the test sets and the server thread reads; every member takes
// mutex_, because set runs on the test's thread while requests are served on the server's.
class TestSource : public server::RevocationSource {
  public:
    server::SerialStatus status(std::span<const std::uint8_t> serial) override {
        const std::lock_guard lock(mutex_);
        // Serials are keyed by their bytes held in a std::string, so {0x01, 0x23} and {0x01, 0x23,
        // 0x00} are different keys. An unknown serial gets a default SerialStatus, which the
        // openssl test expects to be shown as unknown.
        const auto found = statuses_.find(std::string(serial.begin(), serial.end()));
        return found == statuses_.end() ? server::SerialStatus{} : found->second;
    }
    std::vector<crl_entry> revoked() override {
        const std::lock_guard lock(mutex_);
        std::vector<crl_entry> out;
        // Lists only the revoked serials, in the map's byte order, each with its time and reason
        // and std::nullopt for the last field.
        for (const auto& [serial, s] : statuses_)
            if (s.status == ocsp_cert_status::revoked)
                out.push_back(
                    {{serial.begin(), serial.end()}, s.revoked_at, s.reason, std::nullopt});
        return out;
    }
    std::uint64_t revision() override {
        const std::lock_guard lock(mutex_);
        return revision_;
    }
    std::vector<std::uint8_t> next_crl_number() override {
        const std::lock_guard lock(mutex_);
        // Increments before encoding, so the first call gives 1, the next 2, and the numbers rise
        // with each call.
        return unsigned_integer_content(++number_);
    }
    void set(std::vector<std::uint8_t> serial, server::SerialStatus s) {
        const std::lock_guard lock(mutex_);
        statuses_[std::string(serial.begin(), serial.end())] = s;
        // Each change bumps revision. The cache tests expect the responder to sign again only
        // after such a change.
        ++revision_;
    }

  private:
    std::mutex mutex_;
    std::map<std::string, server::SerialStatus> statuses_;
    std::uint64_t revision_ = 0;
    std::uint64_t number_ = 0;
};

// A CA made by openssl, once for the binary.
struct Ca {
    // Members initialize in declaration order, so dir exists before the paths are named and before
    // the constructor body runs.
    test_support::TempDir dir{"certivane-server-"};
    std::string cert_path = dir.file("ca.pem");
    std::string key_path = dir.file("ca.key");
    std::string other_path = dir.file("other.pem");
    x509::Certificate cert;
    keys::PrivateKey key;
    Ca() {
        // The CA is self-signed, with a critical CA:TRUE and a keyUsage that allows signing
        // certificates and CRLs.
        const std::string args = " -subj '/CN=Server Test CA' -days 3650 "
                                 "-addext basicConstraints=critical,CA:TRUE "
                                 "-addext keyUsage=critical,keyCertSign,cRLSign";
        run_command(kOpenssl + " req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes " +
                    "-keyout " + key_path + " -out " + cert_path + args + " 2>&1");
        // A second self-signed certificate with its own key, used only as an issuer the responder
        // does not answer for.
        run_command(kOpenssl + " req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes " +
                    "-keyout " + dir.file("other.key") + " -out " + other_path +
                    " -subj /CN=Other 2>&1");
        std::vector<x509::Certificate> certs;
        EXPECT_EQ(x509::read_certificate_file(cert_path, &certs), 0);
        // at(0) throws if the file held no certificate.
        cert = certs.at(0);
        EXPECT_EQ(keys::read_private_key_file(key_path, &key), 0);
    }
};

const Ca& ca() {
    // A function-local static: it is made on the first call and shared by every test and every
    // Running.
    static const Ca made;
    return made;
}

// The server running on its own thread while the test talks to it.
class Running {
  public:
    explicit Running(server::ServerLimits limits = test_limits()) {
        server::Signer signer;
        signer.ca = ca().cert;
        keys::PrivateKey copy;
        // The key is read again from its file into a fresh PrivateKey and then moved into the
        // signer.
        EXPECT_EQ(keys::read_private_key_file(ca().key_path, &copy), 0);
        signer.ca_key = std::move(copy);
        signer.algorithm = x509::SigAlg::ecdsa_sha256;
        // TestSource holds a mutex, so it can be neither copied nor moved; the responder is handed
        // this member itself, which is why the server must stop before the member goes away.
        responder_ = std::make_unique<server::Responder>(std::move(signer), source,
                                                         server::ResponderTimes{});
        http_ = std::make_unique<server::HttpServer>(
            [this](const server::HttpRequest& r) { return responder_->handle(r); }, limits);
        // Port 0 lets the kernel pick a free port, and port() reads it back after listen; listen
        // is expected to return an empty string on success.
        EXPECT_EQ(http_->listen("127.0.0.1", 0), "");
        port = http_->port();
        // run serves until stop is called. It runs on thread_ so that the test thread can act as
        // the client.
        thread_ = std::thread([this] { http_->run(); });
    }
    ~Running() {
        // Stopping and joining here ends the server thread before thread_, http_, responder_ and
        // source are destroyed, in reverse declaration order, after this body.
        http_->stop();
        thread_.join();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    static server::ServerLimits test_limits() {
        server::ServerLimits limits;
        // The limits are small so the hostile test can exceed them: a 5000-byte body against 4096,
        // a header line over 3000 bytes against 2048, and a stall cut off after one second.
        limits.max_body = 4096;
        limits.max_header = 2048;
        limits.request_timeout = std::chrono::milliseconds(1000);
        return limits;
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    server::Responder& responder() { return *responder_; }

    TestSource source;
    std::uint16_t port = 0;

  private:
    std::unique_ptr<server::Responder> responder_;
    std::unique_ptr<server::HttpServer> http_;
    std::thread thread_;
};

// Sends the bytes on a fresh connection and reads until the server closes
// it or nothing comes for `wait`.
std::string http_exchange(std::uint16_t port, const std::string& bytes,
                          std::chrono::milliseconds wait = std::chrono::milliseconds(3000),
                          std::chrono::milliseconds pause_after_send = {}) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect returns text that matches no status line, so the caller's check fails
    // visibly.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return "connect failed";
    }
    timeval tv{};
    // The wait becomes the receive timeout: 3000 ms gives 3 s and 0 µs, and 1500 ms would give 1 s
    // and 500000 µs.
    tv.tv_sec = static_cast<long>(wait.count() / 1000);
    tv.tv_usec = static_cast<long>((wait.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // If the server has already closed the connection, MSG_NOSIGNAL makes send return an error
        // instead of raising SIGPIPE; sending stops and whatever the server answered is still
        // read.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    // An optional pause before reading, zero by default.
    std::this_thread::sleep_for(pause_after_send);
    std::string out;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // 0 means the server closed the connection and -1 means a timeout or an error; either way,
        // whatever came so far is the answer.
        if (n <= 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

std::string get(std::uint16_t port, const std::string& path) {
    // Connection: close asks the server to end the connection after answering, so the read returns
    // without waiting out the timeout.
    return http_exchange(port, "GET " + path + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
}

std::string status_line(const std::string& response) {
    // Everything before the first CRLF, or the whole text when there is none, as with "connect
    // failed".
    return response.substr(0, response.find("\r\n"));
}

std::vector<std::uint8_t> body_of(const std::string& response) {
    // The body is everything after the first blank line, which is right only when the connection
    // carried one response.
    const std::size_t at = response.find("\r\n\r\n");
    if (at == std::string::npos)
        return {};
    return {response.begin() + static_cast<std::ptrdiff_t>(at + 4), response.end()};
}

// Returns the path, so one call can both write the file and name it.
std::string write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string ocsp_client(const Running& r, const std::string& serial,
                        const std::string& issuer = ca().cert_path, const std::string& extra = "") {
    // -resp_text prints the response, and 2>&1 brings openssl's verification lines into the
    // captured output; the CA file is what the response's signature is checked against.
    return run_command(kOpenssl + " ocsp " + extra + " -issuer " + issuer + " -serial " + serial +
                       " -url " + r.url("/ocsp") + " -CAfile " + ca().cert_path +
                       " -resp_text 2>&1");
}

std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// openssl's OCSP client: good, revoked with time and reason, unknown, the
// nonce echoed, and another CA's certificate refused as unauthorized.
TEST(Server, OpensslOcspClient) {
    Running r;
    // On openssl's command line, 0x0123 names the serial bytes {0x01, 0x23} set here.
    r.source.set({0x01, 0x23}, {ocsp_cert_status::good, 0, std::nullopt});
    r.source.set({0x45, 0x67},
                 {ocsp_cert_status::revoked, now() - 3600, der::RevocationReason::key_compromise});
    std::string out = ocsp_client(r, "0x0123");
    EXPECT_NE(out.find("Response verify OK"), std::string::npos) << out;
    EXPECT_NE(out.find("0x0123: good"), std::string::npos) << out;
    EXPECT_NE(out.find("OCSP Nonce"), std::string::npos) << out;
    // No WARNING line is expected anywhere in openssl's output.
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    out = ocsp_client(r, "0x4567");
    EXPECT_NE(out.find("0x4567: revoked"), std::string::npos) << out;
    EXPECT_NE(out.find("Reason: keyCompromise"), std::string::npos) << out;
    out = ocsp_client(r, "0x0999");
    EXPECT_NE(out.find("0x0999: unknown"), std::string::npos) << out;
    // Without a nonce, and with SHA-256 for the certificate ID, the answer must still say good.
    out = ocsp_client(r, "0x0123", ca().cert_path, "-no_nonce -sha256");
    EXPECT_NE(out.find("0x0123: good"), std::string::npos) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    int status = 0;
    // Passing status keeps run_command from throwing when openssl exits with failure for the
    // refused issuer.
    out = run_command(kOpenssl + " ocsp -issuer " + ca().other_path + " -serial 0x0123 -url " +
                          r.url("/ocsp") + " -CAfile " + ca().cert_path + " 2>&1",
                      &status);
    EXPECT_NE(out.find("unauthorized"), std::string::npos) << out;
}

// The GET form, answered from the cache until the status changes; python3-
// cryptography reads the answer and checks its signature.
TEST(Server, OcspGetIsCachedUntilRevocation) {
    Running r;
    const std::vector<std::uint8_t> serial = {0x0A, 0xBC};
    r.source.set(serial, {ocsp_cert_status::good, 0, std::nullopt});
    // The certificate ID hashes, with SHA-1, the CA's subject name DER and its key bytes, and
    // carries the serial set above.
    const std::vector<std::vector<std::uint8_t>> ids = {build_cert_id(
        oid::kSha1,
        x509::cert_id_digest(x509::HashAlg::sha1, ca().cert.bytes(ca().cert.subject.der)),
        x509::cert_id_digest(x509::HashAlg::sha1, ca().cert.bytes(ca().cert.key.key)), serial)};
    const std::vector<std::uint8_t> request = build_ocsp_request(ids, {});
    // Base64 takes 4 characters per started 3 bytes: a 100-byte request gives (102 / 3) * 4 = 136
    // characters.
    std::string b64((request.size() + 2) / 3 * 4, '\0');
    CharToBase64(request.data(), static_cast<std::uint32_t>(request.size()), b64.data());
    std::string encoded;
    // '+', '/' and '=' are percent-encoded so that the base64 fits in one URL path segment.
    for (char c : b64)
        encoded += c == '+' ? "%2B" : c == '/' ? "%2F" : c == '=' ? "%3D" : std::string(1, c);

    const std::uint64_t before = r.responder().signatures();
    const std::string first = get(r.port, "/ocsp/" + encoded);
    const std::string second = get(r.port, "/ocsp/" + encoded);
    EXPECT_EQ(status_line(first), "HTTP/1.1 200 OK");
    EXPECT_NE(first.find("application/ocsp-response"), std::string::npos);
    EXPECT_EQ(body_of(first), body_of(second));
    // Two identical GETs cost one signature, because the second body is the cached first.
    EXPECT_EQ(r.responder().signatures(), before + 1);

    // The status change bumps the source's revision, so the next GET must be signed again.
    r.source.set(serial, {ocsp_cert_status::revoked, now() - 10,
                          der::RevocationReason::cessation_of_operation});
    const std::string third = get(r.port, "/ocsp/" + encoded);
    EXPECT_EQ(r.responder().signatures(), before + 2);
    x509::OcspResponse read;
    ASSERT_EQ(x509::read_ocsp_response(body_of(third), &read), 0);
    ASSERT_EQ(read.responses.size(), 1u);
    EXPECT_EQ(read.responses[0].status, x509::CertStatus::revoked);
    EXPECT_EQ(read.responses[0].reason, der::RevocationReason::cessation_of_operation);

    const std::string path = write_file(ca().dir.file("get.der"), body_of(third));
    // The script checks the ECDSA signature over the response body with the CA's key and prints
    // the statuses; verify raises on a bad signature, which makes run_command throw.
    const std::string script = write_file(ca().dir.file("ocsp.py"), [] {
        const std::string s = "import sys\n"
                              "from cryptography import x509\n"
                              "from cryptography.x509 import ocsp\n"
                              "from cryptography.hazmat.primitives.asymmetric import ec\n"
                              "r = ocsp.load_der_ocsp_response(open(sys.argv[1],'rb').read())\n"
                              "ca = x509.load_pem_x509_certificate(open(sys.argv[2],'rb').read())\n"
                              "ca.public_key().verify(r.signature, r.tbs_response_bytes,"
                              " ec.ECDSA(r.signature_hash_algorithm))\n"
                              "print(r.response_status.name, r.certificate_status.name,"
                              " r.revocation_reason.name, r.serial_number)\n";
        return std::vector<std::uint8_t>(s.begin(), s.end());
    }());
    // 2748 is the serial 0x0ABC written in decimal.
    EXPECT_EQ(run_command(std::string(CERTIVANE_PYTHON) + " " + script + " " + path + " " +
                          ca().cert_path),
              "SUCCESSFUL REVOKED cessation_of_operation 2748\n");
}

// GET /crl: DER, its media type and cache headers, verified by openssl;
// a revocation makes the next one list it under a higher number.
TEST(Server, CrlFollowsRevocations) {
    Running r;
    const std::string first = get(r.port, "/crl");
    EXPECT_EQ(status_line(first), "HTTP/1.1 200 OK");
    EXPECT_NE(first.find("Content-Type: application/pkix-crl"), std::string::npos) << first;
    EXPECT_NE(first.find("Cache-Control: public, max-age="), std::string::npos) << first;
    EXPECT_NE(first.find("Expires: "), std::string::npos) << first;
    x509::Crl crl;
    // A fresh source has no revoked serials, so the first CRL has no entries.
    ASSERT_EQ(x509::read_crl(body_of(first), &crl), 0);
    EXPECT_TRUE(crl.entries.empty());
    // Not signed again while nothing changes.
    EXPECT_EQ(body_of(get(r.port, "/crl")), body_of(first));

    r.source.set({0x31, 0x41}, {ocsp_cert_status::revoked, now() - 5,
                                der::RevocationReason::affiliation_changed});
    const std::string second = get(r.port, "/crl");
    const std::string path = write_file(ca().dir.file("server.crl"), body_of(second));
    // openssl prints "verify OK" when the CRL's signature checks against the CA file.
    const std::string text = run_command(kOpenssl + " crl -inform DER -in " + path + " -CAfile " +
                                         ca().cert_path + " -noout -text 2>&1");
    EXPECT_NE(text.find("verify OK"), std::string::npos) << text;
    // openssl shows the serial {0x31, 0x41} in hex, as 3141.
    EXPECT_NE(text.find("Serial Number: 3141"), std::string::npos) << text;
    EXPECT_NE(text.find("Affiliation Changed"), std::string::npos) << text;
    x509::Crl next;
    ASSERT_EQ(x509::read_crl(body_of(second), &next), 0);
    // The CRL numbers here are small, one content byte each, so comparing the first byte is enough
    // to show the rise.
    EXPECT_GT(next.bytes(next.crl_number)[0], crl.bytes(crl.crl_number)[0]);
    // /ca.crt is expected to be served with the certificate media type.
    EXPECT_EQ(get(r.port, "/ca.crt").find("application/pkix-cert") != std::string::npos, true);
}

// Each hostile request gets its status, and the server keeps serving.
TEST(Server, HostileClientsGetAStatus) {
    Running r;
    struct Case {
        const char* what;
        std::string request;
        const char* status;
    };
    // Each POST asks to close after its answer, so the read ends without waiting.
    const std::string post = "POST /ocsp HTTP/1.1\r\nHost: t\r\nConnection: close\r\n";
    // Each request breaks one rule or limit. Garbage sent with the right media type still gets
    // 200, with OCSP's own error in the body. Cases without Connection: close read until the
    // server closes or the 3-second wait runs out.
    const Case cases[] = {
        {"unknown path", "GET /nothing HTTP/1.1\r\nHost: t\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"wrong method", "DELETE /crl HTTP/1.1\r\nHost: t\r\n\r\n",
         "HTTP/1.1 405 Method Not Allowed"},
        {"GET of the POST path", "GET /ocsp HTTP/1.1\r\nHost: t\r\n\r\n",
         "HTTP/1.1 405 Method Not Allowed"},
        {"oversized body",
         post + "Content-Type: application/ocsp-request\r\nContent-Length: 5000\r\n\r\n" +
             std::string(5000, 'x'),
         "HTTP/1.1 413 Payload Too Large"},
        {"oversized header",
         "GET /crl HTTP/1.1\r\nHost: t\r\nX-Big: " + std::string(3000, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"not HTTP", "HELLO\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"wrong media type", post + "Content-Type: text/plain\r\nContent-Length: 3\r\n\r\nabc",
         "HTTP/1.1 415 Unsupported Media Type"},
        {"garbage OCSP",
         post + "Content-Type: application/ocsp-request\r\nContent-Length: 3\r\n\r\nabc",
         "HTTP/1.1 200 OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string response = http_exchange(r.port, c.request);
        EXPECT_EQ(status_line(response), c.status) << response;
        // After every case, a plain request must still succeed.
        EXPECT_EQ(status_line(get(r.port, "/ca.crt")), "HTTP/1.1 200 OK");
    }
    // The garbage is answered in OCSP's terms: malformedRequest.
    const std::string garbage = http_exchange(
        r.port, post + "Content-Type: application/ocsp-request\r\nContent-Length: 3\r\n\r\nabc");
    EXPECT_EQ(body_of(garbage), ocsp_error_response(1));

    // A client that starts a request and stalls is cut off at the deadline.
    const auto started = std::chrono::steady_clock::now();
    // The header line never ends, so only the server's one-second request timeout can answer; the
    // 3-second bound equals the receive wait, which shows the 408 came from the server.
    const std::string slow = http_exchange(r.port, "GET /crl HTTP/1.1\r\nHost: t\r\nX-Slow: ");
    EXPECT_EQ(status_line(slow), "HTTP/1.1 408 Request Timeout") << slow;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(status_line(get(r.port, "/ca.crt")), "HTTP/1.1 200 OK");
}

// Keep-alive: several requests on one connection; and many clients at once.
TEST(Server, KeepAliveAndManyConnections) {
    Running r;
    // Two requests go out in one send and only the second asks to close, so both answers must
    // arrive on one connection.
    const std::string two = http_exchange(
        r.port, "GET /ca.crt HTTP/1.1\r\nHost: t\r\n\r\nGET /ca.crt HTTP/1.1\r\nHost: t\r\n"
                "Connection: close\r\n\r\n");
    std::size_t answers = 0;
    // Counts each occurrence of the status line, searching from one past the last hit.
    for (std::size_t at = two.find("HTTP/1.1 200 OK"); at != std::string::npos;
         at = two.find("HTTP/1.1 200 OK", at + 1))
        ++answers;
    EXPECT_EQ(answers, 2u);

    std::atomic<int> good{0};
    std::vector<std::thread> clients;
    // 50 clients run against the same server at once; good is atomic because every thread updates
    // it.
    for (int i = 0; i < 50; ++i)
        clients.emplace_back([&] {
            if (status_line(get(r.port, "/crl")) == "HTTP/1.1 200 OK")
                ++good;
        });
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(good.load(), 50);
}

} // namespace
