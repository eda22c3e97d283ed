#pragma once
// How the writer signs what it makes.

#include <cstdint>

namespace x509 {

// The values are the item indexes of the window's signature combo box and
// the numbers the original record used (0 PKCS#1 v1.5, 1 PSS). Elliptic
// curve schemes take the next values.
enum class SignScheme : std::uint8_t {
    pkcs1 = 0, // RSASSA-PKCS1-v1_5 with SHA-256
    pss = 1,   // RSASSA-PSS, SHA-256, MGF1-SHA-256, salt 32
};

// The scheme of a number given from outside (a combo box index, a legacy
// argument); false for a number that names none.
inline bool sign_scheme_from_number(std::uint64_t number, SignScheme* out) {
    if (number > static_cast<std::uint64_t>(SignScheme::pss))
        return false;
    *out = static_cast<SignScheme>(number);
    return true;
}

// Whether the value is one of the schemes above (an enum can hold others).
inline bool is_known(SignScheme scheme) {
    return scheme == SignScheme::pkcs1 || scheme == SignScheme::pss;
}

} // namespace x509
