// The ACME server's door: arbitrary bytes as a request body, through the
// strict JSON reader and the JWS reader, and, when a key came with it, the
// signature check by our own RSA and ECDSA code.

#include <cstddef>
#include <cstdint>
#include <span>

#include "server/acme_jws.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    nlohmann::json value;
    if (server::acme::parse_json(bytes, &value).empty() && size > server::acme::kMaxJson)
        __builtin_trap();
    server::acme::Jws jws;
    if (server::acme::parse_jws(bytes, &jws))
        return 0;
    // A request that reads has one of the two ways to name its key, and a
    // thumbprint for a key it names.
    if (jws.jwk.has_value() == !jws.kid.empty())
        __builtin_trap();
    if (jws.jwk) {
        if (jws.jwk->thumbprint.size() != 43)
            __builtin_trap();
        server::acme::verify_jws(jws, *jws.jwk);
    }
    return 0;
}
