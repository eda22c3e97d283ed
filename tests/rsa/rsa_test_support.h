/*
 * Byte strings here are little-endian, the order the library reads. hex_le builds them from
 * big-endian key text. Mpz and number carry them into GMP and into intbase32 limb arrays. reversed
 * gives the big-endian order the encodings are written in. open_signature and raw_sign redo the
 * exponentiation in GMP, so tests can check or forge encodings apart from the library under test,
 * and TempDir holds the scratch files of a single run_python call.
 */
#pragma once
// Shared helpers of the RSA tests: fixed keys, byte-order conversions,
// GMP views of little-endian strings and a runner for the Python peer.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bignum/types.h"
#include "support/command.h"
#include "support/gmp.h"

namespace rsatest {

using Bytes = std::vector<std::uint8_t>;

// Big-endian hex text to a little-endian string of `size` bytes.
inline Bytes hex_le(const std::string& hex, std::size_t size) {
    // Reads two hex digits at a time from the end, least significant first. Text longer than size
    // bytes loses its leading digits, and shorter text is zero-padded. For "abc" with size 2 the
    // result is bc 0a.
    Bytes out(size, 0);
    std::size_t pos = 0;
    for (std::size_t i = hex.size(); i >= 2 && pos < size; i -= 2)
        out[pos++] = static_cast<std::uint8_t>(std::stoul(hex.substr(i - 2, 2), nullptr, 16));
    // An odd digit count leaves one leading digit, which becomes the highest byte written.
    if (hex.size() % 2 == 1 && pos < size)
        out[pos] = static_cast<std::uint8_t>(std::stoul(hex.substr(0, 1), nullptr, 16));
    return out;
}

inline std::string to_hex(const Bytes& b) {
    // Lowercase, two digits per byte, in the bytes' own order.
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

inline Bytes from_hex(const std::string& hex) {
    Bytes out;
    // A trailing odd digit is ignored.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline Bytes reversed(Bytes b) {
    std::reverse(b.begin(), b.end());
    return b;
}

// An mpz view of a little-endian byte string.
struct Mpz : gmp_test::Mpz {
    Mpz() = default;
    explicit Mpz(const Bytes& le) : Mpz(le.data(), le.size()) {}
    // Order -1 with word size 1 reads the first byte as the least significant.
    Mpz(const std::uint8_t* le, std::size_t n) { mpz_import(v, n, -1, 1, 0, 0, le); }
    explicit Mpz(const intbase32& a) {
        // Reads exactly a.length limbs, least significant first and each in native byte order, so
        // leading zero limbs add nothing to the value.
        mpz_import(v, a.length, -1, sizeof(std::uint32_t), 0, 0, a.limb);
    }
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    // For zero, GMP reports 1 bit.
    std::size_t bits() const { return mpz_sizeinbase(v, 2); }
    Bytes le(std::size_t size) const {
        Bytes out(size, 0);
        std::size_t count = 0;
        // One byte larger than the bit count needs. count is how many bytes GMP wrote, 0 for zero,
        // and bytes beyond size are dropped, so a size that is too small cuts off the top.
        Bytes tmp((mpz_sizeinbase(v, 2) + 7) / 8 + 1);
        mpz_export(tmp.data(), &count, -1, 1, 0, 0, v);
        std::copy_n(tmp.begin(), std::min(count, size), out.begin());
        return out;
    }
};

// Exports the least significant limb first into a zeroed value, then sets the length to at least
// limbs. For example, 0xC0FFEE with limbs 32 gives one nonzero limb and 31 zero limbs, and a value
// that needs more limbs keeps its own count.
inline intbase32 number(const Mpz& m, std::uint32_t limbs) {
    intbase32 x{};
    std::size_t count = 0;
    mpz_export(x.limb, &count, -1, sizeof(std::uint32_t), 0, 0, m.v);
    x.length = std::max<std::uint32_t>(limbs, static_cast<std::uint32_t>(count));
    return x;
}

// Splits v into two 32-bit limbs and sets the length to limbs regardless. With limbs 1 the upper
// half is outside the length, and a larger count adds zero limbs.
inline intbase32 small(std::uint64_t v, std::uint32_t limbs = 2) {
    intbase32 x{};
    x.limb[0] = static_cast<std::uint32_t>(v);
    x.limb[1] = static_cast<std::uint32_t>(v >> 32);
    x.length = limbs;
    return x;
}

struct Key {
    std::uint32_t bits;
    Bytes n, e, d;
};

// 65537 is 0x010001, so bytes 0 and 2 of the little-endian form are 1. 32 bytes matches the 8
// limbs the tests use for e.
inline Bytes e65537() {
    Bytes e(32, 0);
    e[0] = 1;
    e[2] = 1;
    return e;
}

// Fixed keys made with openssl; d is the inverse of e modulo lambda(n).
inline Key key1024() {
    return {1024,
            hex_le("a243a415b50e6a9842b167c2d73c6fa771d2d8fb0c65106318b79e374be072aa000a64984cacda0"
                   "15fef2755181904c0f4"
                   "2c2f18da3bfc9eb53740c6f0a7a7d3fb3d45b17452461d66e168e55a60c79c9953786187eeb052d"
                   "345b94d9d597e5b09ef"
                   "0cad213858320ef18a4c4bcaa84db85fdb927476ad07faab980a9f68f277",
                   128),
            e65537(),
            hex_le("a1327545a352a90e8de2d3e3ba132e10b880f051a664983cfa071fc46b3a946ed20f8113d3c83be"
                   "2f5bd0de3f9469174"
                   "669da644183953a30effcef853871aaf65640c3ca57981fd726d3c56ff60a7b3c698bbce51536ab"
                   "f680bce5ac0c59adbc9"
                   "8de48afab5fbd718aa0077d41ac31c6a9506ecd9c2bfb1e192345105e631e1",
                   128)};
}

inline Key key2048() {
    return {2048,
            hex_le("c2f5053b4fea7c2994bfdf55a3da89b5f01f0720268e01fa9e06ee1b67d5c1e86939c477ae26504"
                   "92f4b0543ac1d6ab2"
                   "4739dcf00052e7c28c125b057cffd2d4505e9f67b85efb4e9ab0646f157c8f69dbd8b305e8cefe4"
                   "17c81577139c2f459"
                   "2ed86fa0850ee37b310ba0efcf617e3a82b031c2924e9776a3b99a33bcc4d1ea8726596e18a0360"
                   "34aec30481ba58f0d"
                   "1220b6364ba558f4ad3c8f1c590d5f23d7b98b977409a5daaedcfdc19be63b4188562ddf1d559c0"
                   "fa0f3fd9564e1912d"
                   "dc5c609777abbf92cff6413ea6a1c86b1b5aadeb2374c3c18d2a1283d375aa14f6255817ffbcd84"
                   "7b91945c61b2a605c"
                   "b7bb1e99ddb988bb4f091612ade8cf75",
                   256),
            e65537(),
            hex_le("1e1dd3ad11ef5b36e12fb2c47c076a769c9d6e705d045af1e82f91e0d1ed8782eb9e6ce74013d31"
                   "b3b1f0fb520857ad2"
                   "0786bcc6a686281f399c2c4b70bfe445c0149df35bdbf05e782eff94d970e086addb8fec3dc69c2"
                   "8699f616eb049998d"
                   "9d5afa03860a82c1a915eeca9cf2a6994b4f04a0d61125fcc1d60e2827e50fb83201b964db20fbf"
                   "fbf0ecb75cc6c0cbc"
                   "28a67308402b782c0ccd677119b488c2b94d9b9bc107e8c02e48192eceb90d4f71dbc98adfd88b8"
                   "41a77d0713279a844"
                   "4d8def1a682c74e499ec08533371c97d093cfe5039fc8b6c9572f18cdf63e9ec86f45baaf995065"
                   "838eea30424b44b2e"
                   "f39267d2562d8dc5080ab0c8ff57831",
                   256)};
}

// The big-endian encoded message that a signature carries: s^e mod n.
inline Bytes open_signature(const Key& key, const Bytes& signature) {
    // le pads to bits/8 bytes, so the big-endian result keeps leading zero bytes such as the 00
    // that starts a PKCS#1 encoding.
    Mpz s(signature), e(key.e), n(key.n), m;
    mpz_powm(m.v, s.v, e.v, n.v);
    return reversed(m.le(key.bits / 8));
}

// A signature made directly from a big-endian encoded message: EM^d mod n.
inline Bytes raw_sign(const Key& key, const Bytes& em_be) {
    // em_be is reversed into the library's little-endian order. EM must be below n for the
    // signature to open back to EM.
    Mpz m(reversed(em_be)), d(key.d), n(key.n), s;
    mpz_powm(s.v, m.v, d.v, n.v);
    return s.le(key.bits / 8);
}

class TempDir {
  public:
    TempDir() {
        // mkdtemp replaces the six X characters in place and creates the directory. On failure
        // path_ stays empty.
        char tmpl[] = "/tmp/certivane-rsa-XXXXXX";
        const char* made = mkdtemp(tmpl);
        path_ = made ? made : "";
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(path_, ec);
    }
    // Not copyable, so the directory is removed by exactly one object.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Runs a Python script of the peer with `input` on its standard input and
// returns its standard output; a failing script throws.
inline std::string run_python(const std::string& script, const std::string& input) {
    TempDir dir;
    const std::string script_path = dir.path() + "/peer.py";
    const std::string input_path = dir.path() + "/input.txt";
    // Each ofstream is a temporary destroyed at the end of its statement, which flushes and closes
    // the file before the command reads it.
    std::ofstream(script_path) << script;
    std::ofstream(input_path) << input;
    // The configured interpreter path runs the script, and the < redirection feeds the input file
    // to its standard input.
    const std::string command =
        std::string(CERTIVANE_PYTHON) + " " + script_path + " < " + input_path;
    // dir is removed when the function returns, after run_command has produced the output.
    return run_command(command);
}

} // namespace rsatest
