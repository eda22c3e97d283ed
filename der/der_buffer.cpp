#include "der/der_buffer.h"

#include <cstdlib>
#include <cstring>

#include "base/wipe.h"

namespace {

// A new block of n bytes (at least one) holding the first `keep` bytes of
// the old one. The old block is zeroed before it is freed, since a buffer
// may hold key material and realloc would leave copies behind.
std::uint8_t* resize(std::uint8_t* block, std::uint64_t old_size, std::uint64_t n) {
    auto* grown = static_cast<std::uint8_t*>(std::malloc(n == 0 ? 1 : static_cast<std::size_t>(n)));
    malloc_failure(grown);
    const std::uint64_t keep = old_size < n ? old_size : n;
    if (block != nullptr) {
        if (keep != 0)
            std::memcpy(grown, block, static_cast<std::size_t>(keep));
        wipe(block, static_cast<std::size_t>(old_size));
        std::free(block);
    }
    return grown;
}

} // namespace

void malloc_failure(void* p) {
    if (p == nullptr)
        std::exit(1);
}

std::uint64_t append_bytes(std::uint8_t** buf, std::uint64_t used, const std::uint8_t* src,
                           std::uint64_t n) {
    *buf = resize(*buf, used, used + n);
    if (n != 0)
        std::memcpy(*buf + used, src, static_cast<std::size_t>(n));
    return used + n;
}

void replace_bytes(std::uint8_t** buf, const std::uint8_t* src, std::uint64_t n) {
    // The old content's size is not known here; it is dropped unread.
    std::free(*buf);
    *buf = resize(nullptr, 0, n);
    if (n != 0)
        std::memcpy(*buf, src, static_cast<std::size_t>(n));
}

std::uint64_t der_header_size(std::uint64_t len) {
    if (len < 0x80)
        return 2;
    std::uint64_t bytes = 0;
    for (std::uint64_t rest = len; rest != 0; rest >>= 8)
        ++bytes;
    return 2 + bytes;
}

void write_der_header(std::uint8_t tag, std::uint64_t len, std::uint8_t* out) {
    const std::uint64_t header = der_header_size(len);
    out[0] = tag;
    if (header == 2) {
        out[1] = static_cast<std::uint8_t>(len);
        return;
    }
    const std::uint64_t count = header - 2;
    out[1] = static_cast<std::uint8_t>(0x80 | count);
    for (std::uint64_t i = 0; i < count; ++i)
        out[2 + i] = static_cast<std::uint8_t>(len >> (8 * (count - 1 - i)));
}

std::uint64_t prepend_der_header(std::int32_t tag, std::uint8_t** buf, std::uint64_t len) {
    const std::uint64_t header = der_header_size(len);
    std::uint8_t* out = resize(nullptr, 0, len + header);
    if (len != 0)
        std::memcpy(out + header, *buf, static_cast<std::size_t>(len));
    wipe(*buf, static_cast<std::size_t>(len));
    std::free(*buf);
    *buf = out;
    write_der_header(static_cast<std::uint8_t>(tag), len, out);
    return len + header;
}
