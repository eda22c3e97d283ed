/*
 * Low-level cursor helpers shared by the certificate decoders: reading a DER length, copying bytes
 * that may run past the view, and comparing bytes.
 */
#include "x509/read/cert_cursor.h"

#include <cstring>

std::uint64_t step_over_length(CertView cert, std::uint64_t* pos) {
    const std::uint64_t p = *pos;
    if (!cert_has(cert, p, 1)) {
        *pos = cert.size;
        return 0;
    }
    const std::uint8_t b = cert.data[p];
    std::uint64_t length = 0;
    std::uint64_t length_bytes = 0;
    if (b < 0x80) {
        length = b;
        length_bytes = 1;
    } else if (b == 0x81 || b == 0x82) {
        // 0x81 gives 2 and 0x82 gives 3, counting the first byte. For 0x82 0x01 0x00 the length is
        // 256 and the cursor moves 4 bytes.
        length_bytes = 1u + (b & 0x7Fu);
        if (!cert_has(cert, p, length_bytes)) {
            *pos = cert.size;
            return 0;
        }
        for (std::uint64_t i = 1; i < length_bytes; ++i)
            length = (length << 8) | cert.data[p + i];
    } else {
        // Other long forms and the indefinite form come back as the first byte itself.
        return b;
    }
    *pos = p + length_bytes + 1;
    return length;
}

std::uint64_t copy_within(std::uint8_t* dest, CertView cert, std::uint64_t count,
                          std::uint64_t start) {
    std::uint64_t available = 0;
    if (start < cert.size)
        available = cert.size - start;
    // A start at or past the end copies nothing and zero-fills all count bytes.
    const std::uint64_t copied = count < available ? count : available;
    if (copied > 0)
        std::memcpy(dest, cert.data + start, copied);
    if (count > copied)
        std::memset(dest + copied, 0, count - copied);
    return copied;
}

int bytes_equal(const std::uint8_t* a, const std::uint8_t* b, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i)
        if (a[i] != b[i])
            return 0;
    // Also reached for count 0, so empty ranges compare equal.
    return 1;
}
