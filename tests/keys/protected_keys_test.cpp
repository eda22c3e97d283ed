// Passphrase-protected keys and PKCS#12 bundles against the programs that
// import them: openssl, python3-cryptography, Java's keytool and NSS's
// pk12util read what this program writes, this program reads what openssl
// writes, and damaged, legacy or absurd files are refused by name.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "der/der_builder.h"
#include "der/der_reader.h"
#include "keys/ber.h"
#include "keys/format_oids.h"
#include "keys/key_encoding.h"
#include "keys/key_reader.h"
#include "keys/passphrase.h"
#include "keys/pbes2.h"
#include "keys/pkcs12.h"
#include "keys/private_key.h"
#include "keys/result_codes.h"
#include "support/command.h"

namespace {

namespace fs = std::filesystem;

// Not plain ASCII, so that the UTF-8 bytes (PBKDF2) and the BMPString
// (the PKCS#12 MAC) of the passphrase differ.
const std::string kPassphrase = "Gr\xC3\xBCn sind die Bl\xC3\xA4tter \xE2\x98\x83";
// For the importers whose handling of non-ASCII passphrases varies.
const std::string kAsciiPassphrase = "correct horse battery staple";

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string text_of(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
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

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// One folder, one key pair with a certificate signed by a small CA, made
// once for the binary.
class Kit {
  public:
    static Kit& get() {
        static Kit kit;
        return kit;
    }
    ~Kit() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string file = path(name);
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    std::string openssl(const std::string& args, int* status = nullptr) const {
        return run_command(std::string(CERTIVANE_OPENSSL) + " " + args + " 2>&1", status);
    }
    // What openssl writes with the arguments and " -out FILE" (its
    // warnings stay out of it).
    std::string openssl_file(const std::string& args) const {
        const std::string file = path("openssl.out");
        openssl(args + " -out " + file);
        return slurp(file);
    }
    std::string python(const std::string& script, const std::string& args) const {
        return run_command(std::string(CERTIVANE_PYTHON) + " " + write("script.py", script) + " " +
                           args);
    }

    std::string key, cert, cert_der, ca_cert, ca_der, modulus;
    // The passphrase files, without a line feed (openssl's file: reads the
    // first line either way).
    std::string passphrase_file, ascii_file;

  private:
    Kit() {
        std::string pattern = (fs::temp_directory_path() / "certivane-p12-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        key = path("leaf.key");
        cert = path("leaf.crt");
        cert_der = path("leaf.der");
        ca_cert = path("ca.crt");
        ca_der = path("ca.der");
        const std::string ca_key = path("ca.key"), csr = path("leaf.csr");
        openssl("genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + key);
        openssl("genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + ca_key);
        openssl("req -x509 -new -key " + ca_key + " -subj /CN=Bundle\\ Test\\ CA -days 30 " +
                "-addext basicConstraints=critical,CA:true -out " + ca_cert);
        openssl("req -new -key " + key + " -subj /CN=bundle.test -out " + csr);
        openssl("x509 -req -in " + csr + " -CA " + ca_cert + " -CAkey " + ca_key +
                " -CAcreateserial -days 30 -out " + cert);
        openssl("x509 -in " + cert + " -outform DER -out " + cert_der);
        openssl("x509 -in " + ca_cert + " -outform DER -out " + ca_der);
        modulus = openssl_modulus(key, "");
        passphrase_file = write("passphrase", kPassphrase);
        ascii_file = write("ascii-passphrase", kAsciiPassphrase);
    }

  public:
    // openssl's view of a key file's modulus ("" for a clear key).
    std::string openssl_modulus(const std::string& file, const std::string& passin) const {
        std::string out = openssl("rsa -noout -modulus -in " + file + passin);
        return trimmed(out.substr(out.find('=') + 1));
    }

  private:
    std::string dir_;
};

keys::PrivateKey leaf_key() {
    keys::PrivateKey key;
    if (keys::read_private_key_file(Kit::get().key, &key) != 0)
        throw std::runtime_error("the test key cannot be read");
    return key;
}

std::int32_t read_key_text(const std::string& text, const std::string* passphrase,
                           keys::PrivateKey* key) {
    if (passphrase == nullptr)
        return keys::read_private_key(bytes_of(text), key);
    const keys::Passphrase secret(*passphrase);
    return keys::read_private_key(bytes_of(text), key, &secret);
}

// An EncryptedPrivateKeyInfo of the leaf key at a low iteration count, for
// the tests that read it hundreds of times.
std::string quick_encrypted_der(const std::string& passphrase) {
    keys::Pbes2Params params;
    EXPECT_EQ(keys::fresh_pbes2(1, &params), 0);
    der_builder der;
    EXPECT_EQ(keys::encrypted_private_key_info_der(leaf_key(), keys::Passphrase(passphrase), params,
                                                   &der),
              0);
    return text_of(der.bytes());
}

// ---- Encrypted PKCS#8 ----

TEST(EncryptedPkcs8, OpensslAndPythonOpenOurs) {
    Kit& kit = Kit::get();
    keys::SecretBytes pem;
    const keys::Passphrase passphrase(kPassphrase);
    ASSERT_EQ(
        keys::private_key_pem(leaf_key(), keys::KeyFileFormat::pkcs8_encrypted, &passphrase, &pem),
        0);
    const std::string file = kit.write("ours.p8.pem", text_of(pem.bytes()));
    ASSERT_EQ(text_of(pem.bytes()).rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----\n", 0), 0u);

    EXPECT_EQ(kit.openssl_modulus(file, " -passin file:" + kit.passphrase_file), kit.modulus);
    // The scheme as promised: PBKDF2-HMAC-SHA-256, 600,000 iterations, a
    // 16-byte salt, AES-256-CBC.
    const std::string parsed = kit.openssl("asn1parse -in " + file);
    EXPECT_NE(parsed.find(":PBES2"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find(":hmacWithSHA256"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find(":aes-256-cbc"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("INTEGER           :0927C0"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("l=  16 prim: OCTET STRING"), std::string::npos) << parsed;

    const std::string script = "import sys\n"
                               "from cryptography.hazmat.primitives import serialization as s\n"
                               "k = s.load_pem_private_key(open(sys.argv[1], 'rb').read(),\n"
                               "    password=open(sys.argv[2], 'rb').read())\n"
                               "print('%X' % k.private_numbers().public_numbers.n)\n";
    EXPECT_EQ(trimmed(kit.python(script, file + " " + kit.passphrase_file)), kit.modulus);

    // Two writes of one key never share salt or IV.
    keys::SecretBytes again;
    ASSERT_EQ(keys::private_key_pem(leaf_key(), keys::KeyFileFormat::pkcs8_encrypted, &passphrase,
                                    &again),
              0);
    EXPECT_NE(text_of(pem.bytes()), text_of(again.bytes()));
}

TEST(EncryptedPkcs8, ReadsWhatOthersWrite) {
    Kit& kit = Kit::get();
    const std::string passin = " -passout file:" + kit.passphrase_file;
    struct Case {
        const char* name;
        std::string args;
    };
    const Case cases[] = {
        {"openssl default", "pkcs8 -topk8 -in " + kit.key},
        {"aes-128, hmacWithSHA1",
         "pkcs8 -topk8 -v2 aes-128-cbc -v2prf hmacWithSHA1 -in " + kit.key},
        {"aes-192", "pkcs8 -topk8 -v2 aes-192-cbc -iter 1000 -in " + kit.key},
        {"DER", "pkcs8 -topk8 -outform DER -in " + kit.key},
    };
    for (const Case& c : cases) {
        const std::string file = kit.path("theirs.p8");
        kit.openssl(c.args + passin + " -out " + file);
        keys::PrivateKey key;
        keys::KeyFileFacts facts;
        const keys::Passphrase passphrase(kPassphrase);
        ASSERT_EQ(keys::read_private_key_file(file, &key, &facts, &passphrase), 0) << c.name;
        EXPECT_TRUE(facts.encrypted) << c.name;
        EXPECT_EQ(hex(keys::rsa_modulus_be(key)), kit.modulus) << c.name;
    }
    const std::string script =
        "import sys\n"
        "from cryptography.hazmat.primitives import serialization as s\n"
        "k = s.load_pem_private_key(open(sys.argv[1], 'rb').read(), None)\n"
        "sys.stdout.buffer.write(k.private_bytes(s.Encoding.PEM, s.PrivateFormat.PKCS8,\n"
        "    s.BestAvailableEncryption(open(sys.argv[2], 'rb').read())))\n";
    keys::PrivateKey key;
    EXPECT_EQ(
        read_key_text(kit.python(script, kit.key + " " + kit.passphrase_file), &kPassphrase, &key),
        0);
    EXPECT_EQ(hex(keys::rsa_modulus_be(key)), kit.modulus);
}

TEST(EncryptedPkcs8, RefusesCleanly) {
    Kit& kit = Kit::get();
    const std::string passout = " -passout file:" + kit.passphrase_file + " -in " + kit.key;
    const std::string wrong = "not the passphrase";
    auto made = [&](const std::string& args) { return kit.openssl_file(args + passout); };

    // An absurd iteration count stated in a file: refused before any work.
    keys::Pbes2Params absurd;
    ASSERT_EQ(keys::fresh_pbes2(1, &absurd), 0);
    absurd.iterations = 4'000'000'000u;
    const der_builder absurd_der =
        der_seq(keys::pbes2_algorithm(absurd),
                der_element(der::kOctetString, std::vector<std::uint8_t>(1232, 0x55)));
    absurd.iterations = 10'000'001u;
    const der_builder above_der =
        der_seq(keys::pbes2_algorithm(absurd),
                der_element(der::kOctetString, std::vector<std::uint8_t>(1232, 0x55)));

    struct Case {
        const char* name;
        std::string text;
        const std::string* passphrase;
        std::int32_t code;
    };
    const std::string ours = made("pkcs8 -topk8");
    const Case cases[] = {
        {"no passphrase given", ours, nullptr, kKeyEncrypted},
        {"wrong passphrase", ours, &wrong, kKeyWrongPassphrase},
        {"PBES1 3DES", made("pkcs8 -topk8 -v1 PBE-SHA1-3DES"), &kPassphrase, kKeyEncryptionLegacy},
        {"PBES1 3DES, none given", made("pkcs8 -topk8 -v1 PBE-SHA1-3DES"), nullptr,
         kKeyEncryptionLegacy},
        {"PBES2 3DES", made("pkcs8 -topk8 -v2 des3"), &kPassphrase, kKeyEncryptionLegacy},
        {"traditional PEM", made("rsa -traditional -aes256"), &kPassphrase, kKeyEncryptionLegacy},
        {"scrypt", made("pkcs8 -topk8 -scrypt -scrypt_N 1024"), &kPassphrase,
         kKeyEncryptionUnsupported},
        {"4e9 iterations", text_of(absurd_der.bytes()), &kPassphrase, kKeyIterationsOutOfRange},
        {"10,000,001 iterations", text_of(above_der.bytes()), &kPassphrase,
         kKeyIterationsOutOfRange},
    };
    for (const Case& c : cases) {
        keys::PrivateKey key;
        EXPECT_EQ(read_key_text(c.text, c.passphrase, &key), c.code) << c.name;
        EXPECT_EQ(key.rsa.n.size(), 0u) << c.name;
    }
}

// Every wrong passphrase is refused, also the one in some hundreds whose
// padding comes out right by chance: the structure inside tells it then.
TEST(EncryptedPkcs8, WrongPassphrasesNeverGiveAKey) {
    const std::string der = quick_encrypted_der(kPassphrase);
    for (int attempt = 0; attempt < 1500; ++attempt) {
        keys::PrivateKey key;
        const std::string guess = "guess " + std::to_string(attempt);
        ASSERT_EQ(read_key_text(der, &guess, &key), kKeyWrongPassphrase) << guess;
    }
    keys::PrivateKey key;
    EXPECT_EQ(read_key_text(der, &kPassphrase, &key), 0);
}

TEST(EncryptedPkcs8, DamageNeverGivesAKey) {
    const std::string der = quick_encrypted_der(kPassphrase);
    keys::PrivateKey key;
    for (std::size_t length = 0; length < der.size(); length += 7)
        ASSERT_NE(read_key_text(der.substr(0, length), &kPassphrase, &key), 0) << length;
    for (std::size_t at = 0; at < der.size(); ++at) {
        std::string flipped = der;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x04);
        const std::int32_t rc = read_key_text(flipped, &kPassphrase, &key);
        // A flip in the last blocks spoils the padding or the structure; one
        // further up garbles a number, which the key's check then refuses.
        EXPECT_NE(rc, 0) << at;
        EXPECT_EQ(key.rsa.n.size(), 0u) << at;
    }
}

TEST(EncryptedPkcs8, PassphraseRules) {
    keys::SecretBytes pem;
    const keys::PrivateKey key = leaf_key();
    const keys::Passphrase empty, long_one(std::string(501, 'x')),
        not_utf8(std::string("\xC3\x28", 2));
    EXPECT_EQ(keys::private_key_pem(key, keys::KeyFileFormat::pkcs8_encrypted, &empty, &pem),
              kPassphraseEmpty);
    EXPECT_EQ(keys::private_key_pem(key, keys::KeyFileFormat::pkcs8_encrypted, &long_one, &pem),
              kPassphraseTooLong);
    EXPECT_EQ(keys::private_key_pem(key, keys::KeyFileFormat::pkcs8_encrypted, &not_utf8, &pem),
              kPassphraseNotUtf8);
    EXPECT_EQ(keys::private_key_pem(key, keys::KeyFileFormat::pkcs8_encrypted, nullptr, &pem),
              kPassphraseEmpty);
    EXPECT_EQ(pem.size(), 0u);
    EXPECT_EQ(keys::check_passphrase(keys::Passphrase(std::string(500, 'x')), false), 0);
    EXPECT_EQ(keys::check_passphrase(empty, true), 0);
}

TEST(Pkcs8, OpensslReadsOurClearForms) {
    Kit& kit = Kit::get();
    for (const auto format : {keys::KeyFileFormat::traditional, keys::KeyFileFormat::pkcs8}) {
        keys::SecretBytes pem;
        ASSERT_EQ(keys::private_key_pem(leaf_key(), format, nullptr, &pem), 0);
        const std::string text = text_of(pem.bytes());
        const std::string file = kit.write("clear.pem", text);
        EXPECT_EQ(kit.openssl_modulus(file, ""), kit.modulus);
        // The same bytes as openssl writes: the encoding is canonical.
        const std::string theirs =
            format == keys::KeyFileFormat::pkcs8
                ? kit.openssl("pkey -in " + kit.key)
                : kit.openssl("rsa -traditional -in " + kit.key + " 2>/dev/null");
        EXPECT_EQ(text, theirs.substr(theirs.find("-----BEGIN")));
    }
}

// ---- PKCS#12 ----

std::vector<std::uint8_t> our_bundle(const std::string& passphrase, const std::string& name,
                                     bool with_chain = true) {
    Kit& kit = Kit::get();
    static const std::string cert = slurp(kit.cert_der), ca = slurp(kit.ca_der);
    static const keys::PrivateKey key = leaf_key();
    keys::Pkcs12Parts parts;
    parts.key = &key;
    parts.certificate = bytes_of(cert);
    if (with_chain)
        parts.chain.push_back(bytes_of(ca));
    parts.friendly_name = name;
    std::vector<std::uint8_t> bundle;
    EXPECT_EQ(keys::build_pkcs12(parts, keys::Passphrase(passphrase), &bundle), 0);
    return bundle;
}

std::string write_bundle(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    return Kit::get().write(name, std::string(bytes.begin(), bytes.end()));
}

TEST(Pkcs12, OpensslAndPythonReadOurs) {
    Kit& kit = Kit::get();
    const std::string file = write_bundle("ours.p12", our_bundle(kPassphrase, "Bl\xC3\xA4tter"));
    const std::string passin = " -passin file:" + kit.passphrase_file;

    const std::string info = kit.openssl("pkcs12 -info -nodes -in " + file + passin);
    for (const char* expected :
         {"MAC: sha256, Iteration 2048", "MAC length: 32, salt length: 16",
          "PKCS7 Encrypted data: PBES2, PBKDF2, AES-256-CBC, Iteration 2048, PRF hmacWithSHA256",
          "Shrouded Keybag: PBES2, PBKDF2, AES-256-CBC, Iteration 2048, PRF hmacWithSHA256",
          // openssl 3.0 shows a BMPString's low bytes only; python checks
          // the whole name below.
          "friendlyName: Bl", "subject=CN = bundle.test", "subject=CN = Bundle Test CA"})
        EXPECT_NE(info.find(expected), std::string::npos) << expected << "\n" << info;
    const std::string key_pem =
        kit.write("from-bundle.key", kit.openssl("pkcs12 -nocerts -nodes -in " + file + passin));
    EXPECT_EQ(kit.openssl_modulus(key_pem, ""), kit.modulus);

    const std::string script =
        "import sys\n"
        "from cryptography.hazmat.primitives.serialization import pkcs12\n"
        "b = pkcs12.load_pkcs12(open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read())\n"
        "print('%X' % b.key.private_numbers().public_numbers.n)\n"
        "print(b.cert.certificate.subject.rfc4514_string())\n"
        "print(b.cert.friendly_name.decode())\n"
        "print(len(b.additional_certs), "
        "b.additional_certs[0].certificate.subject.rfc4514_string())\n"
        "k, c, extra = pkcs12.load_key_and_certificates(open(sys.argv[1], 'rb').read(),\n"
        "    open(sys.argv[2], 'rb').read())\n"
        "print(k.key_size, len(extra))\n";
    EXPECT_EQ(kit.python(script, file + " " + kit.passphrase_file),
              kit.modulus + "\nCN=bundle.test\nBl\xC3\xA4tter\n1 CN=Bundle Test CA\n2048 1\n");
}

TEST(Pkcs12, JavaKeytoolReadsOurs) {
    Kit& kit = Kit::get();
    const std::string file = write_bundle("java.p12", our_bundle(kAsciiPassphrase, "server"));
    int status = -1;
    const std::string out =
        run_command(std::string(CERTIVANE_KEYTOOL) + " -list -v -storetype PKCS12 -keystore " +
                        file + " -storepass:file " + kit.ascii_file + " 2>&1",
                    &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Alias name: server"), std::string::npos) << out;
    EXPECT_NE(out.find("Entry type: PrivateKeyEntry"), std::string::npos) << out;
    EXPECT_NE(out.find("Certificate chain length: 2"), std::string::npos) << out;
    EXPECT_NE(out.find("Owner: CN=bundle.test"), std::string::npos) << out;
    // A wrong password is noticed (the MAC), not read past.
    const std::string wrong = kit.write("wrong", "wrong password");
    run_command(std::string(CERTIVANE_KEYTOOL) + " -list -storetype PKCS12 -keystore " + file +
                    " -storepass:file " + wrong + " 2>&1",
                &status);
    EXPECT_NE(status, 0);
}

TEST(Pkcs12, NssImportsOurs) {
    Kit& kit = Kit::get();
    const std::string file = write_bundle("nss.p12", our_bundle(kAsciiPassphrase, "nss entry"));
    const std::string db = kit.path("nssdb");
    fs::create_directory(db);
    run_command(std::string(CERTIVANE_CERTUTIL) + " -N -d sql:" + db + " --empty-password");
    int status = -1;
    const std::string imported =
        run_command(std::string(CERTIVANE_PK12UTIL) + " -i " + file + " -d sql:" + db + " -w " +
                        kit.ascii_file + " 2>&1",
                    &status);
    EXPECT_EQ(status, 0) << imported;
    const std::string certs =
        run_command(std::string(CERTIVANE_CERTUTIL) + " -L -d sql:" + db + " 2>&1");
    EXPECT_NE(certs.find("nss entry"), std::string::npos) << certs;
    const std::string keys_listed =
        run_command(std::string(CERTIVANE_CERTUTIL) + " -K -d sql:" + db + " 2>&1");
    EXPECT_NE(keys_listed.find("rsa"), std::string::npos) << keys_listed;
    EXPECT_NE(keys_listed.find("nss entry"), std::string::npos) << keys_listed;

    // NSS's own export (BER, indefinite lengths, 600,000 iterations) reads
    // back here.
    const std::string exported = kit.path("from-nss.p12");
    run_command(std::string(CERTIVANE_PK12UTIL) + " -o " + exported +
                " -n 'nss entry' -d sql:" + db + " -w " + kit.ascii_file + " 2>&1");
    keys::Pkcs12Contents contents;
    ASSERT_EQ(
        keys::read_pkcs12(bytes_of(slurp(exported)), keys::Passphrase(kAsciiPassphrase), &contents),
        0);
    ASSERT_TRUE(contents.has_key);
    EXPECT_EQ(hex(keys::rsa_modulus_be(contents.key)), kit.modulus);
    ASSERT_GE(contents.certificates.size(), 1u);
}

// Java's own keystore (PBES2 with HMAC-SHA-256, 10,000 iterations) reads
// here too.
TEST(Pkcs12, ReadsWhatKeytoolWrites) {
    Kit& kit = Kit::get();
    const std::string store = kit.path("java-made.p12");
    run_command(std::string(CERTIVANE_KEYTOOL) +
                " -genkeypair -alias made -keyalg RSA -keysize 2048 -dname CN=keytool.test "
                "-storetype PKCS12 -validity 30 -keystore " +
                store + " -storepass:file " + kit.ascii_file + " 2>&1");
    keys::Pkcs12Contents contents;
    ASSERT_EQ(
        keys::read_pkcs12(bytes_of(slurp(store)), keys::Passphrase(kAsciiPassphrase), &contents),
        0);
    ASSERT_TRUE(contents.has_key);
    EXPECT_EQ(contents.key.bits(), 2048u);
    ASSERT_EQ(contents.certificates.size(), 1u);
    EXPECT_EQ(contents.certificates[0].local_key_id, contents.key_local_id);
    EXPECT_EQ(contents.key_friendly_name, "made");
}

TEST(Ber, BecomesDer) {
    struct Case {
        const char* name;
        std::string ber;
        std::string der; // empty: refused
    };
    const std::string content(200, 'x');
    const Case cases[] = {
        {"DER stays", std::string("\x30\x03\x02\x01\x05", 5),
         std::string("\x30\x03\x02\x01\x05", 5)},
        {"indefinite sequence", std::string("\x30\x80\x02\x01\x05\x00\x00", 7),
         std::string("\x30\x03\x02\x01\x05", 5)},
        {"long form where short fits", std::string("\x30\x82\x00\x04\x02\x81\x01\x05", 8),
         std::string("\x30\x03\x02\x01\x05", 5)},
        {"octet string in pieces, nested",
         std::string("\x24\x80\x04\x02"
                     "ab"
                     "\x24\x04\x04\x02"
                     "cd"
                     "\x00\x00",
                     14),
         std::string("\x04\x04"
                     "abcd",
                     6)},
        {"long content", std::string("\x30\x80\x04\x81\xc8", 5) + content + std::string(2, '\0'),
         std::string("\x30\x81\xcb\x04\x81\xc8", 6) + content},
        {"indefinite primitive", std::string("\x04\x80\x00\x00", 4), ""},
        {"no end of contents", std::string("\x30\x80\x02\x01\x05", 5), ""},
        {"length past the end", std::string("\x30\x05\x02\x01\x05", 5), ""},
        {"bytes after", std::string("\x02\x01\x05\x00", 4), ""},
        {"multi-byte tag", std::string("\x1f\x81\x00\x00", 4), ""},
        {"a piece that is no string", std::string("\x24\x03\x02\x01\x05", 5), ""},
        {"empty", "", ""},
        {"too deep",
         std::string(34, '\x30').replace(1, 33, std::string(33, '\x80')) + std::string(68, '\0'),
         ""},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> der;
        const bool ok = keys::ber_to_der(bytes_of(c.ber), &der);
        EXPECT_EQ(ok, !c.der.empty()) << c.name;
        if (ok) {
            EXPECT_EQ(text_of(der), c.der) << c.name;
        }
    }
}

TEST(Pkcs12, ReadsOursBack) {
    Kit& kit = Kit::get();
    for (const std::string& passphrase : {kPassphrase, std::string()}) {
        keys::Pkcs12Contents contents;
        ASSERT_EQ(keys::read_pkcs12(our_bundle(passphrase, "back"), keys::Passphrase(passphrase),
                                    &contents),
                  0);
        ASSERT_TRUE(contents.has_key);
        EXPECT_EQ(hex(keys::rsa_modulus_be(contents.key)), kit.modulus);
        EXPECT_EQ(contents.key_friendly_name, "back");
        ASSERT_EQ(contents.certificates.size(), 2u);
        EXPECT_EQ(text_of(contents.certificates[0].der), slurp(kit.cert_der));
        EXPECT_EQ(contents.certificates[0].local_key_id, contents.key_local_id);
        EXPECT_EQ(contents.certificates[0].local_key_id.size(), 20u);
        EXPECT_EQ(text_of(contents.certificates[1].der), slurp(kit.ca_der));
        EXPECT_TRUE(contents.certificates[1].local_key_id.empty());
    }
    // openssl reads the bundle with the empty passphrase too.
    const std::string empty = write_bundle("empty.p12", our_bundle("", "", false));
    int status = -1;
    const std::string out = kit.openssl("pkcs12 -info -nodes -passin pass: -in " + empty, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("BEGIN PRIVATE KEY"), std::string::npos) << out;
}

TEST(Pkcs12, ReadsWhatOpensslWrites) {
    Kit& kit = Kit::get();
    const std::string common = "pkcs12 -export -inkey " + kit.key + " -in " + kit.cert +
                               " -certfile " + kit.ca_cert +
                               " -name theirs -passout file:" + kit.passphrase_file;
    struct Case {
        const char* name;
        std::string extra;
    };
    const Case cases[] = {
        {"default", ""},
        {"SHA-1 MAC", " -macalg sha1"},
        {"AES-128", " -keypbe aes-128-cbc -certpbe aes-128-cbc"},
        {"clear certificates", " -certpbe NONE"},
        {"clear key", " -keypbe NONE"},
        {"no MAC iteration", " -nomaciter"},
    };
    for (const Case& c : cases) {
        const std::string file = kit.path("theirs.p12");
        kit.openssl(common + c.extra + " -out " + file);
        keys::Pkcs12Contents contents;
        ASSERT_EQ(
            keys::read_pkcs12(bytes_of(slurp(file)), keys::Passphrase(kPassphrase), &contents), 0)
            << c.name;
        ASSERT_TRUE(contents.has_key) << c.name;
        EXPECT_EQ(hex(keys::rsa_modulus_be(contents.key)), kit.modulus) << c.name;
        EXPECT_EQ(contents.key_friendly_name, "theirs") << c.name;
        ASSERT_EQ(contents.certificates.size(), 2u) << c.name;
        EXPECT_EQ(contents.certificates[0].local_key_id, contents.key_local_id) << c.name;
        EXPECT_EQ(text_of(contents.certificates[0].der), slurp(kit.cert_der)) << c.name;
    }
}

// The bundle's MacData rebuilt with another iteration count.
std::string with_mac_iterations(const std::vector<std::uint8_t>& bundle, std::uint32_t count) {
    der::Reader outer(bundle);
    der::Tlv pfx, version, auth_safe, mac_data, digest_info, salt;
    EXPECT_EQ(outer.read(der::kSequence, &pfx), der::Fault::none);
    der::Reader fields = outer.inside(pfx);
    EXPECT_EQ(fields.read(der::kInteger, &version), der::Fault::none);
    EXPECT_EQ(fields.read(der::kSequence, &auth_safe), der::Fault::none);
    EXPECT_EQ(fields.read(der::kSequence, &mac_data), der::Fault::none);
    der::Reader mac = fields.inside(mac_data);
    EXPECT_EQ(mac.read(der::kSequence, &digest_info), der::Fault::none);
    EXPECT_EQ(mac.read(der::kOctetString, &salt), der::Fault::none);
    const std::uint8_t little[4] = {
        static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
        static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 24)};
    const der_builder rebuilt = der_seq(
        fields.whole(version), fields.whole(auth_safe),
        der_seq(mac.whole(digest_info), mac.whole(salt), der_unsigned_integer_le(little, 4)));
    return text_of(rebuilt.bytes());
}

TEST(Pkcs12, RefusesCleanly) {
    Kit& kit = Kit::get();
    const std::string common = "pkcs12 -export -inkey " + kit.key + " -in " + kit.cert +
                               " -passout file:" + kit.passphrase_file + " ";
    const std::vector<std::uint8_t> ours = our_bundle(kPassphrase, "x");
    const std::string key_only = kit.openssl_file("pkcs12 -export -nocerts -inkey " + kit.key +
                                                  " -passout file:" + kit.passphrase_file);
    struct Case {
        const char* name;
        std::string bytes;
        std::string passphrase;
        std::int32_t code;
    };
    const Case cases[] = {
        {"wrong passphrase", text_of(ours), "wrong", kPkcs12MacMismatch},
        {"empty passphrase for a protected bundle", text_of(ours), "", kPkcs12MacMismatch},
        {"legacy", kit.openssl_file(common + "-legacy"), kPassphrase, kKeyEncryptionLegacy},
        {"3DES key", kit.openssl_file(common + "-keypbe PBE-SHA1-3DES"), kPassphrase,
         kKeyEncryptionLegacy},
        {"RC2 certificates", kit.openssl_file(common + "-certpbe PBE-SHA1-RC2-40 -legacy"),
         kPassphrase, kKeyEncryptionLegacy},
        {"no MAC", kit.openssl_file(common + "-nomac"), kPassphrase, kPkcs12NoMac},
        {"MAC over SHA-512", kit.openssl_file(common + "-macalg sha512"), kPassphrase,
         kPkcs12MacUnsupported},
        {"4e9 MAC iterations", with_mac_iterations(ours, 4'000'000'000u), kPassphrase,
         kKeyIterationsOutOfRange},
        {"20e6 MAC iterations", with_mac_iterations(ours, 20'000'000u), kPassphrase,
         kKeyIterationsOutOfRange},
        {"a key file", slurp(kit.key), kPassphrase, kPkcs12BadEncoding},
        {"empty", "", kPassphrase, kPkcs12BadEncoding},
    };
    for (const Case& c : cases) {
        keys::Pkcs12Contents contents;
        EXPECT_EQ(keys::read_pkcs12(bytes_of(c.bytes), keys::Passphrase(c.passphrase), &contents),
                  c.code)
            << c.name;
        EXPECT_FALSE(contents.has_key) << c.name;
        EXPECT_TRUE(contents.certificates.empty()) << c.name;
    }
    // Without certificates the bundle still reads; the caller decides.
    keys::Pkcs12Contents contents;
    EXPECT_EQ(keys::read_pkcs12(bytes_of(key_only), keys::Passphrase(kPassphrase), &contents), 0);
    EXPECT_TRUE(contents.has_key);
    EXPECT_TRUE(contents.certificates.empty());
}

TEST(Pkcs12, DamageIsRefused) {
    const std::vector<std::uint8_t> bundle = our_bundle(kPassphrase, "damaged", false);
    const keys::Passphrase passphrase(kPassphrase);
    keys::Pkcs12Contents contents;
    for (std::size_t length = 0; length < bundle.size(); length += 5) {
        const std::vector<std::uint8_t> cut(bundle.begin(),
                                            bundle.begin() + static_cast<std::ptrdiff_t>(length));
        ASSERT_EQ(keys::read_pkcs12(cut, passphrase, &contents), kPkcs12BadEncoding) << length;
    }
    // Every byte flipped in turn: inside the authenticated content the MAC
    // notices; in the framing the structure does.
    std::size_t mac_refusals = 0;
    for (std::size_t at = 0; at < bundle.size(); ++at) {
        std::vector<std::uint8_t> flipped = bundle;
        flipped[at] ^= 0x20;
        const std::int32_t rc = keys::read_pkcs12(flipped, passphrase, &contents);
        ASSERT_NE(rc, 0) << at;
        ASSERT_FALSE(contents.has_key) << at;
        mac_refusals += rc == kPkcs12MacMismatch ? 1 : 0;
    }
    EXPECT_GT(mac_refusals, bundle.size() * 9 / 10);
}

TEST(Pkcs12, LooksLikeABundle) {
    EXPECT_TRUE(keys::looks_like_pkcs12(our_bundle("x", "")));
    EXPECT_FALSE(keys::looks_like_pkcs12(bytes_of(slurp(Kit::get().cert_der))));
    EXPECT_FALSE(keys::looks_like_pkcs12(bytes_of(slurp(Kit::get().key))));
}

} // namespace
