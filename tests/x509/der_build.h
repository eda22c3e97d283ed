#pragma once
// A few lines of DER building for hand-made test inputs.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        for (std::uint8_t b : part)
            out.push_back(b);
    return out;
}

inline Bytes tlv(std::uint8_t tag, const Bytes& content) {
    Bytes out;
    out.push_back(tag);
    const std::uint64_t n = content.size();
    if (n >= 0x100) {
        out.push_back(0x82);
        out.push_back(static_cast<std::uint8_t>(n >> 8));
    } else if (n >= 0x80) {
        out.push_back(0x81);
    }
    out.push_back(static_cast<std::uint8_t>(n));
    for (std::uint8_t b : content)
        out.push_back(b);
    return out;
}

inline Bytes text_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// One single-valued RDN with a value of the given string type.
inline Bytes rdn(const Bytes& oid, const std::string& value, std::uint8_t type = 0x13) {
    return tlv(0x31, tlv(0x30, cat({tlv(0x06, oid), tlv(type, text_bytes(value))})));
}
