// Reading the CA certificate to install and naming it in the stores; the
// name's fingerprint and the facts are judged by openssl.

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "ca/issuance.h"
#include "ca/result_codes.h"
#include "ca/show.h"
#include "support/process.h"
#include "truststore/ca_source.h"
#include "truststore/certificate.h"
#include "truststore/result_codes.h"
#include "truststore/trust.h"
#include "x509/write/result_codes.h"

namespace fs = std::filesystem;

namespace {

class Folder {
  public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "certivane-trust-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : "";
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Runs openssl under run_process's 60-second default and records a failed run as a test failure,
// still returning what it printed.
std::string openssl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {CERTIVANE_OPENSSL};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult r = run_process(argv);
    EXPECT_TRUE(r.ok()) << r.err;
    return r.out;
}

void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "SHA256 Fingerprint=AB:CD:..." -> "ABCD..."
std::string fingerprint_of(const std::string& openssl_out) {
    std::string hex;
    // Only the text after '=' is scanned, because the label itself holds hex digits (A, 2, 5, 6 of
    // SHA256; F, e of Fingerprint); with no '=', npos + 1 wraps to 0 and the whole output is
    // scanned.
    for (const char c : openssl_out.substr(openssl_out.find('=') + 1))
        if (std::isxdigit(static_cast<unsigned char>(c)))
            hex.push_back(c);
    return hex;
}

} // namespace

TEST(TrustCertificate, CaFilesAreReadAndOthersRefusedWithTheirReason) {
    const Folder d;
    // A self-signed P-256 CA whose UTF-8 subject holds ë, an apostrophe and, written as \/ in
    // -subj, a literal slash in the common name, to exercise name building.
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
             "-keyout", d / "ca.key", "-out", d / "ca.pem", "-days", "400", "-utf8", "-subj",
             "/O=Zoë Labs/CN=Zoë's CA\\/1", "-addext", "basicConstraints=critical,CA:TRUE"});
    openssl({"x509", "-in", d / "ca.pem", "-outform", "DER", "-out", d / "ca.der"});
    // A self-signed certificate marked CA:FALSE, which must be refused as not a CA.
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
             "-keyout", d / "leaf.key", "-out", d / "leaf.pem", "-days", "1", "-subj",
             "/CN=leaf.test", "-addext", "basicConstraints=critical,CA:FALSE"});
    const std::string der = read(d / "ca.der");
    // DER one byte short: still taken for a certificate but malformed, so kTrustBadCertificate
    // rather than kTrustNoCertificate.
    write(d / "short.der", der.substr(0, der.size() - 1));
    write(d / "text.txt", "not a certificate\n");
    write(d / "empty", "");
    // A character outside Base64 inside the body.
    std::string pem = read(d / "ca.pem");
    // find('\n') + 10 lands on the tenth character of the first Base64 line after the BEGIN line.
    pem[pem.find('\n') + 10] = '!';
    write(d / "broken.pem", pem);

    const std::string expected =
        fingerprint_of(openssl({"x509", "-in", d / "ca.pem", "-noout", "-fingerprint", "-sha256"}));
    // PEM and DER of the same certificate must give identical facts, and pem() gives back the PEM
    // openssl wrote in both cases.
    for (const char* file : {"ca.pem", "ca.der"}) {
        trust::CertificateFacts ca;
        ASSERT_EQ(trust::load_ca_certificate(d / file, &ca), 0) << file;
        EXPECT_EQ(ca.fingerprint(), expected) << file;
        EXPECT_EQ(ca.common_name, "Zoë's CA/1");
        EXPECT_EQ(ca.unique_name(), "Certivane Zoë's CA/1 " + expected.substr(0, 8));
        // Bytes outside the kept set each become '_': ë is two UTF-8 bytes and the apostrophe one,
        // giving Zo___s, and the space and slash give the other underscores before the first eight
        // fingerprint digits.
        EXPECT_EQ(ca.file_name(), "Certivane_Zo___s_CA_1_" + expected.substr(0, 8));
        EXPECT_EQ(ca.pem(), read(d / "ca.pem"));
        EXPECT_TRUE(ca.is_ca);
        const std::string end =
            openssl({"x509", "-in", d / "ca.pem", "-noout", "-enddate", "-dateopt", "iso_8601"});
        // With iso_8601 openssl prints a name=date time line, so the ten characters after '=' are
        // the date alone.
        EXPECT_EQ(end.substr(end.find('=') + 1, 10), trust::date_text(ca.not_after));
    }
    // Each refusal has its own code: a key file, a non-CA, a malformed DER, input holding no
    // certificate (text, an empty file, a PEM with a bad character) and a file that does not
    // exist.
    const struct {
        const char* file;
        std::int32_t code;
    } refused[] = {
        {"leaf.pem", kTrustNotCa},           {"leaf.key", kTrustPrivateKey},
        {"short.der", kTrustBadCertificate}, {"text.txt", kTrustNoCertificate},
        {"empty", kTrustNoCertificate},      {"broken.pem", kTrustNoCertificate},
        {"missing.pem", kTrustCannotRead},
    };
    for (const auto& row : refused) {
        trust::CertificateFacts facts;
        EXPECT_EQ(trust::load_ca_certificate(d / row.file, &facts), row.code) << row.file;
    }
}

TEST(TrustCertificate, DatesAndFileNames) {
    // The epoch, the leap day of 2000 and the last second of 9999 bound what date_text must
    // render.
    EXPECT_EQ(trust::date_text(0), "1970-01-01");
    EXPECT_EQ(trust::date_text(951782400), "2000-02-29");
    EXPECT_EQ(trust::date_text(253402300799), "9999-12-31");
    // Space, slash, backslash and newline each become '_', while dots, hyphen and underscore stay,
    // a run of two dots included.
    EXPECT_EQ(trust::file_safe("a b/c\\d..e-f_g\n"), "a_b_c_d..e-f_g_");
}

// With no folder named, trust looks where `ca init` makes the CA: the CA
// jobs' own rule, an XDG_DATA_HOME that is not absolute ignored included.
TEST(TrustCaSource, DefaultFolderIsTheCaJobsFolder) {
    const Folder d;
    trust::CertificateFacts ca;
    std::string path;
    // The named folder need not exist for path to be reported; kTrustNoCaFolder says it is
    // missing.
    setenv("CERTIVANE_CA_DIR", (d / "named").c_str(), 1);
    EXPECT_EQ(trust::load_ca("", "", &ca, &path), kTrustNoCaFolder);
    EXPECT_EQ(path, d / "named");
    unsetenv("CERTIVANE_CA_DIR");
    setenv("XDG_DATA_HOME", (d / "data").c_str(), 1);
    EXPECT_EQ(trust::load_ca("", "", &ca, &path), kTrustNoCaFolder);
    EXPECT_EQ(path, d / "data/certivane/ca");
    setenv("HOME", (d / "home").c_str(), 1);
    // A relative XDG_DATA_HOME is ignored and HOME/.local/share is used, the same answer
    // default_ca_folder gives.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(trust::load_ca("", "", &ca, &path), kTrustNoCaFolder);
    EXPECT_EQ(path, d / "home/.local/share/certivane/ca");
    EXPECT_EQ(path, default_ca_folder());
    unsetenv("XDG_DATA_HOME");
    fs::create_directories(d / "home/.local/share/certivane/ca");
    // Once the folder exists, the missing file is reported instead, with path naming ca.crt inside
    // it.
    EXPECT_EQ(trust::load_ca("", "", &ca, &path), kTrustNoCaCertificate);
    EXPECT_EQ(path, d / "home/.local/share/certivane/ca/ca.crt");
    // Nothing names a folder: said, never a search from the working folder.
    const std::string home = d / "home";
    unsetenv("HOME");
    EXPECT_EQ(trust::load_ca("", "", &ca, &path), kCaFolderUnknown);
    // path then holds the option name --ca-dir rather than a folder.
    EXPECT_EQ(path, "--ca-dir");
    setenv("HOME", home.c_str(), 1);
}

TEST(TrustPlaces, NssDatabasesAreFoundOnceEach) {
    const Folder d;
    const std::string h = d / "home";
    const std::string firefox = h + "/.mozilla/firefox";
    // Two profiles with a cert9.db; b.unlisted is absent from profiles.ini, so only a scan of the
    // folder finds it.
    for (const std::string& profile : {firefox + "/a.default", firefox + "/b.unlisted"}) {
        fs::create_directories(profile);
        write(profile + "/cert9.db", "");
    }
    // A listed profile without a database: reported, but neither present nor to be created.
    fs::create_directories(firefox + "/c.nodb");
    // Listed twice (a profile and an installation's default), and by a
    // path with a detour: still one database.
    write(firefox + "/profiles.ini", "[Profile0]\nPath=a.default\n[Profile1]\nPath=c.nodb\n"
                                     "[Install1]\nDefault=./a.default\n");
    const std::vector<trust::NssDatabase> found = trust::find_nss_databases(h);
    // Chromium's place comes first, then the listed profiles in profiles.ini order, then the
    // unlisted one; a.default counts once despite ./a.default.
    ASSERT_EQ(found.size(), 4u);
    // Neither of Chromium's places exists and no Chromium is named: the new place.
    EXPECT_EQ(found[0].folder, h + "/.local/share/pki/nssdb");
    EXPECT_TRUE(found[0].create);
    EXPECT_FALSE(found[0].present);
    EXPECT_EQ(found[1].folder, firefox + "/a.default");
    EXPECT_TRUE(found[1].present);
    EXPECT_EQ(found[2].folder, firefox + "/c.nodb");
    EXPECT_FALSE(found[2].present);
    EXPECT_FALSE(found[2].create);
    EXPECT_EQ(found[3].folder, firefox + "/b.unlisted");
    EXPECT_EQ(found[3].kind, "Firefox");
}

// Chromium's database: ~/.pki/nssdb whenever it exists, else the new
// place when it exists, else the place the installed Chromium reads by its
// version. Both are listed when both exist, the new one as unread.
TEST(TrustPlaces, ChromiumsDatabaseIsTheOneChromiumReads) {
    const Folder d;
    const std::string h = d / "home";
    const std::string legacy = h + "/.pki/nssdb";
    const std::string modern = h + "/.local/share/pki/nssdb";
    const auto chromium_program = [&](const std::string& version) {
        const std::string path = d / ("chromium-" + version);
        // A shell script printing a Chromium version line, from which chromium_version takes the
        // major number.
        write(path, "#!/bin/sh\necho 'Chromium " + version + ".0.1234.5 built on Debian'\n");
        fs::permissions(path, fs::perms::owner_all);
        return path;
    };
    struct Case {
        bool legacy, modern;
        std::string chromium;
        std::vector<std::string> folders; // Chromium's, in order
        bool second_unread;
    };
    // With neither folder present, version 145 selects the legacy place and 146 the new one; an
    // existing legacy folder wins whatever the version, and with no program named the new place is
    // chosen.
    const std::vector<Case> cases = {
        {false, false, "", {modern}, false},
        {false, false, chromium_program("145"), {legacy}, false},
        {false, false, chromium_program("146"), {modern}, false},
        {false, true, chromium_program("145"), {modern}, false},
        {true, false, chromium_program("156"), {legacy}, false},
        {true, true, chromium_program("156"), {legacy, modern}, true},
    };
    for (const Case& c : cases) {
        // Labels each case with its two flags and program path, such as "11 <d>/chromium-156".
        SCOPED_TRACE(std::to_string(c.legacy) + std::to_string(c.modern) + " " + c.chromium);
        // Each case starts from an empty home, since folders left by the previous case would
        // change the choice.
        fs::remove_all(h);
        if (c.legacy)
            fs::create_directories(legacy);
        if (c.modern)
            fs::create_directories(modern);
        const std::vector<trust::NssDatabase> found = trust::find_nss_databases(h, c.chromium);
        ASSERT_EQ(found.size(), c.folders.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].folder, c.folders[i]);
            EXPECT_EQ(found[i].kind, "Chromium");
        }
        // In every case the first folder is the one Chromium reads, to be created if absent; a
        // second one is only reported as unread.
        EXPECT_TRUE(found[0].create);
        EXPECT_FALSE(found[0].unread);
        if (found.size() > 1) {
            EXPECT_TRUE(found[1].unread);
            EXPECT_FALSE(found[1].create);
        }
    }
    // 156 comes from the script's "Chromium 156.0.1234.5" line; a program that does not exist
    // gives 0.
    EXPECT_EQ(trust::chromium_version(chromium_program("156")), 156);
    EXPECT_EQ(trust::chromium_version(d / "missing"), 0);
}
