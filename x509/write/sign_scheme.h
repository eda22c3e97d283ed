#pragma once
// How the writer signs what it makes.

#include <cstdint>

namespace x509 {

// The values are the item indexes of the window's signature combo boxes
// and the numbers the original record used (0 PKCS#1 v1.5, 1 PSS). The
// elliptic-curve schemes come after them: choosing one chooses an ECDSA key
// on its curve instead of an RSA key.
enum class SignScheme : std::uint8_t {
    pkcs1 = 0,      // RSASSA-PKCS1-v1_5 with SHA-256
    pss = 1,        // RSASSA-PSS, SHA-256, MGF1-SHA-256, salt 32
    ecdsa_p256 = 2, // ECDSA on P-256 with SHA-256
    ecdsa_p384 = 3, // ECDSA on P-384 with SHA-384
};

// The scheme of a number given from outside (a combo box index, a legacy
// argument); false for a number that names none.
inline bool sign_scheme_from_number(std::uint64_t number, SignScheme* out) {
    if (number > static_cast<std::uint64_t>(SignScheme::ecdsa_p384))
        return false;
    *out = static_cast<SignScheme>(number);
    return true;
}

// Whether the value is one of the schemes above (an enum can hold others).
inline bool is_known(SignScheme scheme) {
    return scheme == SignScheme::pkcs1 || scheme == SignScheme::pss ||
           scheme == SignScheme::ecdsa_p256 || scheme == SignScheme::ecdsa_p384;
}

// Whether the scheme signs with an elliptic-curve key.
inline bool is_ecdsa(SignScheme scheme) {
    return scheme == SignScheme::ecdsa_p256 || scheme == SignScheme::ecdsa_p384;
}

} // namespace x509
