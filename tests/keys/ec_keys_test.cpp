// Elliptic-curve private keys on P-256 and P-384 against openssl and
// python3-cryptography: the files they write are read here, the files
// written here are read and checked by them, signatures made through a key
// verify with openssl, and keys whose parts do not belong together are
// refused.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "der/der_builder.h"
#include "der/oids.h"
#include "keys/key_encoding.h"
#include "keys/key_reader.h"
#include "keys/pkcs12.h"
#include "keys/private_key.h"
#include "keys/result_codes.h"
#include "support/command.h"

namespace {

namespace fs = std::filesystem;

// One row per curve under test, naming the curve in the spellings that openssl's command line and
// python3-cryptography's `ec` module each expect.
struct CurveCase {
    keys::EcCurve curve;
    const char* openssl_name;
    const char* python_name;
    const char* digest; // openssl dgst's option for the curve's hash
    // The group order n, big-endian.
    const char* order_hex;
};

// Only the first row's order is read, by the consistency test, to build d = n and d = n - 1
// scalars for P-256.
const CurveCase kCurves[] = {
    {keys::EcCurve::p256, "prime256v1", "SECP256R1", "-sha256",
     "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551"},
    {keys::EcCurve::p384, "secp384r1", "SECP384R1", "-sha384",
     "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFC7634D81F4372DDF581A0DB248B0A77AECEC196ACCC52"
     "973"},
};

// A scratch directory that lives as long as the object, so each test's files are removed when the
// test returns or an assertion aborts it.
class Folder {
  public:
    Folder() {
        // mkdtemp rewrites the trailing XXXXXX in place, which needs the writable buffer that
        // std::string::data gives; a fresh unique name lets concurrent test runs coexist.
        std::string pattern = (fs::temp_directory_path() / "certivane-eckeys-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
    }
    // Removal errors are swallowed so a destructor running during stack unwinding cannot throw.
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // Joins with a plain slash; names are bare file names, so reusing a name in a later loop pass
    // overwrites the earlier file.
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

  private:
    std::string dir_;
};

// stderr is discarded, so a failing command shows up only through the optional status or through
// empty or short output.
std::string openssl(const std::string& args, int* status = nullptr) {
    return run_command(std::string(CERTIVANE_OPENSSL) + " " + args + " 2>/dev/null", status);
}

// The script is wrapped in single quotes for the shell, so every script here uses double quotes
// only; a single quote inside would end the argument early.
std::string python(const std::string& script) {
    return run_command(std::string(CERTIVANE_PYTHON) + " -c '" + script + "'");
}

// Reads the whole file as raw bytes; a missing file yields an empty string rather than an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates and rewrites the file each time, which the tests rely on when they reuse one path
// across formats and curves.
void put(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The span borrows the string's storage, so callers pass temporaries only within one full
// expression, as with the results of sec1_der and slurp.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Uppercase digits, so results compare directly with python's %X output and with the uppercase hex
// constants in this file.
std::string hex(std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Reads two digits at a time; an odd trailing digit is dropped by the loop bound.
std::vector<std::uint8_t> unhex(const std::string& text) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// Strips only the line endings that python's print adds, leaving the printed fields untouched.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The public point openssl finds in a key file: the end of its
// SubjectPublicKeyInfo.
std::string openssl_point(const std::string& key, std::size_t point_size,
                          const std::string& passin = "") {
    // The public key is the last field of the SubjectPublicKeyInfo, and its BIT STRING ends with
    // the point, so the last point_size bytes are the point itself.
    const std::string spki = openssl("pkey -in " + key + passin + " -pubout -outform DER");
    // Empty output from a failed openssl call gives an empty result, which the callers assert
    // against or compare with.
    if (spki.size() < point_size)
        return {};
    return hex(bytes_of(spki.substr(spki.size() - point_size)));
}

// The uncompressed form is one prefix byte followed by x and y, each one scalar wide: for P-256
// that is 2 * 32 + 1 = 65, and for P-384 it is 2 * 48 + 1 = 97, the sizes checked later.
std::size_t point_size(keys::EcCurve curve) {
    return 2 * keys::ec_scalar_bytes(curve) + 1;
}

// Every file is judged by the public point the reader produces, compared with the point openssl
// extracts independently from the same key.
TEST(EcKeys, ReadsOpensslAndPythonKeysInEveryForm) {
    Folder dir;
    for (const CurveCase& c : kCurves) {
        const std::string sec1 = dir.path("sec1.pem"), p8 = dir.path("p8.pem"),
                          p8der = dir.path("p8.der"), sec1der = dir.path("sec1.der"),
                          enc = dir.path("enc.pem"), bare = dir.path("bare.pem"),
                          py1 = dir.path("py1.pem"), py8 = dir.path("py8.pem");
        // With -noout, only the key is written, in the traditional SEC1 form that the label check
        // below confirms.
        openssl(std::string("ecparam -name ") + c.openssl_name + " -genkey -noout -out " + sec1);
        openssl("pkey -in " + sec1 + " -out " + p8);
        openssl("pkey -in " + sec1 + " -outform DER -out " + p8der);
        openssl("ec -in " + sec1 + " -outform DER -out " + sec1der);
        openssl("pkey -in " + sec1 + " -aes256 -passout pass:secret -out " + enc);
        // Without its public point: the reader works it out.
        openssl("ec -in " + sec1 + " -no_public -out " + bare);
        // py1 and py8 come from the same python key, so a single expected point, taken from py8,
        // serves both of them.
        python(std::string("from cryptography.hazmat.primitives import serialization as s\n"
                           "from cryptography.hazmat.primitives.asymmetric import ec\n"
                           "k = ec.generate_private_key(ec.") +
               c.python_name +
               "())\n"
               "open(\"" +
               py1 +
               "\", \"wb\").write(k.private_bytes(s.Encoding.PEM, "
               "s.PrivateFormat.TraditionalOpenSSL, s.NoEncryption()))\n"
               "open(\"" +
               py8 +
               "\", \"wb\").write(k.private_bytes(s.Encoding.PEM, s.PrivateFormat.PKCS8, "
               "s.BestAvailableEncryption(b\"secret\")))\n");
        // Ensures that the sec1 entries really test the traditional encoding rather than a PKCS#8
        // one.
        ASSERT_NE(slurp(sec1).find("BEGIN EC PRIVATE KEY"), std::string::npos);
        // Both expected points are worked out by openssl before the reader sees any file, so a
        // reader error cannot also shape the expectation.
        const std::string expected = openssl_point(sec1, point_size(c.curve));
        const std::string python_point =
            openssl_point(py8, point_size(c.curve), " -passin pass:secret");
        ASSERT_FALSE(expected.empty());
        const keys::Passphrase passphrase("secret");
        // Only the encrypted files get a passphrase; the others are read with null, which also
        // checks that plain files need none.
        const struct {
            std::string file;
            std::string point;
            bool encrypted;
        } files[] = {{sec1, expected, false},    {p8, expected, false},    {p8der, expected, false},
                     {sec1der, expected, false}, {enc, expected, true},    {bare, expected, false},
                     {py1, python_point, false}, {py8, python_point, true}};
        for (const auto& f : files) {
            keys::PrivateKey key;
            keys::KeyFileFacts facts;
            // A nonzero return stops this curve's loop, since the field checks below would be
            // meaningless for a key that failed to load.
            ASSERT_EQ(keys::read_private_key_file(f.file, &key, &facts,
                                                  f.encrypted ? &passphrase : nullptr),
                      0)
                << c.openssl_name << " " << f.file;
            EXPECT_EQ(facts.encrypted, f.encrypted);
            EXPECT_EQ(key.type, keys::KeyType::ec);
            EXPECT_EQ(key.ec.curve, c.curve);
            EXPECT_EQ(key.bits(), keys::ec_curve_bits(c.curve));
            EXPECT_EQ(hex(key.ec.point), f.point) << f.file;
        }
    }
}

// Each of the three output formats is checked by openssl's own key check, by python's parsed
// scalar, and by a round trip through this reader.
TEST(EcKeys, FilesWrittenHereAreReadByOpensslAndPython) {
    Folder dir;
    for (const CurveCase& c : kCurves) {
        keys::PrivateKey key;
        // check_private_key is asserted first so that a bad generated key fails here rather than
        // as a confusing interop mismatch.
        ASSERT_EQ(keys::generate_ec_key(c.curve, &key), 0);
        ASSERT_EQ(keys::check_private_key(key), 0);
        const keys::Passphrase passphrase("pass phrase");
        const struct {
            keys::KeyFileFormat format;
            const char* label;
        } formats[] = {{keys::KeyFileFormat::traditional, "EC PRIVATE KEY"},
                       {keys::KeyFileFormat::pkcs8, "PRIVATE KEY"},
                       {keys::KeyFileFormat::pkcs8_encrypted, "ENCRYPTED PRIVATE KEY"}};
        for (const auto& f : formats) {
            keys::SecretBytes pem;
            // The passphrase is supplied for every format; the output is expected to be encrypted
            // only for pkcs8_encrypted.
            ASSERT_EQ(keys::private_key_pem(key, f.format, &passphrase, &pem), 0);
            const std::string file = dir.path("ours.pem");
            put(file, pem.bytes());
            const std::string text = slurp(file);
            // rfind with a start position of 0 acts as a starts-with test on the PEM header line.
            EXPECT_EQ(text.rfind(std::string("-----BEGIN ") + f.label + "-----\n", 0), 0u);
            const bool encrypted = f.format == keys::KeyFileFormat::pkcs8_encrypted;
            const std::string passin = encrypted ? " -passin 'pass:pass phrase'" : "";
            int status = -1;
            // This call bypasses the openssl helper because it needs stderr: 2>&1 captures the "EC
            // Key valid." text that is checked below.
            const std::string checked =
                run_command(std::string(CERTIVANE_OPENSSL) + " ec -check -noout -text -in " + file +
                                passin + " 2>&1",
                            &status);
            EXPECT_EQ(status, 0) << checked;
            EXPECT_NE(checked.find("EC Key valid."), std::string::npos) << checked;
            EXPECT_NE(checked.find(std::string("ASN1 OID: ") + c.openssl_name), std::string::npos)
                << checked;
            // The passin string carries its own leading space and quoting, because the passphrase
            // itself contains a space.
            EXPECT_EQ(openssl_point(file, point_size(c.curve), passin), hex(key.ec.point));
            // python3-cryptography's private scalar is ours.
            const std::string value =
                python("from cryptography.hazmat.primitives import serialization as s\n"
                       "k = s.load_pem_private_key(open(\"" +
                       file + "\", \"rb\").read(), " + (encrypted ? "b\"pass phrase\"" : "None") +
                       ")\n"
                       "print(\"%s %0" +
                       std::to_string(2 * keys::ec_scalar_bytes(c.curve)) +
                       "X\" % (k.curve.name, k.private_numbers().private_value))\n");
            // Python names the curves secp256r1 and secp384r1, so openssl's prime256v1 is mapped
            // here; the %0…X width pads the scalar to full length so that leading zero bytes still
            // match hex(d).
            EXPECT_EQ(trimmed(value),
                      std::string(c.openssl_name == std::string("prime256v1") ? "secp256r1"
                                                                              : "secp384r1") +
                          " " + hex(key.ec.d.bytes()));
            // And read back here to the same key.
            keys::PrivateKey again;
            // Read back from the in-memory PEM, not the file, and with the passphrase even for the
            // unencrypted formats.
            ASSERT_EQ(keys::read_private_key(pem.bytes(), &again, &passphrase), 0);
            EXPECT_EQ(hex(again.ec.d.bytes()), hex(key.ec.d.bytes()));
            EXPECT_EQ(again.ec.point, key.ec.point);
        }
    }
}

// ECPrivateKey DER from its parts, so that each case changes one of them.
struct Sec1Parts {
    // Defaults to version 1; the consistency test overrides it to 0 to build an ill-formed key.
    std::uint8_t version = 1;
    std::vector<std::uint8_t> d;
    std::span<const std::uint8_t> curve_oid; // empty: no [0]
    bool explicit_parameters = false;
    std::vector<std::uint8_t> point; // empty: no [1]
};

// Fields follow the ECPrivateKey order: the version INTEGER, d in an OCTET STRING, curve
// parameters in [0], and the point as a BIT STRING in [1].
std::string sec1_der(const Sec1Parts& p) {
    const std::uint8_t version[] = {0x02, 0x01, p.version};
    der_builder out(version);
    out.append(der_element(der::kOctetString, p.d));
    // explicit_parameters is checked first and takes the place of any curve_oid; its [0] holds a
    // SEQUENCE with INTEGER 1, which is a structure rather than a named-curve OID.
    if (p.explicit_parameters) {
        const std::uint8_t one[] = {0x02, 0x01, 0x01};
        out.append(der_element(der::context_constructed(0), der_seq(one)));
    } else if (!p.curve_oid.empty()) {
        out.append(der_element(der::context_constructed(0), der_oid(p.curve_oid)));
    }
    if (!p.point.empty())
        out.append(der_element(der::context_constructed(1), der_bit_string(p.point)));
    // Wrapping last makes the outer SEQUENCE enclose everything appended before it.
    out.wrap(der::kSequence);
    return std::string(out.bytes().begin(), out.bytes().end());
}

// The PEM file of a DER structure, so that the reader knows which it is
// meant to be and says what is wrong with it.
std::string pem(const char* label, const std::string& der) {
    const keys::SecretBytes text = keys::pem_text(label, bytes_of(der));
    return std::string(text.bytes().begin(), text.bytes().end());
}

std::string sec1_pem(const Sec1Parts& p) {
    return pem("EC PRIVATE KEY", sec1_der(p));
}

// The outer PrivateKeyInfo names the curve in its AlgorithmIdentifier, while the inner SEC1 key
// may name none, the same curve, or a different one.
std::string pkcs8_pem(std::span<const std::uint8_t> curve_oid, const Sec1Parts& inner) {
    const std::uint8_t version[] = {0x02, 0x01, 0x00};
    const der_builder out =
        der_seq(version, der_seq(der_oid(oid::kEcPublicKey), der_oid(curve_oid)),
                der_element(der::kOctetString, bytes_of(sec1_der(inner))));
    return pem("PRIVATE KEY", std::string(out.bytes().begin(), out.bytes().end()));
}

// Each case changes one part of a valid P-256 key and states the result code the reader must
// return.
TEST(EcKeys, RefusesKeysWhosePartsDoNotBelongTogether) {
    keys::PrivateKey good, other;
    ASSERT_EQ(keys::generate_ec_key(keys::EcCurve::p256, &good), 0);
    ASSERT_EQ(keys::generate_ec_key(keys::EcCurve::p384, &other), 0);
    // P-256 scalars are 32 bytes, so this copies exactly the private value of good.
    const std::vector<std::uint8_t> d(good.ec.d.data(), good.ec.d.data() + 32);
    const std::vector<std::uint8_t>& point = good.ec.point;
    std::vector<std::uint8_t> moved = point;
    // Byte 40 lies inside y, since byte 0 is the prefix and x spans bytes 1 to 32, so the point no
    // longer belongs to d.
    moved[40] ^= 1;
    std::vector<std::uint8_t> order = unhex(kCurves[0].order_hex), order_minus_one = order;
    order_minus_one.back() -= 1;
    // A leading zero keeps the value of d but makes it 33 bytes, wider than the order, which the
    // reader must refuse as an encoding.
    std::vector<std::uint8_t> longer = d;
    longer.insert(longer.begin(), 0);
    // The prefix byte followed by x alone is the compressed form; the cases expect the reader to
    // accept only uncompressed points.
    std::vector<std::uint8_t> compressed(point.begin(), point.begin() + 33);
    compressed[0] = 0x02;
    // d = 1: its point is the generator's, which openssl prints.
    std::vector<std::uint8_t> one(32, 0);
    one.back() = 1;
    const std::vector<std::uint8_t> generator =
        unhex("046B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296"
              "4FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5");

    // "another curve's point" pairs a 97-byte P-384 point with a P-256 key, so it fails on its
    // length as bad encoding rather than as an inconsistent key.
    const struct {
        const char* name;
        std::string der;
        std::int32_t code;
    } cases[] = {
        {"as written", sec1_pem({1, d, oid::kPrime256v1, false, point}), 0},
        {"no public point", sec1_pem({1, d, oid::kPrime256v1, false, {}}), 0},
        {"d = 1, the generator", sec1_pem({1, one, oid::kPrime256v1, false, generator}), 0},
        {"another point", sec1_pem({1, d, oid::kPrime256v1, false, moved}), kKeyInconsistent},
        {"another curve's point", sec1_pem({1, d, oid::kPrime256v1, false, other.ec.point}),
         kKeyBadEncoding},
        {"d = 0", sec1_pem({1, std::vector<std::uint8_t>(32, 0), oid::kPrime256v1, false, {}}),
         kKeyInconsistent},
        {"d = n", sec1_pem({1, order, oid::kPrime256v1, false, {}}), kKeyInconsistent},
        {"d = n - 1", sec1_pem({1, order_minus_one, oid::kPrime256v1, false, {}}), 0},
        {"d longer than the order", sec1_pem({1, longer, oid::kPrime256v1, false, point}),
         kKeyBadEncoding},
        {"compressed point", sec1_pem({1, d, oid::kPrime256v1, false, compressed}),
         kKeyBadEncoding},
        {"version 0", sec1_pem({0, d, oid::kPrime256v1, false, point}), kKeyBadEncoding},
        {"no curve anywhere", sec1_pem({1, d, {}, false, point}), kKeyBadEncoding},
        {"P-521", sec1_pem({1, d, oid::kSecp521r1, false, point}), kKeyCurveUnsupported},
        {"explicit parameters", sec1_pem({1, d, {}, true, point}), kKeyCurveUnsupported},
        {"pkcs8", pkcs8_pem(oid::kPrime256v1, Sec1Parts{1, d, {}, false, point}), 0},
        {"pkcs8 and its key name one curve",
         pkcs8_pem(oid::kPrime256v1, Sec1Parts{1, d, oid::kPrime256v1, false, point}), 0},
        {"pkcs8 and its key name two curves",
         pkcs8_pem(oid::kSecp384r1, Sec1Parts{1, d, oid::kPrime256v1, false, point}),
         kKeyBadEncoding},
        {"pkcs8 on secp256k1", pkcs8_pem(oid::kSecp256k1, Sec1Parts{1, d, {}, false, point}),
         kKeyCurveUnsupported},
    };
    // Reads with no passphrase, since every case is an unencrypted PEM.
    for (const auto& c : cases) {
        keys::PrivateKey key;
        EXPECT_EQ(keys::read_private_key(bytes_of(c.der), &key), c.code) << c.name;
        // On success the point is always 65 bytes, either copied from the file or derived; on
        // failure the key must stay empty, with no partly filled fields.
        if (c.code == 0)
            EXPECT_EQ(key.ec.point.size(), 65u) << c.name;
        else
            EXPECT_TRUE(key.ec.d.size() == 0 && key.ec.point.empty()) << c.name;
    }
    // The reader derives the missing point from d, so it must equal the one that generate_ec_key
    // produced.
    keys::PrivateKey bare;
    ASSERT_EQ(
        keys::read_private_key(bytes_of(sec1_pem({1, d, oid::kPrime256v1, false, {}})), &bare), 0);
    EXPECT_EQ(bare.ec.point, point);
}

// Verification is done by openssl against a public key it extracts itself from our PKCS#8 file.
TEST(EcKeys, SignaturesVerifyWithOpensslAndMatchTheCertificateKey) {
    Folder dir;
    const std::string message = "the bytes a certificate body would be";
    const std::string data = dir.path("message.bin");
    put(data, bytes_of(message));
    for (const CurveCase& c : kCurves) {
        keys::PrivateKey key;
        ASSERT_EQ(keys::generate_ec_key(c.curve, &key), 0);
        // The hash follows the curve: SHA-256 for P-256 and SHA-384 for P-384, matching each row's
        // dgst option.
        const x509::SigAlg alg = keys::signing_algorithm(key);
        EXPECT_EQ(alg, c.curve == keys::EcCurve::p256 ? x509::SigAlg::ecdsa_sha256
                                                      : x509::SigAlg::ecdsa_sha384);
        keys::SecretBytes pem;
        ASSERT_EQ(keys::private_key_pem(key, keys::KeyFileFormat::pkcs8, nullptr, &pem), 0);
        const std::string file = dir.path("key.pem"), pub = dir.path("key.pub");
        put(file, pem.bytes());
        openssl("pkey -in " + file + " -pubout -out " + pub);
        std::vector<std::uint8_t> signature, again;
        ASSERT_EQ(keys::sign_message(key, alg, bytes_of(message), &signature), 0);
        ASSERT_EQ(keys::sign_message(key, alg, bytes_of(message), &again), 0);
        EXPECT_EQ(signature, again); // deterministic nonces
        const std::string sig = dir.path("message.sig");
        put(sig, signature);
        int status = -1;
        // openssl dgst -verify exits with 0 only when the signature verifies, so the exit status
        // alone is the check.
        openssl(std::string("dgst ") + c.digest + " -verify " + pub + " -signature " + sig + " " +
                    data,
                &status);
        EXPECT_EQ(status, 0) << c.openssl_name;
        // The other hashes and the RSA schemes are not this key's.
        for (const x509::SigAlg wrong :
             {x509::SigAlg::ecdsa_sha512, x509::SigAlg::rsa_pkcs1_sha256,
              x509::SigAlg::rsa_pss_sha256,
              c.curve == keys::EcCurve::p256 ? x509::SigAlg::ecdsa_sha384
                                             : x509::SigAlg::ecdsa_sha256}) {
            // can_sign and sign_message must agree: each of these algorithms is refused by both,
            // with kKeyAlgorithmUnsupported from sign_message.
            EXPECT_FALSE(keys::can_sign(key, wrong));
            EXPECT_EQ(keys::sign_message(key, wrong, bytes_of(message), &signature),
                      kKeyAlgorithmUnsupported);
        }
        // With the second argument set to true, no algorithm is chosen for an EC key.
        EXPECT_EQ(keys::signing_algorithm(key, true), x509::SigAlg::unknown);
        EXPECT_TRUE(keys::matches_ec_public_key(key, c.curve, key.ec.point));
        std::vector<std::uint8_t> moved = key.ec.point;
        // Flipping one bit of y gives a point that must not match, even though it has the same
        // length and curve.
        moved.back() ^= 1;
        EXPECT_FALSE(keys::matches_ec_public_key(key, c.curve, moved));
        EXPECT_FALSE(keys::matches_ec_public_key(
            key, c.curve == keys::EcCurve::p256 ? keys::EcCurve::p384 : keys::EcCurve::p256,
            key.ec.point));
        // The EC point passed as both RSA parts must not match, since the key's type is EC.
        EXPECT_FALSE(keys::matches_rsa_public_key(key, key.ec.point, key.ec.point));
    }
}

// PKCS#12 bundles carry EC keys both ways: ours are opened by openssl, and
// openssl's are read here.
TEST(EcKeys, Pkcs12BundlesBothWays) {
    // Uses P-384, so the openssl point comparison below uses its 97-byte size.
    Folder dir;
    keys::PrivateKey key;
    ASSERT_EQ(keys::generate_ec_key(keys::EcCurve::p384, &key), 0);
    keys::SecretBytes pem;
    // Traditional PEM is written so that openssl req can self-sign a certificate with this key for
    // the bundle.
    ASSERT_EQ(keys::private_key_pem(key, keys::KeyFileFormat::traditional, nullptr, &pem), 0);
    const std::string key_file = dir.path("key.pem"), cert = dir.path("cert.pem"),
                      cert_der = dir.path("cert.der"), ours = dir.path("ours.p12"),
                      theirs = dir.path("theirs.p12"), out = dir.path("out.pem");
    put(key_file, pem.bytes());
    openssl("req -new -x509 -key " + key_file + " -subj /CN=ec.example -days 2 -out " + cert);
    openssl("x509 -in " + cert + " -outform DER -out " + cert_der);
    const std::string der = slurp(cert_der);
    keys::Pkcs12Parts parts;
    parts.key = &key;
    parts.certificate = bytes_of(der);
    parts.friendly_name = "ec";
    std::vector<std::uint8_t> bundle;
    ASSERT_EQ(keys::build_pkcs12(parts, keys::Passphrase("bundle"), &bundle), 0);
    put(ours, bundle);
    int status = -1;
    // -nodes with -nocerts writes only the private key, unencrypted, so openssl_point can read it
    // without a passphrase.
    openssl("pkcs12 -in " + ours + " -passin pass:bundle -nodes -nocerts -out " + out, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(openssl_point(out, 97), hex(key.ec.point));

    // openssl's bundle is built from the same key file, so reading it here must give back this
    // key's point.
    openssl("pkcs12 -export -inkey " + key_file + " -in " + cert + " -passout pass:theirs -out " +
            theirs);
    keys::Pkcs12Contents contents;
    ASSERT_EQ(keys::read_pkcs12(bytes_of(slurp(theirs)), keys::Passphrase("theirs"), &contents), 0);
    ASSERT_TRUE(contents.has_key);
    EXPECT_EQ(contents.key.type, keys::KeyType::ec);
    EXPECT_EQ(contents.key.ec.point, key.ec.point);
}

} // namespace
