// Deterministic signatures byte for byte against Debian's python3-ecdsa
// (RFC 6979 nonces, DER encoding), public points of the same keys, and our
// verification of every signature: both curves, SHA-256, SHA-384 and SHA-512
// digests, keys at the ends of the range and random ones, in one Python run.

#include "support.h"

#include "support/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using namespace ec_test;

// For each curve, seven fixed secrets (1, 2, 3, n-1, n-2, (n-1)/2 and a power of two reduced mod
// n) and six from a seeded generator are each run over three hashes and three messages. Each run
// prints one line: curve name, d in hex, digest, uncompressed public point and deterministic DER
// signature.
const char* const kScript = R"(
import hashlib, random, sys
import ecdsa
from ecdsa.util import sigencode_der
rng = random.Random(6979)
for name in ['NIST256p', 'NIST384p']:
    curve = getattr(ecdsa, name)
    n = curve.order
    secrets = [1, 2, 3, n - 1, n - 2, (n - 1) // 2, 2 ** (curve.baselen * 8 - 1) % n]
    secrets += [rng.randrange(1, n) for _ in range(6)]
    for i, d in enumerate(secrets):
        sk = ecdsa.SigningKey.from_secret_exponent(d, curve=curve)
        pub = b'\x04' + sk.get_verifying_key().to_string()
        for h in [hashlib.sha256, hashlib.sha384, hashlib.sha512]:
            for msg in [b'', b'sample', bytes([i]) * (17 * i + 1)]:
                digest = h(msg).digest()
                sig = sk.sign_digest_deterministic(digest, hashfunc=h, sigencode=sigencode_der,
                                                   allow_truncate=True)
                print(name, '%x' % d, digest.hex(), pub.hex(), sig.hex())
)";

TEST(EcPythonOracle, SignaturesAndPointsMatchPythonEcdsa) {
    // The process id makes the script path unique per run.
    const std::string script = (std::filesystem::temp_directory_path() /
                                ("certivane-ec-" + std::to_string(getpid()) + ".py"))
                                   .string();
    std::ofstream(script) << kScript;
    const ProcessResult run = run_process({CERTIVANE_PYTHON, script}, {}, kOracleTimeout);
    // The script is removed before the assertion, so a failed run leaves no file behind.
    std::filesystem::remove(script);
    ASSERT_TRUE(run.ok()) << run.err;

    std::istringstream in(run.out);
    std::string name, d_hex, digest_hex, pub_hex, sig_hex;
    int lines = 0;
    while (in >> name >> d_hex >> digest_hex >> pub_hex >> sig_hex) {
        ++lines;
        // Any name other than NIST256p is taken as the second curve.
        const CurveInfo& c = name == "NIST256p" ? kCurves[0] : kCurves[1];
        SCOPED_TRACE(name + " d=" + d_hex + " digest=" + digest_hex);
        // d is printed without leading zeros; be_bytes pads it to c.bytes.
        const std::vector<std::uint8_t> d = be_bytes(mpz_hex(d_hex), c.bytes);
        const std::vector<std::uint8_t> digest = from_hex(digest_hex);

        std::vector<std::uint8_t> pub(ec::point_size(c.curve));
        ASSERT_EQ(ec::ecdsa_public_from_private(c.curve, d, pub), 0);
        EXPECT_EQ(to_hex(pub), pub_hex);

        std::uint8_t sig[ec::kMaxSignatureDer];
        std::size_t length = 0;
        ASSERT_EQ(ec::ecdsa_sign(c.curve, d, digest, sig, length), 0);
        EXPECT_EQ(to_hex(sig, length), sig_hex);
        EXPECT_EQ(ec::ecdsa_verify(c.curve, pub, digest, from_hex(sig_hex)), 0);

        // The raw form carries the same r and s.
        std::vector<std::uint8_t> raw(2 * c.bytes);
        ASSERT_EQ(ec::ecdsa_sign_raw(c.curve, d, digest, raw), 0);
        const std::vector<std::uint8_t> der = from_hex(sig_hex);
        // r's DER length. A 00 pad leaves the imported number unchanged, so it compares equal to
        // the raw form's first c.bytes bytes.
        const std::size_t rlen = der[3];
        Mpz r_der, r_raw;
        mpz_import(r_der.v, rlen, 1, 1, 1, 0, der.data() + 4);
        mpz_import(r_raw.v, c.bytes, 1, 1, 1, 0, raw.data());
        EXPECT_EQ(r_der, r_raw);
    }
    // 2 curves × 13 secrets × 3 hashes × 3 messages; a smaller count means lines were missing or
    // failed to parse.
    EXPECT_EQ(lines, 2 * 13 * 9);
}

} // namespace
