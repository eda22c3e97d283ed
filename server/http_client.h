#pragma once
// The client side: one HTTP/1.1 request to a plain http:// URL, as
// `verify --check-revocation` makes them to CRL distribution points and
// OCSP responders: within a deadline for the whole exchange and a bound on
// the answer's size, since the server may be anyone's.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace server {

struct FetchResult {
    unsigned status = 0; // the HTTP status; 0 when there was no answer
    std::vector<std::uint8_t> body;
    std::string error; // why there was no answer, empty when there was one
    bool ok() const { return error.empty() && status == 200; }
};

struct FetchLimits {
    std::chrono::milliseconds timeout{5000};
    std::size_t max_body = 16u * 1024u * 1024u;
};

// GET (empty body) or POST (with content_type) to the URL. A host_header
// names the host when the URL gives its address instead (ACME's http-01
// reaches a name at the address it was told).
FetchResult http_fetch(const std::string& url, std::span<const std::uint8_t> body,
                       const std::string& content_type, const FetchLimits& limits,
                       const std::string& host_header = {});

} // namespace server
