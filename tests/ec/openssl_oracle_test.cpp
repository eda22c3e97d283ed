// Both ways against the openssl command: keys openssl made give our public
// point; our signatures pass `openssl dgst -verify` with a key file we
// assemble ourselves; openssl's signatures pass ours. Both curves, SHA-256,
// SHA-384 and SHA-512.

#include "support.h"

#include "hash/sha2.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

using namespace ec_test;

// Creates a fresh private directory with mkdtemp and deletes it with its contents on destruction.
// If creation fails, path_ stays empty, ok() is false and nothing is removed.
class TempDir {
  public:
    TempDir() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "certivane-ec-XXXXXX").string();
        if (mkdtemp(tmpl.data()) != nullptr) {
            path_ = tmpl;
        }
    }
    ~TempDir() {
        // The error_code overload keeps remove_all from throwing inside a destructor.
        std::error_code ec;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ec);
        }
    }
    // Not copyable, so only one object ever removes the directory.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    bool ok() const { return !path_.empty(); }

  private:
    std::string path_;
};

// Runs the openssl executable named at build time with args, under the shared oracle timeout.
ProcessResult openssl(std::vector<std::string> args) {
    args.insert(args.begin(), CERTIVANE_OPENSSL);
    return run_process(args, {}, kOracleTimeout);
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Standard base64 with '=' padding: each 3 bytes become 4 characters, and a short last group is
// filled with zero bytes and ends in '='. E.g. the single byte 4D gives 0x4D0000 and indices 19
// and 16, so "TQ==".
std::string base64(const std::vector<std::uint8_t>& data) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::uint32_t b0 = data[i];
        const std::uint32_t b1 = i + 1 < data.size() ? data[i + 1] : 0;
        const std::uint32_t b2 = i + 2 < data.size() ? data[i + 2] : 0;
        const std::uint32_t v = (b0 << 16) | (b1 << 8) | b2;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < data.size() ? table[(v >> 6) & 63] : '=';
        out += i + 2 < data.size() ? table[v & 63] : '=';
    }
    return out;
}

// SubjectPublicKeyInfo { { id-ecPublicKey, namedCurve }, BIT STRING point }
// as PEM. Every length is below 128, so short forms throughout.
std::string public_key_pem(const CurveInfo& c, const std::vector<std::uint8_t>& point) {
    std::vector<std::uint8_t> algorithm = from_hex("06072a8648ce3d0201");
    const std::vector<std::uint8_t> oid = from_hex(c.oid_hex);
    algorithm.insert(algorithm.end(), oid.begin(), oid.end());
    // The fixed prefix and the curve's OID, wrapped in the algorithm SEQUENCE.
    std::vector<std::uint8_t> der = {0x30, static_cast<std::uint8_t>(algorithm.size())};
    der.insert(der.end(), algorithm.begin(), algorithm.end());
    // BIT STRING: its length counts the leading 00 byte (no unused bits) as well as the point.
    der.push_back(0x03);
    der.push_back(static_cast<std::uint8_t>(point.size() + 1));
    der.push_back(0x00);
    der.insert(der.end(), point.begin(), point.end());
    // The outer SEQUENCE header goes in last, once the whole body's length is known.
    der.insert(der.begin(), {0x30, static_cast<std::uint8_t>(der.size())});
    std::string pem = "-----BEGIN PUBLIC KEY-----\n";
    const std::string b64 = base64(der);
    // PEM body lines of at most 64 characters.
    for (std::size_t i = 0; i < b64.size(); i += 64) {
        pem += b64.substr(i, 64) + "\n";
    }
    return pem + "-----END PUBLIC KEY-----\n";
}

// The hex bytes after `label` in `openssl ec -text` output (colon-separated,
// over several lines, up to the next label).
std::vector<std::uint8_t> text_field(const std::string& text, const std::string& label) {
    // Returns empty when the label is absent. Otherwise it collects hex digits, skipping colons,
    // spaces and newlines, and stops at the first other character.
    const std::size_t at = text.find(label);
    if (at == std::string::npos) {
        return {};
    }
    std::string hex;
    for (std::size_t i = at + label.size(); i < text.size(); ++i) {
        const char ch = text[i];
        if (std::isxdigit(static_cast<unsigned char>(ch)) != 0) {
            hex += ch;
        } else if (ch != ':' && ch != ' ' && ch != '\n') {
            break;
        }
    }
    // The last line of the field runs into the next label's first letters.
    return from_hex(hex);
}

// Hashes message with the SHA-2 variant of the given bit size, into bits / 8 bytes.
std::vector<std::uint8_t> digest_of(const std::vector<std::uint8_t>& message, int bits) {
    std::vector<std::uint8_t> d(static_cast<std::size_t>(bits / 8));
    EXPECT_EQ(
        SHA2_BufferHash(message.data(), static_cast<std::uint32_t>(message.size()), bits, d.data()),
        0);
    return d;
}

TEST(EcOpenSslOracle, KeysAndSignaturesBothWays) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    for (const CurveInfo& c : kCurves) {
        SCOPED_TRACE(c.name);
        // Three fresh openssl keys per curve, each written to the same key.pem in turn.
        for (int key = 0; key < 3; ++key) {
            const std::string key_pem = dir.file("key.pem");
            ASSERT_TRUE(
                openssl({"ecparam", "-name", c.openssl, "-genkey", "-noout", "-out", key_pem})
                    .ok());
            const ProcessResult text = openssl({"ec", "-in", key_pem, "-text", "-noout"});
            ASSERT_TRUE(text.ok()) << text.err;
            // "priv:" is printed with a leading 00 when its top bit is set.
            std::vector<std::uint8_t> priv = text_field(text.out, "priv:");
            // Normalizes priv to exactly c.bytes: drops leading zeros beyond that width, then
            // left-pads a shorter value with zeros.
            while (priv.size() > c.bytes && priv.front() == 0) {
                priv.erase(priv.begin());
            }
            priv.insert(priv.begin(), c.bytes - priv.size(), 0);
            std::vector<std::uint8_t> their_pub = text_field(text.out, "pub:");
            // Keeps only one point's worth of bytes, dropping anything the scan took past the
            // field.
            their_pub.resize(ec::point_size(c.curve));

            std::vector<std::uint8_t> pub(ec::point_size(c.curve));
            ASSERT_EQ(ec::ecdsa_public_from_private(c.curve, priv, pub), 0);
            ASSERT_EQ(to_hex(pub), to_hex(their_pub));

            const std::string pub_pem = dir.file("pub.pem");
            std::ofstream(pub_pem) << public_key_pem(c, pub);
            for (int bits : {256, 384, 512}) {
                SCOPED_TRACE(bits);
                // Message length and content vary with key and hash size, so each signature covers
                // different data.
                std::vector<std::uint8_t> message(
                    static_cast<std::size_t>(100 + key * 7 + bits / 8));
                for (std::size_t i = 0; i < message.size(); ++i) {
                    message[i] = static_cast<std::uint8_t>(i * 31 + static_cast<std::size_t>(key));
                }
                const std::string msg_file = dir.file("msg.bin");
                write_file(msg_file, message);
                const std::vector<std::uint8_t> digest = digest_of(message, bits);
                const std::string md = "-sha" + std::to_string(bits);

                // Ours, judged by openssl.
                std::uint8_t sig[ec::kMaxSignatureDer];
                std::size_t length = 0;
                ASSERT_EQ(ec::ecdsa_sign(c.curve, priv, digest, sig, length), 0);
                const std::string sig_file = dir.file("ours.der");
                write_file(sig_file, std::vector<std::uint8_t>(sig, sig + length));
                // openssl hashes msg_file itself with the same SHA-2 size, so this also checks our
                // handling of digests longer than the order.
                const ProcessResult verified =
                    openssl({"dgst", md, "-verify", pub_pem, "-signature", sig_file, msg_file});
                EXPECT_TRUE(verified.ok()) << verified.out << verified.err;
                EXPECT_NE(verified.out.find("Verified OK"), std::string::npos);
                // And it notices a change.
                sig[length - 1] ^= 1;
                write_file(sig_file, std::vector<std::uint8_t>(sig, sig + length));
                EXPECT_FALSE(
                    openssl({"dgst", md, "-verify", pub_pem, "-signature", sig_file, msg_file})
                        .ok());

                // openssl's, judged by ours.
                const std::string theirs = dir.file("theirs.der");
                // openssl signs with its own key file, so nothing of ours goes into this
                // signature.
                ASSERT_TRUE(openssl({"dgst", md, "-sign", key_pem, "-out", theirs, msg_file}).ok());
                std::vector<std::uint8_t> their_sig = read_file(theirs);
                EXPECT_EQ(ec::ecdsa_verify(c.curve, pub, digest, their_sig), 0);
                // Changing the message changes the digest, so the old signature must then fail.
                message[0] ^= 1;
                EXPECT_EQ(ec::ecdsa_verify(c.curve, pub, digest_of(message, bits), their_sig),
                          kEcVerifyFailed);
            }
        }
    }
}

} // namespace
