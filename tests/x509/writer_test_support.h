#pragma once
// Small helpers shared by the writer's tests: hex text of bytes and a made-up
// key whose values only need the right shape.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline std::string hex_of(std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// A little-endian value of `count` bytes whose most significant byte is top
// and whose other bytes are a fixed pattern.
inline std::vector<std::uint8_t> fake_value(std::size_t count, std::uint8_t top) {
    std::vector<std::uint8_t> v(count);
    for (std::size_t i = 0; i < count; ++i)
        v[i] = static_cast<std::uint8_t>(i * 7 + 1);
    v[count - 1] = top;
    return v;
}

// e = 65537 in its 32-byte field.
inline std::vector<std::uint8_t> exponent_65537() {
    std::vector<std::uint8_t> e(32, 0);
    e[0] = 0x01;
    e[2] = 0x01;
    return e;
}
