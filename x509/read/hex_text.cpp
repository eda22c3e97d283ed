/*
 * Appends upper-case hex pairs, for example 0x0A as "0A", and stops at the first byte outside the
 * view.
 */
#include "x509/read/hex_text.h"

void append_hex_upper(std::string* out, CertView view, std::uint64_t pos, std::uint64_t count) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (std::uint64_t i = 0; i < count && cert_has(view, pos + i, 1); ++i) {
        const std::uint8_t b = view.data[pos + i];
        out->push_back(digits[b >> 4]);
        out->push_back(digits[b & 0x0F]);
    }
}
