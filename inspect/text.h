#pragma once
// Joins texts into one string. (GCC 12 warns falsely, -Wrestrict, on a
// literal added to a temporary string; this builds every text by appending.)

#include <initializer_list>
#include <string>
#include <string_view>

namespace inspect {

inline std::string cat(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (std::string_view p : parts)
        size += p.size();
    std::string out;
    out.reserve(size);
    for (std::string_view p : parts)
        out.append(p);
    return out;
}

} // namespace inspect
