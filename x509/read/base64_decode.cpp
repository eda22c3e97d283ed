#include "x509/read/base64_decode.h"

#include <cstdlib>

namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::uint8_t* base64_decode(const char* text, std::uint64_t count, std::uint64_t* out_length) {
    std::uint64_t usable = 0;
    while (usable < count && sextet(text[usable]) >= 0)
        ++usable;

    const std::uint64_t size = usable / 4 * 3 + (usable % 4 > 1 ? usable % 4 - 1 : 0);
    auto* out = static_cast<std::uint8_t*>(std::malloc(size + 1));
    if (out == nullptr)
        return nullptr;

    std::uint64_t written = 0;
    for (std::uint64_t i = 0; i < usable; i += 4) {
        std::uint32_t group = 0;
        const std::uint64_t k = usable - i < 4 ? usable - i : 4;
        for (std::uint64_t j = 0; j < 4; ++j)
            group = (group << 6) | static_cast<std::uint32_t>(j < k ? sextet(text[i + j]) : 0);
        const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(group >> 16),
                                       static_cast<std::uint8_t>(group >> 8),
                                       static_cast<std::uint8_t>(group)};
        for (std::uint64_t j = 0; j + 1 < k; ++j)
            out[written++] = bytes[j];
    }
    out[written] = 0;
    if (out_length != nullptr)
        *out_length = written;
    return out;
}
