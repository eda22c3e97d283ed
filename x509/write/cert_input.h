#pragma once
// The certificate input record: everything a self-signed certificate is
// made from. The caller owns the texts and the key buffers.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct cert_input {
    std::string_view country_name;
    std::string_view state_name;
    std::string_view locality_name;
    std::string_view org_name;
    std::string_view org_unit_name;
    std::string_view common_name;
    // Non-empty alternative names in the order they were given.
    std::span<const std::string> alt_names;
    const std::uint8_t* modulus = nullptr;          // key_bits/8 bytes, little-endian
    const std::uint8_t* private_exponent = nullptr; // key_bits/8 bytes, little-endian
    const std::uint8_t* public_exponent = nullptr;  // 32 bytes, little-endian
    std::int32_t key_bits = 2048;
    std::uint64_t sign_scheme = 0;  // 0 RSASSA-PKCS1-v1_5, 1 RSASSA-PSS
    std::uint64_t is_ca = 0;        // 1 for a CA certificate
    std::int32_t validity_days = 0; // 0: one calendar year
};
