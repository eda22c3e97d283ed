// The private-key reader against keys written by openssl and by
// python3-cryptography: the formats it must read, the numbers it must
// refuse, and the files it must not mistake for a key.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "keys/key_reader.h"
#include "keys/private_key.h"
#include "keys/result_codes.h"
#include "support/command.h"

namespace {

namespace fs = std::filesystem;

// One folder for the binary; the keys in it are made once.
class KeyKit {
  public:
    static KeyKit& get() {
        static KeyKit kit;
        return kit;
    }
    ~KeyKit() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string openssl(const std::string& args) {
        return run_command(std::string(CERTIVANE_OPENSSL) + " " + args + " 2>/dev/null");
    }
    // PKCS#8 "PRIVATE KEY" from openssl 3's genpkey, and its traditional
    // PKCS#1 form.
    const std::string& pkcs8() {
        if (pkcs8_.empty()) {
            pkcs8_ = path("rsa.p8.pem");
            openssl("genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + pkcs8_);
        }
        return pkcs8_;
    }
    const std::string& pkcs1() {
        if (pkcs1_.empty()) {
            pkcs1_ = path("rsa.p1.pem");
            openssl("rsa -traditional -in " + pkcs8() + " -out " + pkcs1_);
        }
        return pkcs1_;
    }
    // openssl's modulus in upper-case hex.
    std::string modulus_hex(const std::string& key) {
        std::string out = openssl("rsa -noout -modulus -in " + key);
        out = out.substr(out.find('=') + 1);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }

  private:
    KeyKit() {
        std::string pattern = (fs::temp_directory_path() / "certivane-keys-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
    }
    std::string dir_, pkcs8_, pkcs1_;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string write(const std::string& name, const std::string& text, mode_t mode = 0600) {
    const std::string path = KeyKit::get().path(name);
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
    return path;
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::int32_t read_text(const std::string& text, keys::PrivateKey* key) {
    return keys::read_private_key(bytes_of(text), key);
}

TEST(KeyReader, ReadsOpensslKeysInEveryForm) {
    KeyKit& kit = KeyKit::get();
    const std::string expected = kit.modulus_hex(kit.pkcs8());
    const std::string der8 = kit.path("rsa.p8.der"), der1 = kit.path("rsa.p1.der");
    kit.openssl("pkcs8 -topk8 -nocrypt -in " + kit.pkcs8() + " -outform DER -out " + der8);
    kit.openssl("rsa -traditional -in " + kit.pkcs8() + " -outform DER -out " + der1);
    for (const std::string& file : {kit.pkcs8(), kit.pkcs1(), der8, der1}) {
        keys::PrivateKey key;
        keys::KeyFileFacts facts;
        ASSERT_EQ(keys::read_private_key_file(file, &key, &facts), 0) << file;
        EXPECT_EQ(key.bits(), 2048u);
        EXPECT_EQ(hex(keys::rsa_modulus_be(key)), expected) << file;
        EXPECT_EQ(hex(keys::rsa_exponent_be(key)), "010001");
    }
    // Text around the block and a certificate before it are not the key.
    const std::string cert = kit.path("self.crt");
    kit.openssl("req -x509 -new -key " + kit.pkcs8() + " -subj /CN=x -out " + cert);
    keys::PrivateKey key;
    EXPECT_EQ(read_text("comment line\n" + slurp(cert) + slurp(kit.pkcs1()) + "trailer\n", &key),
              0);
    EXPECT_EQ(hex(keys::rsa_modulus_be(key)), expected);
}

TEST(KeyReader, ReadsEveryPrivateExponentOfTheKey) {
    // openssl makes d modulo lambda(n) or phi(n) depending on its version
    // and path; this program's generator makes it modulo phi(n). Every d
    // with e*d = 1 modulo lambda(n) is the same key: the inverse modulo
    // lambda, the one modulo phi, and the first plus lambda (never the first).
    KeyKit& kit = KeyKit::get();
    const std::string script =
        "import math, sys\n"
        "from cryptography.hazmat.primitives import serialization as s\n"
        "from cryptography.hazmat.primitives.asymmetric import rsa\n"
        "k = s.load_pem_private_key(open(sys.argv[1],'rb').read(), None)\n"
        "n = k.private_numbers()\n"
        "p1, q1 = n.p - 1, n.q - 1\n"
        "lam = p1 * q1 // math.gcd(p1, q1)\n"
        "e = n.public_numbers.e\n"
        "d = {'lambda': pow(e, -1, lam), 'phi': pow(e, -1, p1 * q1),\n"
        "     'shifted': pow(e, -1, lam) + lam}[sys.argv[2]]\n"
        "m = rsa.RSAPrivateNumbers(n.p, n.q, d, d % p1, d % q1, n.iqmp, n.public_numbers)\n"
        "sys.stdout.buffer.write(m.private_key().private_bytes(s.Encoding.PEM,\n"
        "    s.PrivateFormat.TraditionalOpenSSL, s.NoEncryption()))\n";
    const std::string py = write("exponents.py", script);
    for (const char* variant : {"lambda", "phi", "shifted"}) {
        const std::string pem = run_command(std::string(CERTIVANE_PYTHON) + " " + py + " " +
                                            kit.pkcs8() + " " + variant);
        keys::PrivateKey key;
        ASSERT_EQ(read_text(pem, &key), 0) << variant;
        EXPECT_EQ(hex(keys::rsa_modulus_be(key)), kit.modulus_hex(kit.pkcs8()));
    }
}

// Each value of a good key altered in turn: the check must notice every one.
TEST(KeyReader, CheckRefusesEveryInconsistentValue) {
    keys::PrivateKey good;
    ASSERT_EQ(keys::read_private_key_file(KeyKit::get().pkcs1(), &good), 0);
    struct Case {
        const char* name;
        keys::SecretBytes keys::RsaKey::*field;
        std::size_t byte;
        std::uint8_t flip;
    };
    const Case cases[] = {
        {"n", &keys::RsaKey::n, 10, 0x02},  {"e", &keys::RsaKey::e, 1, 0x02},
        {"d", &keys::RsaKey::d, 3, 0x10},   {"p", &keys::RsaKey::p, 5, 0x02},
        {"q", &keys::RsaKey::q, 7, 0x04},   {"dP", &keys::RsaKey::dp, 0, 0x02},
        {"dQ", &keys::RsaKey::dq, 9, 0x01}, {"qInv", &keys::RsaKey::qinv, 2, 0x08},
    };
    for (const Case& c : cases) {
        keys::PrivateKey key;
        ASSERT_EQ(read_text(slurp(KeyKit::get().pkcs1()), &key), 0);
        (key.rsa.*c.field).data()[c.byte] ^= c.flip;
        EXPECT_EQ(keys::check_private_key(key), kKeyInconsistent) << c.name;
    }
    // p and q exchanged without their CRT values.
    keys::PrivateKey swapped;
    ASSERT_EQ(read_text(slurp(KeyKit::get().pkcs1()), &swapped), 0);
    std::swap(swapped.rsa.p, swapped.rsa.q);
    EXPECT_EQ(keys::check_private_key(swapped), kKeyInconsistent);
}

TEST(KeyReader, RefusesWhatIsNotAUsableKey) {
    KeyKit& kit = KeyKit::get();
    const std::string good = slurp(kit.pkcs1());
    const std::string enc8 = kit.path("enc.p8.pem"), enc1 = kit.path("enc.p1.pem"),
                      ec = kit.path("ec.pem"), ec8 = kit.path("ec.p8.pem"),
                      small = kit.path("rsa1024.pem");
    kit.openssl("pkey -in " + kit.pkcs8() + " -aes256 -passout pass:secret -out " + enc8);
    kit.openssl("rsa -traditional -in " + kit.pkcs8() + " -aes256 -passout pass:secret -out " +
                enc1);
    kit.openssl("ecparam -name secp521r1 -genkey -noout -out " + ec);
    kit.openssl("pkey -in " + ec + " -out " + ec8);
    kit.openssl("genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " + small);

    std::string truncated = good;
    truncated.erase(truncated.size() / 2, 200);
    std::string bad_char = good;
    bad_char[100] = '*';
    std::string bad_end = good;
    bad_end.replace(bad_end.find("-----END RSA"), 12, "-----END EC ");

    struct Case {
        const char* name;
        std::string text;
        std::int32_t code;
    };
    const Case cases[] = {
        {"empty", "", kKeyFileNoKey},
        {"a certificate only", slurp(kit.path("self.crt")), kKeyFileNoKey},
        {"pkcs8 encrypted", slurp(enc8), kKeyEncrypted},
        {"traditional encrypted", slurp(enc1), kKeyEncryptionLegacy},
        {"sec1 ec on P-521", slurp(ec), kKeyCurveUnsupported},
        {"pkcs8 ec on P-521", slurp(ec8), kKeyCurveUnsupported},
        {"1024 bits", slurp(small), kKeySizeUnsupported},
        {"truncated", truncated, kKeyFileNoKey},
        {"not base64", bad_char, kKeyFileNoKey},
        {"end line of another label", bad_end, kKeyFileNoKey},
        {"two keys", good + good, kKeyFileSeveralKeys},
        {"binary junk", std::string("\x30\x03\x02\x01\x00", 5), kKeyFileNoKey},
    };
    for (const Case& c : cases) {
        keys::PrivateKey key;
        EXPECT_EQ(read_text(c.text, &key), c.code) << c.name;
    }
}

TEST(KeyReader, RefusesNonMinimalDer) {
    KeyKit& kit = KeyKit::get();
    const std::string der1 = kit.path("strict.p1.der");
    kit.openssl("rsa -traditional -in " + kit.pkcs8() + " -outform DER -out " + der1);
    const std::string der = slurp(der1);
    keys::PrivateKey key;
    ASSERT_EQ(keys::read_rsa_private_key_der(bytes_of(der), &key), 0);
    // The version INTEGER 0 (02 01 00 after the outer 30 82 xx xx) written
    // with a leading zero byte, the outer length grown to match.
    std::string padded = der;
    ASSERT_EQ(padded.substr(4, 3), std::string("\x02\x01\x00", 3));
    padded.replace(4, 3, std::string("\x02\x02\x00\x00", 4));
    const unsigned length =
        256u * static_cast<std::uint8_t>(padded[2]) + static_cast<std::uint8_t>(padded[3]) + 1u;
    padded[2] = static_cast<char>(length >> 8);
    padded[3] = static_cast<char>(length & 0xFF);
    EXPECT_EQ(keys::read_rsa_private_key_der(bytes_of(padded), &key), kKeyBadEncoding);
    // A byte after the end.
    EXPECT_EQ(keys::read_rsa_private_key_der(bytes_of(der + '\0'), &key), kKeyBadEncoding);
    // A long-form length where the short form fits: the version as 02 81 01 00.
    std::string long_form = der;
    long_form.replace(4, 3, std::string("\x02\x81\x01\x00", 4));
    long_form[2] = padded[2];
    long_form[3] = padded[3];
    EXPECT_EQ(keys::read_rsa_private_key_der(bytes_of(long_form), &key), kKeyBadEncoding);
}

TEST(KeyReader, FileFacts) {
    const std::string text = slurp(KeyKit::get().pkcs1());
    keys::PrivateKey key;
    keys::KeyFileFacts facts;
    ASSERT_EQ(keys::read_private_key_file(write("private.pem", text, 0600), &key, &facts), 0);
    EXPECT_FALSE(facts.readable_by_others);
    ASSERT_EQ(keys::read_private_key_file(write("shared.pem", text, 0644), &key, &facts), 0);
    EXPECT_TRUE(facts.readable_by_others);
    EXPECT_EQ(keys::read_private_key_file(KeyKit::get().path("missing.pem"), &key),
              kKeyFileCannotOpen);
    EXPECT_EQ(keys::read_private_key_file(KeyKit::get().path(""), &key), kKeyFileCannotOpen);
    EXPECT_EQ(keys::read_private_key_file(write("huge.pem", std::string((1 << 20) + 1, 'A')), &key),
              kKeyFileTooLarge);
}

TEST(KeyReader, MatchesOnlyItsOwnPublicKey) {
    keys::PrivateKey key;
    ASSERT_EQ(keys::read_private_key_file(KeyKit::get().pkcs1(), &key), 0);
    std::vector<std::uint8_t> n = keys::rsa_modulus_be(key), e = keys::rsa_exponent_be(key);
    std::vector<std::uint8_t> with_zero = n;
    with_zero.insert(with_zero.begin(), 0);
    EXPECT_TRUE(keys::matches_rsa_public_key(key, with_zero, e));
    n[n.size() - 1] ^= 2;
    EXPECT_FALSE(keys::matches_rsa_public_key(key, n, e));
    n[n.size() - 1] ^= 2;
    e.back() = 3;
    EXPECT_FALSE(keys::matches_rsa_public_key(key, n, e));
}

// Signatures made through the key verify with openssl and the key's public
// half, in both schemes.
TEST(KeyReader, SignaturesVerifyWithOpenssl) {
    KeyKit& kit = KeyKit::get();
    keys::PrivateKey key;
    ASSERT_EQ(keys::read_private_key_file(kit.pkcs8(), &key), 0);
    const std::string message = "the bytes a certificate body would be";
    const std::string data = write("message.bin", message);
    const std::string pub = kit.path("rsa.pub");
    kit.openssl("pkey -in " + kit.pkcs8() + " -pubout -out " + pub);
    for (const auto alg : {x509::SigAlg::rsa_pkcs1_sha256, x509::SigAlg::rsa_pss_sha256}) {
        std::vector<std::uint8_t> signature;
        ASSERT_EQ(keys::sign_message(key, alg, bytes_of(message), &signature), 0);
        ASSERT_EQ(signature.size(), 256u);
        const std::string sig =
            write("message.sig", std::string(signature.begin(), signature.end()));
        const std::string pss = alg == x509::SigAlg::rsa_pss_sha256
                                    ? " -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32"
                                    : "";
        int status = -1;
        run_command(std::string(CERTIVANE_OPENSSL) + " dgst -sha256 -verify " + pub + pss +
                        " -signature " + sig + " " + data,
                    &status);
        EXPECT_EQ(status, 0) << static_cast<int>(alg);
    }
    std::vector<std::uint8_t> signature;
    EXPECT_EQ(keys::sign_message(key, x509::SigAlg::ecdsa_sha256, bytes_of(message), &signature),
              kKeyAlgorithmUnsupported);
}

} // namespace
