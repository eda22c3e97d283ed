#pragma once
// Shared pieces of the elliptic-curve tests: GMP conversions of fixed-width
// limbs, hex text, and the curves' names as the oracles spell them.

#include "support/gmp.h"
#include "support/oracle_files.h"

#include "ec/ecdsa.h"
#include "ec/mont.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ec_test {

using gmp_test::Mpz;

template <std::size_t N> Mpz to_mpz(const ec::detail::Limbs<N>& x) {
    Mpz z;
    mpz_import(z.v, N, -1, sizeof(std::uint64_t), 0, 0, x.v);
    return z;
}

// v must fit N limbs.
template <std::size_t N> ec::detail::Limbs<N> from_mpz(const Mpz& v) {
    ec::detail::Limbs<N> x{};
    std::size_t count = 0;
    mpz_export(x.v, &count, -1, sizeof(std::uint64_t), 0, 0, v.get());
    return x;
}

inline Mpz mpz_hex(const std::string& hex) {
    Mpz z;
    mpz_set_str(z.v, hex.c_str(), 16);
    return z;
}

// Big-endian bytes of v, exactly `size` of them (v must fit).
inline std::vector<std::uint8_t> be_bytes(const Mpz& v, std::size_t size) {
    std::vector<std::uint8_t> out(size, 0);
    std::size_t count = 0;
    std::vector<std::uint8_t> tmp(size + 8, 0);
    mpz_export(tmp.data(), &count, 1, 1, 1, 0, v.get());
    for (std::size_t i = 0; i < count && i < size; ++i) {
        out[size - count + i] = tmp[i];
    }
    return out;
}

inline std::string to_hex(const std::uint8_t* p, std::size_t n) {
    return test_support::hex(p, n);
}
inline std::string to_hex(const std::vector<std::uint8_t>& v) {
    return to_hex(v.data(), v.size());
}

inline std::vector<std::uint8_t> from_hex(const std::string& s) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    }
    return out;
}

struct CurveInfo {
    ec::Curve curve;
    const char* name;    // P-256
    const char* python;  // NIST256p
    const char* openssl; // prime256v1
    const char* oid_hex; // the named curve's OID, DER
    std::size_t bytes;
};

inline const CurveInfo kCurves[] = {
    {ec::Curve::p256, "P-256", "NIST256p", "prime256v1", "06082a8648ce3d030107", 32},
    {ec::Curve::p384, "P-384", "NIST384p", "secp384r1", "06052b81040022", 48},
};

} // namespace ec_test
