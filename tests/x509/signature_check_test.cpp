// The signature check on bytes: verdicts for a certificate whose issuer is
// in a root store, PSS parameter screening, and damaged certificates, which
// must end in a verdict without any read past their bytes.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "openssl_kit.h"
#include "support/shown_walk.h"
#include "x509/read/cert_cursor.h"
#include "x509/read/signature_check.h"

namespace {

struct RecordingNotice : StoreNotice {
    std::vector<std::string> shown;
    void show(std::string_view text) override { shown.emplace_back(text); }
};

// Runs the test inside a fresh directory holding the root store.
class SignatureCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        char tmpl[] = "/tmp/certivane-store-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::filesystem::create_directory(dir_ / "RootCA");
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }
    void store(const std::string& pem_path, const std::string& name) {
        std::filesystem::copy_file(pem_path, dir_ / "RootCA" / (name + ".crt"));
    }

    // Walks the DER and checks its signature; returns the label's text.
    std::string check(const std::vector<std::uint8_t>& der, FieldColour* colour = nullptr) {
        Shown s = walk_bytes(der);
        const CertView cert{der.data(), der.size()};
        std::uint64_t cursor = 1;
        pos_update(cert, &cursor);
        cursor -= 1;
        StringField label;
        signature_parsefb(label, s.issuer[5], s.algorithm, s.walk.tbs_length, s.walk.alg_length,
                          cert, &cursor, notice);
        if (colour)
            *colour = label.colour;
        return label.value;
    }

    RecordingNotice notice;

  private:
    std::filesystem::path previous_, dir_;
};

std::vector<std::uint8_t> der_of(const std::string& path) {
    const std::vector<unsigned char> d = kit_der(path);
    return std::vector<std::uint8_t>(d.begin(), d.end());
}

// A version 3 leaf for a fresh request of the leaf key, issued by the CA
// certificate and key with `openssl x509 -req` and the extra arguments.
std::string issue_leaf(const std::string& ca_pem, const std::string& ca_key, const std::string& cn,
                       const std::string& arguments) {
    static int count = 0;
    const std::string base = kit_dir() + "/leaf" + std::to_string(++count);
    const std::string ext =
        kit_write("leaf" + std::to_string(count) + ".ext", "basicConstraints=CA:FALSE\n");
    int status = 0;
    run_command(CERTIVANE_OPENSSL " req -new -key " + shell_quote(kit_key("rsa2048")) + " -subj " +
                    shell_quote("/CN=" + cn) + " -out " + shell_quote(base + ".csr") +
                    " 2>/dev/null",
                &status);
    EXPECT_EQ(status, 0);
    run_command(CERTIVANE_OPENSSL " x509 -req -in " + shell_quote(base + ".csr") + " -CA " +
                    shell_quote(ca_pem) + " -CAkey " + shell_quote(ca_key) +
                    " -set_serial 7 -days 30 -sha256 -extfile " + shell_quote(ext) + " " +
                    arguments + " -out " + shell_quote(base + ".pem") + " 2>/dev/null",
                &status);
    EXPECT_EQ(status, 0);
    return base + ".pem";
}

// The position of the first occurrence of the text in the bytes.
std::size_t find_text(const std::vector<std::uint8_t>& der, const std::string& text) {
    const auto at = std::search(der.begin(), der.end(), text.begin(), text.end());
    return static_cast<std::size_t>(at - der.begin());
}

// Header size of the DER element at `at` (short form or 0x81/0x82 long form
// only, which covers every certificate the kit makes).
std::size_t der_header_size(const std::vector<std::uint8_t>& der, std::size_t at) {
    const std::uint8_t first = der.at(at + 1);
    return first < 0x80 ? 2u : 2u + (first & 0x7Fu);
}

// Size of the whole DER element at `at`: header and content.
std::size_t der_element_size(const std::vector<std::uint8_t>& der, std::size_t at) {
    const std::uint8_t first = der.at(at + 1);
    std::size_t content = first;
    if (first >= 0x80) {
        content = 0;
        for (std::size_t i = 0; i < (first & 0x7Fu); ++i)
            content = content * 256 + der.at(at + 2 + i);
    }
    return der_header_size(der, at) + content;
}

} // namespace

TEST_F(SignatureCheck, ValidOnlyWithTheIssuerInTheStore) {
    const std::string pem = kit_cert("rsa2048", "-subj '/CN=Kit Root' -sha256");
    const std::vector<std::uint8_t> der = der_of(pem);
    FieldColour colour = FieldColour::Plain;
    EXPECT_EQ(check(der, &colour), kIssuerFileMissing);
    EXPECT_EQ(colour, FieldColour::Red);
    store(pem, "Kit Root");
    EXPECT_EQ(check(der, &colour), kSignatureValid);
    EXPECT_EQ(colour, FieldColour::LimeGreen);
    EXPECT_TRUE(notice.shown.empty());
}

TEST_F(SignatureCheck, MissingStoreNoticeComesFirst) {
    std::filesystem::remove_all("RootCA");
    const std::vector<std::uint8_t> der =
        der_of(kit_cert("rsa2048", "-subj '/CN=Kit Root' -sha256"));
    EXPECT_EQ(check(der), kMissingStoreText);
    ASSERT_EQ(notice.shown.size(), 1u);
    EXPECT_EQ(notice.shown[0], kMissingStoreNotice);
}

TEST_F(SignatureCheck, DamagedCertificatesEndInAVerdict) {
    // Truncations and single-byte changes anywhere: the check reads only
    // inside the bytes (the sanitizer build watches) and never says Valid
    // for a changed TBSCertificate or signature.
    const std::string pem = kit_cert("rsa2048", "-subj '/CN=Kit Root' -sha256");
    store(pem, "Kit Root");
    const std::vector<std::uint8_t> der = der_of(pem);
    ASSERT_EQ(check(der), kSignatureValid);
    for (std::size_t cut = 0; cut < der.size(); cut += 13) {
        const std::vector<std::uint8_t> part(der.begin(), der.begin() + static_cast<long>(cut));
        EXPECT_NE(check(part), kSignatureValid) << cut;
    }
    // Certificate ::= SEQUENCE { tbs, signatureAlgorithm, BIT STRING }: the
    // TBSCertificate is the first element whole, the signature the content of
    // the last one.
    const std::size_t tbs_begin = der_header_size(der, 0);
    const std::size_t tbs_end = tbs_begin + der_element_size(der, tbs_begin);
    const std::size_t sig_at = tbs_end + der_element_size(der, tbs_end);
    const std::size_t sig_begin = sig_at + der_header_size(der, sig_at);
    ASSERT_EQ(der[sig_at], 0x03);
    ASSERT_EQ(sig_begin + der_element_size(der, sig_at) - der_header_size(der, sig_at), der.size());
    std::size_t covered = 0;
    for (std::size_t at = 0; at < der.size(); at += 5) {
        std::vector<std::uint8_t> bad = der;
        bad[at] ^= 0x5A;
        const std::string verdict = check(bad);
        EXPECT_FALSE(verdict.empty()) << at;
        const bool in_tbs = at >= tbs_begin && at < tbs_end;
        const bool in_signature = at >= sig_begin;
        if (in_tbs || in_signature) {
            EXPECT_NE(verdict, kSignatureValid) << at;
            ++covered;
        }
    }
    EXPECT_GT(covered, 100u);
}

TEST_F(SignatureCheck, VerdictForAnyStoreFolder) {
    // The verdict function takes its store as a folder and does not look at
    // the current directory; the texts and colours are the window's.
    const std::string pem = kit_cert("rsa2048", "-subj '/CN=Kit Root' -sha256");
    const std::vector<std::uint8_t> der = der_of(pem);
    const Shown s = walk_bytes(der);
    const std::filesystem::path elsewhere = std::filesystem::current_path() / "other" / "roots";
    const auto verdict = [&](const std::filesystem::path& folder) {
        return signature_verdict(folder, s.issuer[5].value, s.algorithm.value, s.walk.tbs_length,
                                 s.walk.alg_length, CertView{der.data(), der.size()},
                                 s.walk.cursor);
    };
    EXPECT_EQ(verdict(elsewhere), SignatureVerdict::StoreMissing);
    std::filesystem::create_directories(elsewhere);
    EXPECT_EQ(verdict(elsewhere), SignatureVerdict::IssuerFileMissing);
    std::filesystem::copy_file(pem, elsewhere / "Kit Root.crt");
    EXPECT_EQ(verdict(elsewhere), SignatureVerdict::Valid);
    EXPECT_EQ(verdict("RootCA"), SignatureVerdict::IssuerFileMissing);
    EXPECT_TRUE(notice.shown.empty());

    struct Row {
        SignatureVerdict verdict;
        std::string_view text;
        FieldColour colour;
    };
    const Row rows[] = {
        {SignatureVerdict::Valid, kSignatureValid, FieldColour::LimeGreen},
        {SignatureVerdict::Invalid, kSignatureInvalid, FieldColour::Red},
        {SignatureVerdict::StoreMissing, kMissingStoreText, FieldColour::Red},
        {SignatureVerdict::AlgorithmNotSupported, kAlgorithmNotSupported, FieldColour::Red},
        {SignatureVerdict::IssuerFileMissing, kIssuerFileMissing, FieldColour::Red},
        {SignatureVerdict::IssuerFileBad, kIssuerFileBad, FieldColour::Red},
        {SignatureVerdict::IssuerKeyNotRsa, kIssuerKeyNotRsa, FieldColour::Red},
        {SignatureVerdict::IssuerKeyNotSupported, kIssuerKeyNotSupported, FieldColour::Red},
        {SignatureVerdict::TbsTooLong, kFileTooLong, FieldColour::Plain},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(signature_verdict_text(row.verdict), row.text);
        EXPECT_EQ(signature_verdict_colour(row.verdict), row.colour) << row.text;
    }
}

TEST_F(SignatureCheck, IssuerModulusWithoutAPad) {
    // A 2047-bit modulus has its top bit clear and no 00 before it: every
    // byte of its INTEGER is the key's. Both schemes, and PSS several times
    // over, since its encoded message has one bit fewer than the modulus.
    const std::string ca = kit_cert("rsa2047", "-subj '/CN=Odd Root' -sha256");
    store(ca, "Odd Root");
    EXPECT_EQ(walk_file(ca).bit_size.value, "2047 bits");
    EXPECT_EQ(check(der_of(ca)), kSignatureValid);
    const std::string pss = "-sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32";
    const std::string schemes[] = {"", pss, pss, pss, pss};
    for (const std::string& scheme : schemes) {
        const std::vector<std::uint8_t> der =
            der_of(issue_leaf(ca, kit_key("rsa2047"), "Odd Leaf", scheme));
        EXPECT_EQ(check(der), kSignatureValid) << scheme;
        std::vector<std::uint8_t> changed = der;
        changed[find_text(der, "Odd Leaf")] ^= 0x01; // inside the TBSCertificate
        EXPECT_EQ(check(changed), kSignatureInvalid) << scheme;
        changed = der;
        changed[der.size() - 9] ^= 0x01; // inside the signature
        EXPECT_EQ(check(changed), kSignatureInvalid) << scheme;
    }
}

TEST_F(SignatureCheck, IssuerKeySizeNotSupported) {
    // A signature the engine cannot check is not an invalid one.
    const char* kinds[] = {"rsa8192", "rsa2049"};
    for (const char* kind : kinds) {
        const std::string ca = kit_cert(kind, "-subj '/CN=Big Root' -sha256");
        std::filesystem::remove("RootCA/Big Root.crt");
        store(ca, "Big Root");
        FieldColour colour = FieldColour::Plain;
        EXPECT_EQ(check(der_of(ca), &colour), kIssuerKeyNotSupported) << kind;
        EXPECT_EQ(colour, FieldColour::Red);
        const std::vector<std::uint8_t> leaf =
            der_of(issue_leaf(ca, kit_key(kind), "Big Leaf", ""));
        EXPECT_EQ(check(leaf, &colour), kIssuerKeyNotSupported) << kind;
    }
    EXPECT_EQ(walk_file(kit_cert("rsa8192", "-subj '/CN=Big' -sha256")).bit_size.value,
              "8192 bits");
}

TEST(PssParameters, OnlySha256Mgf1Salt32) {
    // content of an AlgorithmIdentifier: OID rsassa-pss, then the parameters
    const std::string oid = "06092a864886f70d01010a";
    const std::string sha256 = "300d0609608648016503040201"
                               "0500";
    const std::string sha256_bare = "300b0609608648016503040201";
    const std::string sha1 = "300906052b0e03021a0500";
    auto mgf = [](const std::string& hash) {
        const std::string inner = "06092a864886f70d010108" + hash;
        char len[20];
        std::snprintf(len, sizeof len, "%02zx", inner.size() / 2);
        return "30" + std::string(len) + inner;
    };
    auto tagged = [](const char* tag, const std::string& body) {
        char len[20];
        std::snprintf(len, sizeof len, "%02zx", body.size() / 2);
        return std::string(tag) + len + body;
    };
    auto params = [&](const std::string& fields) { return oid + tagged("30", fields); };
    struct Case {
        const char* name;
        std::string hex;
        bool supported;
    };
    const Case cases[] = {
        {"openssl form",
         params(tagged("a0", sha256) + tagged("a1", mgf(sha256)) + tagged("a2", "020120")), true},
        {"no NULL",
         params(tagged("a0", sha256_bare) + tagged("a1", mgf(sha256_bare)) +
                tagged("a2", "020120")),
         true},
        {"trailer 1",
         params(tagged("a0", sha256) + tagged("a1", mgf(sha256)) + tagged("a2", "020120") +
                tagged("a3", "020101")),
         true},
        {"salt 20",
         params(tagged("a0", sha256) + tagged("a1", mgf(sha256)) + tagged("a2", "020114")), false},
        {"salt default", params(tagged("a0", sha256) + tagged("a1", mgf(sha256))), false},
        {"sha1 hash",
         params(tagged("a0", sha1) + tagged("a1", mgf(sha256)) + tagged("a2", "020120")), false},
        {"mgf sha1",
         params(tagged("a0", sha256) + tagged("a1", mgf(sha1)) + tagged("a2", "020120")), false},
        {"all defaults", params(""), false},
        {"trailer 2",
         params(tagged("a0", sha256) + tagged("a1", mgf(sha256)) + tagged("a2", "020120") +
                tagged("a3", "020102")),
         false},
        {"fields out of order",
         params(tagged("a1", mgf(sha256)) + tagged("a0", sha256) + tagged("a2", "020120")), false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i + 1 < c.hex.size(); i += 2)
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(c.hex.substr(i, 2), nullptr, 16)));
        EXPECT_EQ(pss_parameters_supported(CertView{bytes.data(), bytes.size()}, 0, bytes.size()),
                  c.supported)
            << c.name;
        // every shorter view is refused, and read only within its bounds
        for (std::size_t n = 0; n < bytes.size(); ++n)
            EXPECT_FALSE(pss_parameters_supported(CertView{bytes.data(), n}, 0, n))
                << c.name << " " << n;
    }
}
