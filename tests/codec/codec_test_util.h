#pragma once
// Small helpers for the codec tests.

#include <cstdint>
#include <string>
#include <vector>

namespace codec_test {

inline std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

inline std::string text(const std::vector<char>& v) {
    return {v.begin(), v.end()};
}

inline std::uint32_t size32(const std::vector<std::uint8_t>& v) {
    return static_cast<std::uint32_t>(v.size());
}

// An empty vector's data() may be null; the routines treat a null pointer
// with a zero count as valid, but tests pass a real pointer to be plain.
inline const std::uint8_t* ptr(const std::vector<std::uint8_t>& v) {
    static const std::uint8_t none = 0;
    return v.empty() ? &none : v.data();
}

} // namespace codec_test
