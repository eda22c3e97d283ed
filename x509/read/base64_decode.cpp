/*
 * Decodes the base64 run at the start of a PEM body into a fresh malloc'd buffer.
 */
#include "x509/read/base64_decode.h"

#include <cstdlib>
#include <string_view>

#include "codec/pem_base64.h"

std::uint8_t* base64_decode(const char* text, std::uint64_t count, std::uint64_t* out_length) {
    const std::string_view run(text, pem_base64_run({text, count}));
    const std::size_t size = pem_base64_bytes(run.size());
    auto* out = static_cast<std::uint8_t*>(std::malloc(size + 1));
    if (out == nullptr)
        return nullptr;
    pem_base64_decode_run(run, out);
    // The extra byte allocated above is zeroed so the buffer also ends in a zero byte; size does
    // not count it.
    out[size] = 0;
    if (out_length != nullptr)
        *out_length = size;
    return out;
}
