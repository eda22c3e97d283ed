// PBKDF2 (HMAC-SHA-256 and HMAC-SHA-1) and the PKCS#12 key derivation: the
// published vectors, random passwords, salts, iteration counts and lengths
// against python3-cryptography and openssl, the MACs of bundles that
// `openssl pkcs12 -export` writes, and the limits and argument checks.

#include "cipher/pbkdf2.h"
#include "cipher/pkcs12_kdf.h"
#include "hash/sha1_engine.h"
#include "hash/sha256_engine.h"
#include "oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

using namespace certivane;
using namespace certivane::cipher_detail;
using namespace cipher_test;

namespace {

// The SHA-1 and SHA-256 compressions this processor has, by name.
template <typename Path, typename Compress>
std::vector<std::pair<const char*, Compress>> paths(Compress (*compress_for)(Path)) {
    // The portable compression is always listed first; the accelerated one is added only when its
    // lookup returns non-null. The lookup is called twice with the same argument, so it must give
    // the same answer both times.
    std::vector<std::pair<const char*, Compress>> v = {{"portable", compress_for(Path::portable)}};
    if (compress_for(Path::accelerated) != nullptr) {
        v.emplace_back("accelerated", compress_for(Path::accelerated));
    }
    return v;
}

// One PBKDF2 input set. A selector of 256 picks HMAC-SHA-256 and 160 picks HMAC-SHA-1. The length
// is the size of the derived key in bytes and also of the buffer that receives it.
struct Pbkdf2Case {
    std::int32_t selector;
    Bytes password, salt;
    std::uint32_t iterations;
    std::uint32_t length;
};

// Runs the public entry point. It returns the key as hex on success or "error N" otherwise, so a
// rejected call shows its return code in the failure message instead of a key.
std::string pbkdf2_public(const Pbkdf2Case& c) {
    Bytes key(c.length);
    const std::int32_t rc =
        PBKDF2_HMAC(c.selector, c.password.data(), size32(c.password), c.salt.data(),
                    size32(c.salt), c.iterations, key.data(), c.length);
    return rc == 0 ? hex(key) : "error " + std::to_string(rc);
}

// The derivation on every compression path of the case's hash.
std::vector<std::pair<std::string, std::string>> pbkdf2_every_path(const Pbkdf2Case& c) {
    std::vector<std::pair<std::string, std::string>> results;
    // One buffer serves every path. Each call writes all c.length bytes, so each result comes only
    // from that path's own call.
    Bytes key(c.length);
    // Any selector other than 256 goes to the SHA-1 paths. That is only correct because the cases
    // here use just 256 or 160; the return codes of the internal calls are not checked.
    if (c.selector == 256) {
        for (const auto& [name, compress] : paths(&hash_detail::sha256_compress_for)) {
            pbkdf2_sha256(compress, c.password.data(), size32(c.password), c.salt.data(),
                          size32(c.salt), c.iterations, key.data(), c.length);
            results.emplace_back(name, hex(key));
        }
    } else {
        for (const auto& [name, compress] : paths(&hash_detail::sha1_compress_for)) {
            pbkdf2_sha1(compress, c.password.data(), size32(c.password), c.salt.data(),
                        size32(c.salt), c.iterations, key.data(), c.length);
            results.emplace_back(name, hex(key));
        }
    }
    return results;
}

// RFC 6070 (HMAC-SHA-1) and RFC 7914 section 11 (HMAC-SHA-256).
TEST(Pbkdf2, PublishedVectorsOnEveryPath) {
    // A one-character string holding a zero byte, so the RFC 6070 vector with embedded NULs keeps
    // them. Concatenating a C literal would stop at the NUL.
    const std::string nul(1, '\0');
    const struct {
        Pbkdf2Case c;
        const char* key;
    } vectors[] = {
        {{160, text("password"), text("salt"), 1, 20}, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {{160, text("password"), text("salt"), 2, 20}, "ea600e44311f192490414fa62d3027f05da0c066"},
        {{160, text("password"), text("salt"), 4096, 20},
         "4b007901b765489abead49d926f721d065a429c1"},
        {{160, text("passwordPASSWORDpassword"), text("saltSALTsaltSALTsaltSALTsaltSALTsalt"), 4096,
          25},
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {{160, text("pass" + nul + "word"), text("sa" + nul + "lt"), 4096, 16},
         "56fa6aa75548099dcc37d7f03425e0c3"},
        {{256, text("passwd"), text("salt"), 1, 64},
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39"
         "d77ef317c71b845b1e30bd509112041d3a19783"},
        {{256, text("Password"), text("NaCl"), 80000, 64},
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b5"
         "1c9b3176a272bdebba1d078478f62b397f33c8d"},
    };
    // Every vector is checked through the public entry and through each compression path the
    // processor offers.
    for (const auto& v : vectors) {
        // The password hex in the message identifies which vector failed.
        EXPECT_EQ(pbkdf2_public(v.c), v.key) << hex(v.c.password);
        for (const auto& [name, key] : pbkdf2_every_path(v.c)) {
            EXPECT_EQ(key, v.key) << name << ", " << hex(v.c.password);
        }
    }
}

TEST(Pbkdf2, MatchesPythonOnRandomInputs) {
    // A fixed seed makes the random cases, and so any failure, the same on every run.
    std::mt19937 rng(8018);
    std::vector<Pbkdf2Case> cases;
    // There are 24 cases alternating SHA-256 (even i) and SHA-1 (odd i). Passwords are 0–149
    // bytes, salts 0–39 bytes, iterations 1–3000, and lengths 1–kKdfMaxOutput. Lengths above one
    // digest exercise several output blocks and a cut-short final block.
    for (int i = 0; i < 24; ++i) {
        // Passwords beyond the 64-byte block are hashed first.
        cases.push_back({i % 2 == 0 ? 256 : 160, random_bytes(rng, rng() % 150),
                         random_bytes(rng, rng() % 40),
                         static_cast<std::uint32_t>(1 + rng() % 3000),
                         1 + static_cast<std::uint32_t>(rng() % kKdfMaxOutput)});
    }
    // One realistic high-iteration SHA-256 case.
    cases.push_back({256, text("correct horse battery staple"), random_bytes(rng, 16), 600000, 32});
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    {
        // One comma-separated line per case: selector, password hex, salt hex, iterations, length.
        // The Python script splits on these commas, so the two field orders must stay the same.
        std::ofstream f(dir.file("cases"));
        for (const Pbkdf2Case& c : cases) {
            f << c.selector << ',' << hex(c.password) << ',' << hex(c.salt) << ',' << c.iterations
              << ',' << c.length << '\n';
        }
    }
    // The script prints one hex key per input line, in the same order as the cases.
    const ProcessResult oracle =
        python("import sys\n"
               "from cryptography.hazmat.primitives import hashes\n"
               "from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC\n"
               "for line in open(sys.argv[1]):\n"
               "    sel, p, s, it, n = line.strip().split(',')\n"
               "    h = hashes.SHA256() if sel == '256' else hashes.SHA1()\n"
               "    kdf = PBKDF2HMAC(algorithm=h, length=int(n), salt=bytes.fromhex(s),"
               " iterations=int(it))\n"
               "    print(kdf.derive(bytes.fromhex(p)).hex())\n",
               {dir.file("cases")});
    ASSERT_TRUE(oracle.ok()) << oracle.err;
    std::istringstream expected(oracle.out);
    for (const Pbkdf2Case& c : cases) {
        std::string want;
        // ASSERT rather than EXPECT, so if the oracle printed fewer lines than there are cases the
        // test stops here instead of comparing against an empty string.
        ASSERT_TRUE(expected >> want);
        SCOPED_TRACE("selector " + std::to_string(c.selector) + ", " +
                     std::to_string(c.iterations) + " iterations, password " + hex(c.password) +
                     ", salt " + hex(c.salt));
        EXPECT_EQ(pbkdf2_public(c), want);
        // Cases of 10000 iterations or more, which here means only the 600000-iteration one, go
        // through the public entry alone. This avoids repeating the slow derivation on every path.
        if (c.iterations < 10000) {
            for (const auto& [name, key] : pbkdf2_every_path(c)) {
                EXPECT_EQ(key, want) << name;
            }
        }
    }
}

TEST(Pbkdf2, LimitsAndArguments) {
    const Bytes password = text("pw"), salt = text("salt");
    // One byte larger than the largest legal output. The length kKdfMaxOutput + 1 probe therefore
    // cannot overrun the buffer even if it were written. The 0x5A fill makes any write visible.
    std::uint8_t key[kKdfMaxOutput + 1];
    std::memset(key, 0x5A, sizeof key);
    const auto derive = [&](std::int32_t selector, std::uint32_t iterations, std::uint32_t length) {
        return PBKDF2_HMAC(selector, password.data(), 2, salt.data(), 4, iterations, key, length);
    };
    // Per these checks, an iteration count of 0 and any count above kKdfMaxIterations (including
    // 16777216 and 0xFFFFFFFF) give -1606. A length of 0 or above kKdfMaxOutput gives -1607.
    EXPECT_EQ(derive(256, 0, 32), -1606);
    EXPECT_EQ(derive(256, kKdfMaxIterations + 1, 32), -1606);
    EXPECT_EQ(derive(160, 16777216, 20), -1606); // the last RFC 6070 vector
    EXPECT_EQ(derive(256, 0xFFFFFFFFU, 32), -1606);
    EXPECT_EQ(derive(256, 1, 0), -1607);
    EXPECT_EQ(derive(256, 1, kKdfMaxOutput + 1), -1607);
    // Only selectors 256 and 160 are accepted; 0, 1, 224, 384 and 512 all give -1608.
    for (std::int32_t selector : {0, 1, 224, 384, 512}) {
        EXPECT_EQ(derive(selector, 1, 32), -1608) << selector;
    }
    // A null password, salt or output pointer with a non-zero length, or a null output pointer,
    // gives -1601.
    EXPECT_EQ(PBKDF2_HMAC(256, nullptr, 2, salt.data(), 4, 1, key, 32), -1601);
    EXPECT_EQ(PBKDF2_HMAC(256, password.data(), 2, nullptr, 4, 1, key, 32), -1601);
    EXPECT_EQ(PBKDF2_HMAC(256, password.data(), 2, salt.data(), 4, 1, nullptr, 32), -1601);
    // None of the rejected calls above may have written into the key buffer.
    for (std::uint8_t b : key) {
        ASSERT_EQ(b, 0x5A);
    }
    // Empty password and salt are valid, null or not.
    EXPECT_EQ(PBKDF2_HMAC(256, nullptr, 0, nullptr, 0, 1, key, 32), 0);
    std::uint8_t again[32];
    // The same derivation with non-null pointers but zero lengths must give the same key. The
    // pointer must not matter when the length is zero.
    EXPECT_EQ(PBKDF2_HMAC(256, password.data(), 0, salt.data(), 0, 1, again, 32), 0);
    EXPECT_EQ(hex(key, 32), hex(again, 32));
}

Bytes bmp_password(const std::string& utf8) {
    // Each UTF-8 byte yields at most two output bytes: a 4-byte sequence becomes a 4-byte
    // surrogate pair, and shorter sequences become 2 bytes. Two more bytes hold the terminator.
    // For example, "smeg" needs 2*4+2 = 10 bytes.
    Bytes out(2 * utf8.size() + 2);
    std::uint32_t n = 0;
    EXPECT_EQ(PKCS12_PasswordFromUtf8(reinterpret_cast<const std::uint8_t*>(utf8.data()),
                                      static_cast<std::uint32_t>(utf8.size()), out.data(),
                                      size32(out), &n),
              0)
        << utf8;
    // Trims to the written count. The count starts at 0, so a conversion failure (already reported
    // by EXPECT) yields an empty password instead of garbage.
    out.resize(n);
    return out;
}

TEST(Pkcs12Kdf, PasswordFromUtf8) {
    const struct {
        std::string utf8;
        // Expected output is big-endian UTF-16 ending in a two-zero-byte terminator. For example,
        // "" becomes "0000" and U+FFFF becomes "ffff0000".
        const char* bmp; // nullptr: refused as not UTF-8
    } cases[] = {
        {"", "0000"},
        {"smeg", "0073006d006500670000"},
        {"\xc3\xa9\xe2\x82\xac", "00e920ac0000"}, // e acute, euro sign
        {"\xf0\x9f\x94\x91", "d83ddd110000"},     // U+1F511 as a surrogate pair
        {"\xf4\x8f\xbf\xbf", "dbffdfff0000"},     // U+10FFFF
        {"\xef\xbf\xbf", "ffff0000"},             // U+FFFF
        {"\xc3", nullptr},                        // cut short
        {"a\xe2\x82", nullptr},                   // cut short
        {"\xc0\x80", nullptr},                    // overlong
        {"\xe0\x9f\xbf", nullptr},                // overlong
        {"\xf0\x8f\xbf\xbf", nullptr},            // overlong
        {"\xed\xa0\x80", nullptr},                // a surrogate
        {"\xf4\x90\x80\x80", nullptr},            // above U+10FFFF
        {"\x80", nullptr},                        // a continuation byte first
        {"\xff", nullptr},
        {"\xc3\x28", nullptr}, // not a continuation byte
    };
    for (const auto& c : cases) {
        // Sixteen bytes is enough for every accepted case; the longest expected output is 6 bytes.
        std::uint8_t out[16];
        std::memset(out, 0x5A, sizeof out);
        // 999 is a sentinel, so a refused input can be shown to leave the count untouched.
        std::uint32_t n = 999;
        const std::int32_t rc =
            PKCS12_PasswordFromUtf8(reinterpret_cast<const std::uint8_t*>(c.utf8.data()),
                                    static_cast<std::uint32_t>(c.utf8.size()), out, sizeof out, &n);
        if (c.bmp != nullptr) {
            ASSERT_EQ(rc, 0) << hex(text(c.utf8));
            EXPECT_EQ(hex(out, n), c.bmp);
            // One byte less room is refused and writes nothing.
            std::uint8_t small[16];
            std::memset(small, 0x5A, sizeof small);
            // The capacity n − 1 is evaluated before the call. For "" that is 2 − 1 = 1 byte, too
            // small for the terminator alone. The result must be -1604 with nothing written.
            EXPECT_EQ(PKCS12_PasswordFromUtf8(reinterpret_cast<const std::uint8_t*>(c.utf8.data()),
                                              static_cast<std::uint32_t>(c.utf8.size()), small,
                                              n - 1, &n),
                      -1604);
            EXPECT_EQ(small[0], 0x5A);
        } else {
            // Invalid UTF-8 gives -1610 and touches neither the count nor the output.
            EXPECT_EQ(rc, -1610) << hex(text(c.utf8));
            EXPECT_EQ(n, 999U);
            EXPECT_EQ(out[0], 0x5A);
        }
    }
    std::uint32_t n = 0;
    std::uint8_t out[4];
    // A null input is refused when its length is 1 but accepted when its length is 0; that empty
    // conversion fits the 2-byte terminator into the 4-byte buffer. A null output or null count
    // pointer is refused even for empty input.
    EXPECT_EQ(PKCS12_PasswordFromUtf8(nullptr, 1, out, 4, &n), -1601);
    EXPECT_EQ(PKCS12_PasswordFromUtf8(nullptr, 0, out, 4, &n), 0);
    EXPECT_EQ(PKCS12_PasswordFromUtf8(nullptr, 0, nullptr, 4, &n), -1601);
    EXPECT_EQ(PKCS12_PasswordFromUtf8(nullptr, 0, out, 4, nullptr), -1601);
}

// One PKCS#12 derivation case. The purpose is the KDF's ID byte; only 1 to 3 are accepted, per the
// limits test. The password is kept as UTF-8 and converted to a BMPString before use.
struct Pkcs12Case {
    std::int32_t selector;
    std::int32_t purpose;
    std::string password; // UTF-8
    Bytes salt;
    std::uint32_t iterations;
    std::uint32_t length;
};

std::string pkcs12_public(const Pkcs12Case& c) {
    // The conversion runs before the derivation, so the KDF always sees the BMPString bytes with
    // their terminator, never the UTF-8.
    const Bytes password = bmp_password(c.password);
    Bytes out(c.length);
    const std::int32_t rc =
        PKCS12_DeriveKey(c.selector, c.purpose, password.data(), size32(password), c.salt.data(),
                         size32(c.salt), c.iterations, out.data(), c.length);
    return rc == 0 ? hex(out) : "error " + std::to_string(rc);
}

// Against openssl's own PKCS12KDF, given the same BMPString bytes: several
// derivation blocks (the I update between them), passwords and salts over
// one 64-byte block, each purpose.
TEST(Pkcs12Kdf, MatchesOpenssl) {
    // The classic example: "smeg", SHA-1, purpose 1, one iteration.
    EXPECT_EQ(pkcs12_public({160, 1, "smeg", unhex("0a58cf64530d823f"), 1, 24}),
              "8aaae6297b6cb04642ab5b077851284eb7128f1a2a7fbca3");

    // Fixed seed, so the salts are reproducible. Several cases span more than one 64-byte block:
    // salts of 70 and 65 bytes, and passwords of 40 'x' (82 BMP bytes) and 33 'y' (68 BMP bytes).
    // Lengths of 50, 60 and 41 end partway through a digest block.
    std::mt19937 rng(7292);
    const std::vector<Pkcs12Case> cases = {
        {256, 3, "correct horse", random_bytes(rng, 8), 2048, 32},
        {256, 1, "p\xc3\xa4ssw\xc3\xb6rd", random_bytes(rng, 16), 2048, 64},
        {256, 2, "", random_bytes(rng, 20), 1000, 16},
        {256, 3, std::string(40, 'x'), random_bytes(rng, 70), 3, 50},
        {160, 1, "older", random_bytes(rng, 8), 2048, 24},
        {160, 2, "older", random_bytes(rng, 8), 2048, 8},
        {160, 3, "\xf0\x9f\x94\x91 key", random_bytes(rng, 20), 1, 60},
        {160, 3, std::string(33, 'y'), random_bytes(rng, 65), 17, 41},
    };
    for (const Pkcs12Case& c : cases) {
        const Bytes password = bmp_password(c.password);
        const ProcessResult oracle =
            openssl({"kdf", "-keylen", std::to_string(c.length), "-kdfopt",
                     c.selector == 256 ? "digest:SHA256" : "digest:SHA1", "-kdfopt",
                     "hexpass:" + hex(password), "-kdfopt", "hexsalt:" + hex(c.salt), "-kdfopt",
                     "iter:" + std::to_string(c.iterations), "-kdfopt",
                     "id:" + std::to_string(c.purpose), "PKCS12KDF"});
        ASSERT_TRUE(oracle.ok()) << oracle.err;
        std::string want;
        // Keeps only hex digits, lowercased, so separators or line breaks in openssl's output do
        // not affect the comparison with hex().
        for (char ch : oracle.out) {
            if (std::isxdigit(static_cast<unsigned char>(ch))) {
                want += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            }
        }
        SCOPED_TRACE("selector " + std::to_string(c.selector) + ", purpose " +
                     std::to_string(c.purpose) + ", password " + hex(password));
        EXPECT_EQ(pkcs12_public(c), want);
        // Only the SHA-256 derivation is also checked per compression path. SHA-1 cases go through
        // the public entry alone.
        if (c.selector == 256) {
            for (const auto& [name, compress] : paths(&hash_detail::sha256_compress_for)) {
                Bytes out(c.length);
                pkcs12_derive_sha256(compress, c.purpose, password.data(), size32(password),
                                     c.salt.data(), size32(c.salt), c.iterations, out.data(),
                                     c.length);
                EXPECT_EQ(hex(out), want) << name;
            }
        }
    }
}

// Reads one DER element at p (bounded by end): its tag, and its contents.
bool der(const std::uint8_t*& p, const std::uint8_t* end, std::uint8_t tag, Bytes* contents) {
    // At least a tag byte and a length byte must remain, and the tag must match exactly.
    if (end - p < 2 || p[0] != tag) {
        return false;
    }
    std::size_t length = p[1];
    const std::uint8_t* q = p + 2;
    // Long-form length: the low seven bits count the length bytes that follow, big-endian. For
    // example, 82 01 00 means 2 bytes giving 256. A count of 0 (indefinite form) or more than 4 is
    // refused.
    if (length & 0x80) {
        const std::size_t n = length & 0x7f;
        if (n == 0 || n > 4 || static_cast<std::size_t>(end - q) < n) {
            return false;
        }
        length = 0;
        for (std::size_t i = 0; i < n; ++i) {
            length = (length << 8) | *q++;
        }
    }
    // The contents must fit before end. On any failure p is left where it was, and it only moves
    // past the element on success.
    if (static_cast<std::size_t>(end - q) < length) {
        return false;
    }
    contents->assign(q, q + length);
    p = q + length;
    return true;
}

// Fields filled by parse_pfx. The iterations default to 1 because the count is only read when
// macData has a field after the salt.
struct PfxMac {
    Bytes content, algorithm, mac, salt;
    std::uint32_t iterations = 1;
};

// PFX ::= SEQUENCE { version, authSafe ContentInfo, macData MacData }; the
// MAC is over the contents of authSafe's OCTET STRING.
bool parse_pfx(const Bytes& file, PfxMac* out) {
    const std::uint8_t* p = file.data();
    Bytes pfx, version, auth_safe, oid, explicit0, mac_data, digest_info;
    if (!der(p, file.data() + file.size(), 0x30, &pfx)) {
        return false;
    }
    // From here the parse walks the PFX sequence's contents. The version INTEGER is read only to
    // step past it.
    p = pfx.data();
    const std::uint8_t* end = pfx.data() + pfx.size();
    if (!der(p, end, 0x02, &version) || !der(p, end, 0x30, &auth_safe) ||
        !der(p, end, 0x30, &mac_data)) {
        return false;
    }
    const std::uint8_t* a = auth_safe.data();
    const std::uint8_t* a_end = a + auth_safe.size();
    // authSafe holds an OID and then a context-specific [0] element (tag 0xa0) wrapping the OCTET
    // STRING. That string's contents are the bytes the MAC covers.
    if (!der(a, a_end, 0x06, &oid) || !der(a, a_end, 0xa0, &explicit0)) {
        return false;
    }
    const std::uint8_t* e = explicit0.data();
    if (!der(e, e + explicit0.size(), 0x04, &out->content)) {
        return false;
    }
    const std::uint8_t* m = mac_data.data();
    const std::uint8_t* m_end = m + mac_data.size();
    // macData starts with the DigestInfo sequence and the salt OCTET STRING. An iterations INTEGER
    // may follow.
    if (!der(m, m_end, 0x30, &digest_info) || !der(m, m_end, 0x04, &out->salt)) {
        return false;
    }
    Bytes iterations;
    if (m != m_end) {
        // The INTEGER is read as an unsigned big-endian value of at most 4 bytes. For example, 08
        // 00 gives 2048.
        if (!der(m, m_end, 0x02, &iterations) || iterations.size() > 4) {
            return false;
        }
        out->iterations = 0;
        for (std::uint8_t b : iterations) {
            out->iterations = (out->iterations << 8) | b;
        }
    }
    const std::uint8_t* d = digest_info.data();
    const std::uint8_t* d_end = d + digest_info.size();
    Bytes algorithm_id;
    // DigestInfo holds the AlgorithmIdentifier sequence and then the MAC value. Only the
    // algorithm's OID is kept.
    if (!der(d, d_end, 0x30, &algorithm_id) || !der(d, d_end, 0x04, &out->mac)) {
        return false;
    }
    const std::uint8_t* i = algorithm_id.data();
    return der(i, i + algorithm_id.size(), 0x06, &out->algorithm);
}

// Bundles written by `openssl pkcs12 -export` with SHA-256 and SHA-1 MACs and
// UTF-8 passwords: our derivation and HMAC accept their MACs, and refuse
// them under a different password.
TEST(Pkcs12Kdf, ChecksTheMacOfOpensslBundles) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    // Makes a self-signed P-256 key and certificate inside the temporary directory, for every
    // export below to bundle.
    const ProcessResult made =
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                 "-subj", "/CN=bundle", "-days", "1", "-keyout", "key.pem", "-out", "cert.pem"},
                dir.path());
    ASSERT_TRUE(made.ok()) << made.err;
    // Expected OID contents, as hex, for the two MAC digests.
    const std::string sha256_oid = "608648016503040201", sha1_oid = "2b0e03021a";
    const struct {
        const char* password;
        const char* macalg;
        bool one_iteration;
    } bundles[] = {
        {"correct horse battery staple", "sha256", false},
        {"p\xc3\xa4ssw\xc3\xb6rd \xe2\x82\xac", "sha256", false},
        {"\xf0\x9f\x94\x91", "sha256", true},
        {"older bundle", "sha1", false},
        {"", "sha1", true},
    };
    for (const auto& b : bundles) {
        SCOPED_TRACE(std::string(b.macalg) + ", password " + hex(text(b.password)));
        std::vector<std::string> args = {
            "pkcs12",  "-export", "-in",   "cert.pem", "-inkey",
            "key.pem", "-out",    "b.p12", "-passout", std::string("pass:") + b.password,
            "-macalg", b.macalg};
        // With -nomaciter the bundle is checked to carry an iteration count of 1. Otherwise it is
        // checked for 2048.
        if (b.one_iteration) {
            args.push_back("-nomaciter");
        }
        // Every export writes the same b.p12, overwriting the previous bundle.
        const ProcessResult exported = openssl(args, dir.path());
        ASSERT_TRUE(exported.ok()) << exported.err;
        std::ifstream f(dir.file("b.p12"), std::ios::binary);
        const Bytes file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        PfxMac pfx;
        ASSERT_TRUE(parse_pfx(file, &pfx));
        const bool sha256 = std::string(b.macalg) == "sha256";
        ASSERT_EQ(hex(pfx.algorithm), sha256 ? sha256_oid : sha1_oid);
        EXPECT_EQ(pfx.iterations, b.one_iteration ? 1U : 2048U);
        const std::int32_t selector = sha256 ? 256 : 160;
        // openssl was given the password as UTF-8. The check converts it the same way
        // pkcs12_public does before verifying.
        const Bytes password = bmp_password(b.password);
        EXPECT_EQ(PKCS12_VerifyMac(selector, password.data(), size32(password), pfx.salt.data(),
                                   size32(pfx.salt), pfx.iterations, pfx.content.data(),
                                   size32(pfx.content), pfx.mac.data(), size32(pfx.mac)),
                  0);
        // Appending "x" changes the password. The MAC must then fail with -1611.
        const Bytes wrong = bmp_password(std::string(b.password) + "x");
        EXPECT_EQ(PKCS12_VerifyMac(selector, wrong.data(), size32(wrong), pfx.salt.data(),
                                   size32(pfx.salt), pfx.iterations, pfx.content.data(),
                                   size32(pfx.content), pfx.mac.data(), size32(pfx.mac)),
                  -1611);
        // Flipping the lowest bit of the last content byte must also fail with -1611 under the
        // right password.
        pfx.content.back() ^= 1;
        EXPECT_EQ(PKCS12_VerifyMac(selector, password.data(), size32(password), pfx.salt.data(),
                                   size32(pfx.salt), pfx.iterations, pfx.content.data(),
                                   size32(pfx.content), pfx.mac.data(), size32(pfx.mac)),
                  -1611);
    }
}

TEST(Pkcs12Kdf, LimitsAndArguments) {
    // The password is "pw" as a BMPString, 6 bytes with the terminator.
    const Bytes password = bmp_password("pw"), salt = text("saltsalt");
    // One byte past the longest accepted password or salt.
    const Bytes long_input(kKdfMaxInput + 1, 0x41);
    std::uint8_t out[kKdfMaxOutput + 1];
    std::memset(out, 0x5A, sizeof out);
    const auto derive = [&](std::int32_t selector, std::int32_t purpose, std::uint32_t iterations,
                            std::uint32_t length) {
        return PKCS12_DeriveKey(selector, purpose, password.data(), size32(password), salt.data(),
                                size32(salt), iterations, out, length);
    };
    // A selector of 512 gives -1608. Purposes 0 and 4 give -1609. Iteration and length limits give
    // the same -1606 and -1607 as PBKDF2.
    EXPECT_EQ(derive(512, 1, 1, 32), -1608);
    EXPECT_EQ(derive(256, 0, 1, 32), -1609);
    EXPECT_EQ(derive(256, 4, 1, 32), -1609);
    EXPECT_EQ(derive(256, 1, 0, 32), -1606);
    EXPECT_EQ(derive(160, 3, kKdfMaxIterations + 1, 20), -1606);
    EXPECT_EQ(derive(256, 1, 1, 0), -1607);
    EXPECT_EQ(derive(256, 1, 1, kKdfMaxOutput + 1), -1607);
    // A password or salt of kKdfMaxInput + 1 bytes gives -1612.
    EXPECT_EQ(PKCS12_DeriveKey(256, 1, long_input.data(), size32(long_input), salt.data(),
                               size32(salt), 1, out, 32),
              -1612);
    EXPECT_EQ(PKCS12_DeriveKey(256, 1, password.data(), size32(password), long_input.data(),
                               size32(long_input), 1, out, 32),
              -1612);
    // These pass a length of 2 even though password is 6 bytes long. Only the null pointer is
    // under test, and it must give -1601.
    EXPECT_EQ(PKCS12_DeriveKey(256, 1, nullptr, 2, salt.data(), 8, 1, out, 32), -1601);
    EXPECT_EQ(PKCS12_DeriveKey(256, 1, password.data(), 2, nullptr, 8, 1, out, 32), -1601);
    EXPECT_EQ(PKCS12_DeriveKey(256, 1, password.data(), 2, salt.data(), 8, 1, nullptr, 32), -1601);
    // No refused call may have written into out.
    for (std::uint8_t b : out) {
        ASSERT_EQ(b, 0x5A);
    }
    // The longest password and salt accepted, and empty ones.
    EXPECT_EQ(PKCS12_DeriveKey(256, 1, long_input.data(), kKdfMaxInput, long_input.data(),
                               kKdfMaxInput, 1, out, kKdfMaxOutput),
              0);
    EXPECT_EQ(PKCS12_DeriveKey(160, 2, nullptr, 0, nullptr, 0, 1, out, 20), 0);

    std::uint8_t mac[32];
    const Bytes data = text("contents");
    // PKCS12_Mac applies the same iteration limit as the derivation, and rejects a null data
    // pointer with a non-zero length.
    EXPECT_EQ(PKCS12_Mac(256, password.data(), size32(password), salt.data(), size32(salt),
                         kKdfMaxIterations + 1, data.data(), size32(data), mac),
              -1606);
    EXPECT_EQ(PKCS12_Mac(256, password.data(), size32(password), salt.data(), size32(salt), 1,
                         nullptr, 3, mac),
              -1601);
    // A 32-byte SHA-256 MAC is written into mac, which the checks below depend on.
    ASSERT_EQ(PKCS12_Mac(256, password.data(), size32(password), salt.data(), size32(salt), 1,
                         data.data(), size32(data), mac),
              0);
    // A MAC of another length than the digest's never matches.
    EXPECT_EQ(PKCS12_VerifyMac(256, password.data(), size32(password), salt.data(), size32(salt), 1,
                               data.data(), size32(data), mac, 20),
              -1611);
    // The full 32-byte MAC matches, while passing only its first 20 bytes gives -1611.
    EXPECT_EQ(PKCS12_VerifyMac(256, password.data(), size32(password), salt.data(), size32(salt), 1,
                               data.data(), size32(data), mac, 32),
              0);
    // A null MAC pointer gives -1601.
    EXPECT_EQ(PKCS12_VerifyMac(256, password.data(), size32(password), salt.data(), size32(salt), 1,
                               data.data(), size32(data), nullptr, 32),
              -1601);
}

} // namespace
