#pragma once
// GMP, the oracle of the arithmetic and RSA tests: one owned mpz_t that
// converts to what the mpz_ functions take, and its hexadecimal text.

#include <gmp.h>

#include <concepts>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <type_traits>

namespace gmp_test {

// Text of a value in base 16, freed with GMP's own deallocator.
inline std::string hex(mpz_srcptr z) {
    char* s = mpz_get_str(nullptr, 16, z);
    std::string r(s);
    void (*release)(void*, std::size_t);
    mp_get_memory_functions(nullptr, nullptr, &release);
    release(s, std::strlen(s) + 1);
    return r;
}

class Mpz {
  public:
    mpz_t v;

    Mpz() { mpz_init(v); }
    template <std::integral T> explicit Mpz(T x) {
        if constexpr (std::is_signed_v<T>)
            mpz_init_set_si(v, static_cast<long>(x));
        else
            mpz_init_set_ui(v, static_cast<unsigned long>(x));
    }
    Mpz(const Mpz& o) { mpz_init_set(v, o.v); }
    Mpz& operator=(const Mpz& o) {
        mpz_set(v, o.v);
        return *this;
    }
    ~Mpz() { mpz_clear(v); }

    mpz_ptr get() { return v; }
    mpz_srcptr get() const { return v; }
    operator mpz_ptr() { return v; }
    operator mpz_srcptr() const { return v; }
    std::string hex() const { return gmp_test::hex(v); }
    bool operator==(const Mpz& o) const { return mpz_cmp(v, o.v) == 0; }
};

// Long values print as their bit length and both ends.
inline std::ostream& operator<<(std::ostream& os, const Mpz& m) {
    const std::string h = m.hex();
    if (h.size() <= 48)
        return os << "0x" << h;
    return os << "0x" << h.substr(0, 16) << "..." << h.substr(h.size() - 16) << " ("
              << mpz_sizeinbase(m.get(), 2) << " bits)";
}

// |x| over the limbs of a number record below its stored length.
template <typename R> Mpz magnitude(const R& x) {
    Mpz z;
    const std::size_t n = x.length < R::capacity ? x.length : R::capacity;
    mpz_import(z.v, n, -1, sizeof(x.limb[0]), 0, 0, x.limb);
    return z;
}

} // namespace gmp_test
