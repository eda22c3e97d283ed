/*
 * Converts bytes to upper-case hexadecimal and back, reading digits of either case and skipping
 * every other character.
 */
#include "codec/hex.h"

namespace {

// Returns -1 for anything that is not a hex digit, which HexaToChar skips.
int digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

std::int32_t CharToHexa(const std::uint8_t* bytes, std::uint32_t count, char* text) {
    if (count == 0) {
        return kCodecOk;
    }
    if (bytes == nullptr || text == nullptr) {
        return kCodecNullPointer;
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    for (std::uint32_t i = 0; i < count; ++i) {
        // The high half goes first: 0xAB becomes "AB".
        text[2 * static_cast<std::size_t>(i)] = digits[bytes[i] >> 4];
        text[2 * static_cast<std::size_t>(i) + 1] = digits[bytes[i] & 0x0F];
    }
    return kCodecOk;
}

std::int32_t HexaToChar(const char* text, std::uint8_t* bytes) {
    if (text == nullptr || bytes == nullptr) {
        return kCodecNullPointer;
    }
    std::size_t at = 0;
    // at stays on the current byte until its low digit arrives. Example: "A:B" writes 0xA0, skips
    // ":", then ORs in 0xB for 0xAB; "ABC" ends with 0xC0 as a second byte.
    bool high_pending = false;
    for (std::size_t i = 0; text[i] != '\0'; ++i) {
        const int d = digit_value(text[i]);
        if (d < 0) {
            continue;
        }
        if (!high_pending) {
            bytes[at] = static_cast<std::uint8_t>(d << 4);
        } else {
            bytes[at] = static_cast<std::uint8_t>(bytes[at] | d);
            ++at;
        }
        high_pending = !high_pending;
    }
    return kCodecOk;
}
