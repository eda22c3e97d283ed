// The writer's files: PEM layout, owner-only key files, whole replacement,
// and every failure reported with the target left as it was.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/result_text.h"
#include "writer_test_support.h"
#include "x509/write/cert_request.h"
#include "x509/write/key_file.h"
#include "x509/write/pem_writer.h"
#include "x509/write/result_codes.h"
#include "x509/write/self_signed.h"

namespace fs = std::filesystem;

namespace {

class WriterFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/certivane-writer-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(dir_))
            names.insert(e.path().filename().string());
        return names;
    }

    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static void put(const std::string& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }

    fs::path dir_;
};

// A 2048-bit key of the right shape; nothing here gets as far as signing.
struct FakeKey {
    std::vector<std::uint8_t> n = fake_value(256, 0xC5), e = exponent_65537(),
                              d = fake_value(256, 0x35), p = fake_value(128, 0xE1),
                              q = fake_value(128, 0xD3), dp = fake_value(128, 0x11),
                              dq = fake_value(128, 0x92), qinv = fake_value(128, 0x7A);
    cert_input input(const std::string& common_name) const {
        cert_input in;
        in.subject.common_name = common_name;
        in.modulus = n.data();
        in.private_exponent = d.data();
        in.public_exponent = e.data();
        return in;
    }
};

} // namespace

TEST_F(WriterFiles, PemLinesOf64) {
    const std::string text128(128, 'Q');
    ASSERT_EQ(base64_to_crt_user_file(text128.c_str(), 128, path("a.pem").c_str(), kPemCertificate),
              0);
    std::string expected = "-----BEGIN CERTIFICATE-----\n";
    expected.append(64, 'Q').append("\n").append(64, 'Q').append("\n-----END CERTIFICATE-----\n");
    EXPECT_EQ(read(path("a.pem")), expected);

    const std::string text1336(1336, 'Q');
    ASSERT_EQ(base64_to_crt_user_file(text1336.c_str(), 1336, path("b.pem").c_str(),
                                      kPemCertificateRequest),
              0);
    const std::string b = read(path("b.pem"));
    EXPECT_EQ(std::count(b.begin(), b.end(), '\n'), 23);
    EXPECT_EQ(b.substr(0, 36), "-----BEGIN CERTIFICATE REQUEST-----\n");
    std::string tail = "\n";
    tail.append(56, 'Q').append("\n-----END CERTIFICATE REQUEST-----\n");
    EXPECT_EQ(b.substr(b.size() - tail.size()), tail);
    EXPECT_EQ(entries(), (std::set<std::string>{"a.pem", "b.pem"}));
}

TEST_F(WriterFiles, KeyFileIsOwnerOnlyAndMinimal) {
    const FakeKey k;
    put(path("key.pem"), std::string(5000, '#')); // replaced whole, mode included
    ASSERT_EQ(chmod(path("key.pem").c_str(), 0644), 0);
    ASSERT_EQ(key_cert(2048, k.n.data(), k.e.data(), k.d.data(), k.p.data(), k.q.data(),
                       k.dp.data(), k.dq.data(), k.qinv.data(), path("key.pem").c_str()),
              0);
    struct stat st {};
    ASSERT_EQ(stat(path("key.pem").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string pem = read(path("key.pem"));
    EXPECT_EQ(pem.substr(0, 32), "-----BEGIN RSA PRIVATE KEY-----\n");
    EXPECT_EQ(pem.find('#'), std::string::npos);

    const der_builder der =
        build_key_der(rsa_private_key{2048, k.n.data(), k.e.data(), k.d.data(), k.p.data(),
                                      k.q.data(), k.dp.data(), k.dq.data(), k.qinv.data()});
    const std::string h = hex_of(der.bytes());
    EXPECT_EQ(h.substr(0, 38), "30 82 04 A3 02 01 00 02 82 01 01 00 C5");  // version 0, n
    EXPECT_NE(h.find("02 03 01 00 01 02 82 01 00 35"), std::string::npos); // e; d without 00
    EXPECT_NE(h.find("02 81 81 00 E1"), std::string::npos);                // p with 00
    EXPECT_NE(h.find("02 81 80 7A"), std::string::npos);                   // qInv without
}

TEST_F(WriterFiles, FailuresKeepTheTargetAndLeaveNoTemporaryFile) {
    const std::string text(400, 'Q');
    // No folder to write into.
    EXPECT_EQ(base64_to_crt_user_file(text.c_str(), text.size(), path("none/c.pem").c_str(),
                                      kPemCertificate),
              kWriteCannotCreate);
    // A folder in the target's place cannot be replaced by a file.
    fs::create_directory(path("taken"));
    put(path("taken/inside"), "kept");
    EXPECT_EQ(
        base64_to_crt_user_file(text.c_str(), text.size(), path("taken").c_str(), kPemCertificate),
        kWriteCannotReplace);
    EXPECT_EQ(read(path("taken/inside")), "kept");
    // A write that runs out of room: the file size limit stands in for a full disk.
    put(path("old.pem"), "previous content");
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::int32_t rc = base64_to_crt_user_file(text.c_str(), text.size(),
                                                    path("old.pem").c_str(), kPemCertificate);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(rc, kWriteFailed);
    EXPECT_EQ(read(path("old.pem")), "previous content");
    EXPECT_EQ(entries(), (std::set<std::string>{"old.pem", "taken"}));
}

TEST_F(WriterFiles, RefusedCertificatesAndRequestsWriteNothing) {
    const FakeKey k;
    const std::string huge(12000, 'a');
    put(path("c.pem"), "previous");
    // Too long to sign: refused before the key is used.
    EXPECT_EQ(self_signed_crt(k.input(huge), path("c.pem").c_str()), kSignInputTooLong);
    cert_input bad_scheme = k.input("ok");
    bad_scheme.sign_scheme = static_cast<x509::SignScheme>(2);
    EXPECT_EQ(self_signed_crt(bad_scheme, path("c.pem").c_str()), kSignSchemeUnknown);
    cert_input bad_days = k.input("ok");
    bad_days.validity_days = -1;
    EXPECT_EQ(self_signed_crt(bad_days, path("c.pem").c_str()), kValidityOutOfRange);
    cert_input bad_size = k.input("ok");
    bad_size.key_bits = 1000;
    EXPECT_NE(self_signed_crt(bad_size, path("c.pem").c_str()), 0);
    EXPECT_EQ(read(path("c.pem")), "previous");

    const cert_name_lengths lengths{0, 0, 0, 0, 0, huge.size()};
    EXPECT_EQ(crt_request(2048, k.n.data(), k.e.data(), k.d.data(), "", "", "", "", "",
                          huge.c_str(), &lengths, path("r.pem").c_str(), 0),
              kSignInputTooLong);
    const std::string not_utf8 = "\xC3";
    const cert_name_lengths one{0, 0, 0, 0, 0, 1};
    EXPECT_EQ(crt_request(2048, k.n.data(), k.e.data(), k.d.data(), "", "", "", "", "",
                          not_utf8.c_str(), &one, path("r.pem").c_str(), 0),
              kNameNotUtf8);
    EXPECT_EQ(entries(), (std::set<std::string>{"c.pem"}));
}

TEST(WriterResultText, EveryWriterCodeHasItsOwnText) {
    std::set<std::string_view> texts;
    for (std::int32_t code = kWriteCannotCreate; code >= kKeyAndOutputSameFile; --code) {
        const std::string_view text = result_text(code);
        EXPECT_NE(text, result_text(-1399)) << code;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(),
              static_cast<std::size_t>(kWriteCannotCreate - kKeyAndOutputSameFile + 1));
}
