#pragma once
// Loaded certificate bytes together with their decoded length. Every read of
// the bytes goes through the length: the bytes come from a file we do not
// trust.

#include <cstdint>
#include <string>

struct CertView {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
};

// True when the count bytes from pos on all lie inside the view.
inline bool cert_has(CertView view, std::uint64_t pos, std::uint64_t count) {
    return pos <= view.size && count <= view.size - pos;
}

// The same bytes, seen only up to end (never beyond the original length).
inline CertView cert_prefix(CertView view, std::uint64_t end) {
    return CertView{view.data, end < view.size ? end : view.size};
}

// Bytes read as 8-bit text: like a C string, a zero byte ends the text.
inline std::string cert_text(CertView view, std::uint64_t pos, std::uint64_t count) {
    std::string text;
    if (!cert_has(view, pos, count))
        return text;
    for (std::uint64_t i = 0; i < count && view.data[pos + i] != 0; ++i)
        text.push_back(static_cast<char>(view.data[pos + i]));
    return text;
}
