// RSA verification of a digest against signatures openssl makes: PKCS#1
// v1.5 and PSS (salt of the hash's length) with SHA-256, SHA-384 and
// SHA-512, on a modulus that fills its bytes and on one a bit shorter.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rsa/result_codes.h"
#include "rsa/verify_digest.h"
#include "support/command.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies each character of a string, such as openssl's raw output, into one byte.
Bytes bytes_of(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Reads two hex digits per byte, so "0A1b" gives {0x0A, 0x1B}; because of the i + 1 bound, a lone
// trailing digit is skipped.
Bytes from_hex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

class VerifyDigest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // mkdtemp replaces the six X's in place, so the buffer must be writable; dir_ then names
        // the directory for every test of the suite.
        char pattern[] = "/tmp/certivane-rsa-verify-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // printf writes no newline, so digest and sign both read exactly these bytes.
        run_command("printf 'the signed message' > " + dir_ + "/message");
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    static std::string openssl(const std::string& args) {
        // Standard error is thrown away, but run_command still throws when openssl exits with
        // failure, and that ends the test.
        return run_command(std::string(CERTIVANE_OPENSSL) + " " + args + " 2>/dev/null");
    }
    // A key of `bits` bits: its modulus, big-endian without leading zeros.
    static Bytes key(int bits, std::string* path) {
        *path = dir_ + "/key" + std::to_string(bits) + ".pem";
        openssl("genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" + std::to_string(bits) +
                " -out " + *path);
        // openssl prints "Modulus=" and then hex; the text after '=' is kept and the trailing
        // newline is erased.
        const std::string text = openssl("rsa -in " + *path + " -noout -modulus");
        std::string hex = text.substr(text.find('=') + 1);
        hex.erase(hex.find_last_not_of("\n") + 1);
        Bytes n = from_hex(hex);
        // Any zero bytes at the front are removed. A 2047-bit key still gives 256 bytes, with its
        // top byte below 0x80.
        while (!n.empty() && n.front() == 0)
            n.erase(n.begin());
        return n;
    }
    static Bytes sign(const std::string& key_path, int hash_bits, bool pss) {
        // The signature is written raw to standard output and captured as bytes; it has the
        // modulus's length, 256 bytes for both keys.
        return bytes_of(openssl("dgst -sha" + std::to_string(hash_bits) + " -sign " + key_path +
                                (pss ? " -sigopt rsa_padding_mode:pss -sigopt "
                                       "rsa_pss_saltlen:digest"
                                     : "") +
                                " " + dir_ + "/message"));
    }
    static Bytes digest(int hash_bits) {
        return bytes_of(
            openssl("dgst -sha" + std::to_string(hash_bits) + " -binary " + dir_ + "/message"));
    }

    static inline std::string dir_;
};

} // namespace

TEST_F(VerifyDigest, OpensslSignaturesForEachHashAndPadding) {
    const Bytes e = {0x01, 0x00, 0x01};
    for (int bits : {2048, 2047}) {
        std::string path;
        const Bytes n = key(bits, &path);
        for (int hash : {256, 384, 512}) {
            for (bool pss : {false, true}) {
                SCOPED_TRACE(std::to_string(bits) + (pss ? " pss " : " pkcs1 ") +
                             std::to_string(hash));
                const Bytes d = digest(hash);
                const Bytes s = sign(path, hash, pss);
                // Both verifiers share one signature, so the padding under test picks the function
                // and every check below runs the same for both.
                const auto verify = pss ? VerifyPssDigest_rsa : VerifyPkcs1Digest_rsa;
                EXPECT_EQ(verify(n, e, hash, d, s), 0);
                Bytes bad = s;
                // Flipping one bit of the middle byte keeps the length, so the refusal must come
                // from the check itself rather than from the encoding.
                bad[bad.size() / 2] ^= 0x10;
                EXPECT_EQ(verify(n, e, hash, d, bad), kRsaVerifyFailed);
                Bytes other = d;
                other[0] ^= 0x01;
                EXPECT_EQ(verify(n, e, hash, other, s), kRsaVerifyFailed);
                // The other padding, the other hashes, a signature of another length.
                const auto wrong = pss ? VerifyPkcs1Digest_rsa : VerifyPssDigest_rsa;
                EXPECT_NE(wrong(n, e, hash, d, s), 0);
                // A 255-byte signature for a 256-byte modulus is expected as a failed
                // verification, not as a bad encoding.
                EXPECT_EQ(verify(n, e, hash, d, Bytes(s.begin() + 1, s.end())), kRsaVerifyFailed);
                // A 224-bit hash given a 28-byte zero digest is expected as kRsaBadEncoding, and
                // so is a digest one byte shorter than its hash.
                EXPECT_EQ(verify(n, e, 224, Bytes(28), s), kRsaBadEncoding);
                EXPECT_EQ(verify(n, e, hash, Bytes(d.begin() + 1, d.end()), s), kRsaBadEncoding);
                // An exponent of 33 bytes, or a modulus with its first byte dropped (255 bytes for
                // either key), is expected as kRsaBadKeySize.
                EXPECT_EQ(verify(n, Bytes(33, 1), hash, d, s), kRsaBadKeySize);
                EXPECT_EQ(verify(Bytes(n.begin() + 1, n.end()), e, hash, d, s), kRsaBadKeySize);
            }
        }
    }
}
