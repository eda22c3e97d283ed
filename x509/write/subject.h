#pragma once
// The subject a certificate or a request is made for, in the one shape the
// writer, the generator jobs and both front ends share.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace x509 {

// Six attributes as UTF-8 texts; an empty text is an attribute left out of
// a certificate's Name.
struct Subject {
    std::string country;      // countryName, two letters
    std::string state;        // stateOrProvinceName
    std::string locality;     // localityName
    std::string organization; // organizationName
    std::string unit;         // organizationalUnitName
    std::string common_name;  // commonName
};

// The attributes in the order a Name lists them: C, ST, L, O, OU, CN.
inline constexpr std::size_t kSubjectAttributes = 6;
inline std::array<std::string_view, kSubjectAttributes> name_order(const Subject& s) {
    return {s.country, s.state, s.locality, s.organization, s.unit, s.common_name};
}

} // namespace x509
