#pragma once
// The server room's view of HTTP: a request and a response as plain values,
// so that what answers them (the responder) knows nothing of the library
// that carries them.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace server {

struct HttpRequest {
    std::string method; // "GET", "POST", ...
    std::string target; // the request target as sent: "/ocsp/MEUw..."
    std::string content_type;
    std::vector<std::uint8_t> body;
};

struct HttpResponse {
    unsigned status = 200;
    std::string content_type;
    std::vector<std::uint8_t> body;
    std::vector<std::pair<std::string, std::string>> headers; // more fields
};

// A short plain-text response: "404 Not Found\n".
HttpResponse text_response(unsigned status, const std::string& text);

} // namespace server
