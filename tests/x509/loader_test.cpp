// Loading PEM files: the armour rules, line ends and the Base64 body.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "openssl_kit.h"
#include "x509/read/base64_decode.h"
#include "x509/read/cert_loader.h"

namespace {

// Result of one file_to_hex call: its return code, a copy of the decoded bytes, and whether the
// byte just past the decoded length was zero.
struct Loaded {
    int result = 0;
    std::vector<unsigned char> bytes;
    bool terminated = false; // the extra zero byte after the bytes
};

// The output pointer starts as the address of this local record and the length as 12345. A failing
// call can then be checked for leaving the pointer alone. On success, bytes[length] is read, so
// the buffer must hold length + 1 bytes. It is released with std::free, so it must come from the
// malloc family.
Loaded load(const std::string& path) {
    Loaded loaded;
    std::uint8_t* bytes =
        reinterpret_cast<std::uint8_t*>(&loaded); // must stay untouched on failure
    std::uint64_t length = 12345;
    loaded.result = file_to_hex(&bytes, &length, path.c_str());
    if (loaded.result == 0) {
        loaded.bytes.assign(bytes, bytes + length);
        loaded.terminated = bytes[length] == 0;
        std::free(bytes);
    } else {
        EXPECT_EQ(bytes, reinterpret_cast<std::uint8_t*>(&loaded));
    }
    return loaded;
}

// The static lambda runs once per test process, so every test shares the same self-signed P-256
// certificate text.
const std::string& sample_pem() {
    static const std::string pem = [] {
        const std::string path = kit_cert("p256", "-subj /CN=Loader -days 30");
        return run_command("cat " + path);
    }();
    return pem;
}

// The next search starts just past the inserted text, so a replacement that contains the searched
// text is never matched again. For example, "a\nb" with "\n" to "\r\n" finds "\n" at 1, gives
// "a\r\nb", and resumes at 3.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

// The loader's bytes must equal the DER that openssl writes from the same PEM file, and they must
// be followed by a zero byte.
TEST(FileToHex, DecodesToTheDerThatOpensslReads) {
    const std::string path = kit_write("plain.pem", sample_pem());
    const Loaded loaded = load(path);
    ASSERT_EQ(loaded.result, 0);
    EXPECT_EQ(loaded.bytes, kit_der(path));
    EXPECT_TRUE(loaded.terminated);
}

// Only the line ends differ between the two files, so the decoded bytes must match exactly.
TEST(FileToHex, CrLfLineEndsLoadLikeLf) {
    const Loaded lf = load(kit_write("lf.pem", sample_pem()));
    const Loaded crlf = load(kit_write("crlf.pem", replace_all(sample_pem(), "\n", "\r\n")));
    ASSERT_EQ(crlf.result, 0);
    EXPECT_EQ(crlf.bytes, lf.bytes);
}

TEST(FileToHex, ArmourErrors) {
    const std::string pem = sample_pem();
    // 28 is the length of "-----BEGIN CERTIFICATE-----\n" and 26 the length of "-----END
    // CERTIFICATE-----\n", so this keeps only the Base64 lines between them.
    const std::string body_only = pem.substr(28, pem.size() - 28 - 26);
    struct Case {
        const char* name;
        std::string text;
    };
    // Each text must be rejected with kCertFileBadFormat. The header must come first, in exact
    // case, with no BOM or blank line before it. The text must end in exactly one line feed after
    // the footer.
    const Case cases[] = {
        {"no final line feed", pem.substr(0, pem.size() - 1)},
        {"empty line after footer", pem + "\n"},
        {"lower-case header", replace_all(pem, "BEGIN CERTIFICATE", "begin certificate")},
        {"byte order mark", "\xEF\xBB\xBF" + pem},
        {"blank line before header", "\n" + pem},
        {"other label", replace_all(pem, " CERTIFICATE-----", " X509 CRL-----")},
        {"footer missing", pem.substr(0, 28) + body_only},
        {"empty file", ""},
        {"only the armour, too short", "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----"},
    };
    // Every case rewrites the same file name, so each load sees only that case's text.
    for (const Case& c : cases)
        EXPECT_EQ(load(kit_write("armour.pem", c.text)).result, kCertFileBadFormat) << c.name;
}

TEST(FileToHex, MissingFileCannotBeOpened) {
    EXPECT_EQ(load(kit_dir() + "/no such file.pem").result, kCertFileCannotOpen);
    // Opening a directory is expected to fail the same way as a missing path.
    EXPECT_EQ(load(kit_dir()).result, kCertFileCannotOpen); // a directory reads as nothing
}

// An armour with no body between header and footer still succeeds, with zero bytes and the zero
// byte after them.
TEST(FileToHex, EmptyBodyLoadsAsNoBytes) {
    const Loaded loaded =
        load(kit_write("empty.pem", "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n"));
    ASSERT_EQ(loaded.result, 0);
    EXPECT_TRUE(loaded.bytes.empty());
    EXPECT_TRUE(loaded.terminated);
}

TEST(FileToHex, BodyStopsAtTheFirstCharacterOutsideBase64) {
    // "TWFu" is "Man"; the space ends decoding before "TWFu" again.
    const Loaded loaded = load(kit_write(
        "space.pem", "-----BEGIN CERTIFICATE-----\nTWFu TWFu\n-----END CERTIFICATE-----\n"));
    // The space is not in the Base64 alphabet, so only the first group is decoded and the rest of
    // the line is ignored without an error.
    ASSERT_EQ(loaded.result, 0);
    EXPECT_EQ(std::string(loaded.bytes.begin(), loaded.bytes.end()), "Man");
}

// The count caps how many characters are read, and a non-alphabet character stops decoding early.
// A trailing group of 2 or 3 characters gives 1 or 2 bytes, and a lone character gives none.
// "+/+/" is 62,63,62,63, which is the bits 111110 111111 111110 111111, read as FB FF BF. The
// length starts at 999 to prove it is overwritten.
TEST(B64DecodeEx, Groups) {
    struct Case {
        const char* text;
        std::uint64_t count;
        std::string bytes;
    };
    const Case cases[] = {
        {"TWFu", 4, "Man"},
        {"TWE=", 4, "Ma"},
        {"TQ==", 4, "M"},
        {"TQ", 2, "M"},
        {"TWE", 3, "Ma"},
        {"T", 1, ""},
        {"TWFuTWFu", 4, "Man"}, // the count limits the characters read
        {"TW Fu", 5, "M"},      // a space ends the text: "TW" is one byte
        {"TWFu-TWFu", 9, "Man"},
        {"", 0, ""},
        {"////", 4, "\xFF\xFF\xFF"},
        {"+/+/", 4, "\xFB\xFF\xBF"},
    };
    for (const Case& c : cases) {
        std::uint64_t length = 999;
        std::uint8_t* out = b64_decode_ex(c.text, c.count, &length);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), c.bytes) << c.text;
        // The decoded bytes must be followed by a zero byte, even when none were decoded.
        EXPECT_EQ(out[length], 0) << c.text;
        std::free(out);
    }
    std::uint8_t* out = b64_decode_ex("TWFu", 4, nullptr); // the count address is optional
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "Man");
    std::free(out);
}
