// The local CA's jobs on real folders: what ca_init makes and refuses, the
// folder rules, the refusals of issue and sign before anything is written,
// and clipping to the CA's own validity. The command-line tests judge the
// issued certificates against openssl, certtool and curl.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

#include "ca/issuance.h"
#include "ca/result_codes.h"
#include "ca/show.h"
#include "ca/store.h"
#include "keys/result_codes.h"
#include "rsa/result_codes.h"
#include "x509/openssl_kit.h"
#include "x509/read/cert_files.h"
#include "x509/read/result_codes.h"
#include "x509/write/result_codes.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the permission bits, including setuid, setgid and sticky; a failed stat counts as a test
// failure and yields 0 from the zeroed struct.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Removes any folder left by an earlier run and recreates it, so each caller starts with an empty
// folder under kit_dir.
std::string fresh_dir(const std::string& name) {
    const std::string path = kit_dir() + "/" + name;
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

// One CA for the whole binary (a key draw costs), made in a folder that does
// not exist yet, under a parent that does not either.
const std::string& shared_ca() {
    // The function-local static is built once, on first use; if ca_init fails, the exception
    // leaves it unbuilt, so the next caller tries again and its test fails too.
    static const std::string folder = [] {
        const std::string path = kit_dir() + "/shared/nested/ca";
        ca_init_params params;
        params.folder = path;
        params.key_bits = 2048;
        const ca_outcome made = ca_init(params);
        if (!made.ok())
            throw std::runtime_error("ca_init failed: " + std::to_string(made.code));
        return path;
    }();
    return folder;
}

// What a refusal concerns: the input by its field, or the folder, file or
// name it names.
std::string about(const ca_outcome& outcome) {
    // Maps a refusal to one comparable string: a refusal about a field becomes "field:" plus the
    // field, and one with no field uses its subject, such as the offending name or path; "?"
    // covers values outside the listed enumerators.
    switch (outcome.field) {
    case ca_field::none:
        return outcome.subject;
    case ca_field::folder:
        return "field:folder";
    case ca_field::names:
        return "field:names";
    case ca_field::common_name:
        return "field:common_name";
    case ca_field::organization:
        return "field:organization";
    case ca_field::key_bits:
        return "field:key_bits";
    case ca_field::scheme:
        return "field:scheme";
    case ca_field::days:
        return "field:days";
    }
    return "?";
}

std::string ca_file(const std::string& folder, const char* name) {
    return folder + "/" + name;
}

// Sets a variable for one scope, or removes it for nullptr, and on destruction restores the
// earlier value or removes it again; name_ is kept as a pointer, so the name must outlive the
// object, as string literals do.
class EnvVar {
  public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(CaJobs, InitMakesAnOwnerOnlyFolderAndTheRootProfile) {
    const std::string& folder = shared_ca();
    // Mode 0700 for the folder and 0600 for the key keep both to the owner.
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(ca_file(folder, kCaKeyName)), 0600u);
    // Only the two files and the store: nothing staged is left behind.
    std::size_t entries = 0;
    // Exactly three entries: the key, the certificate and the store.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(entries, 3u);
    EXPECT_TRUE(fs::exists(ca_file(folder, kStoreFileName)));
    const std::string cert = ca_file(folder, kCaCertificateName);
    const std::string text = kit_x509(cert, "-noout -text -certopt no_pubkey,no_sigdump");
    EXPECT_NE(text.find("CA:TRUE, pathlen:0"), std::string::npos) << text;
    EXPECT_NE(text.find("X509v3 Basic Constraints: critical"), std::string::npos) << text;
    EXPECT_NE(text.find("X509v3 Key Usage: critical\n                Digital Signature, "
                        "Certificate Sign, CRL Sign"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("X509v3 Subject Key Identifier"), std::string::npos) << text;
    EXPECT_NE(text.find("Subject: CN = " + default_ca_common_name()), std::string::npos) << text;
    EXPECT_EQ(default_ca_common_name().rfind("Certivane local CA ", 0), 0u);
    std::vector<x509::Certificate> read;
    ASSERT_EQ(x509::read_certificate_file(cert, &read), 0);
    const x509::Certificate& ca = read.front();
    // A positive 128-bit-class serial and ten calendar years (3652 or 3653 days).
    EXPECT_EQ(ca.serial.length, 16u);
    // A 16-byte serial whose first byte is below 0x80 is a positive DER integer with no leading
    // zero byte.
    EXPECT_LT(ca.der[ca.serial.offset], 0x80);
    // Ten calendar years hold two or three leap days, hence 3652 or 3653 days.
    const std::int64_t days = (ca.not_after - ca.not_before) / 86400;
    EXPECT_TRUE(days == 3652 || days == 3653) << days;
    // openssl takes it as a self-signed CA.
    int status = -1;
    // openssl verify trusts the certificate as its own anchor; exit status 0 means it accepts it
    // as a self-signed CA.
    run_command(std::string(CERTIVANE_OPENSSL) + " verify -x509_strict -CAfile " + cert + " " +
                    cert + " 2>&1",
                &status);
    EXPECT_EQ(status, 0);
    const ca_status shown = ca_show(folder);
    EXPECT_TRUE(shown.present);
    EXPECT_EQ(shown.code, 0);
    EXPECT_EQ(shown.subject, "CN=" + default_ca_common_name());
    EXPECT_EQ(shown.not_after, ca.not_after);
    // openssl prints the fingerprint after a fixed prefix and ends the line with a newline, so the
    // prefix is cut here and a newline is added to ca_show's fingerprint.
    const std::string fingerprint = kit_x509(cert, "-noout -fingerprint -sha256")
                                        .substr(std::string("sha256 Fingerprint=").size());
    EXPECT_EQ(shown.fingerprint + "\n", fingerprint);
}

TEST(CaJobs, InitNeverReplacesACa) {
    const std::string& folder = shared_ca();
    // The certificate and key bytes must match exactly before and after the second ca_init.
    const std::string before =
        slurp(ca_file(folder, kCaCertificateName)) + slurp(ca_file(folder, kCaKeyName));
    ca_init_params params;
    params.folder = folder;
    params.key_bits = 2048;
    const ca_outcome again = ca_init(params);
    EXPECT_EQ(again.stage, ca_stage::ca_exists);
    EXPECT_EQ(again.code, kCaExists);
    EXPECT_EQ(again.subject, folder);
    EXPECT_EQ(slurp(ca_file(folder, kCaCertificateName)) + slurp(ca_file(folder, kCaKeyName)),
              before);
    // A key alone is a CA as well (its certificate lost): kept.
    const std::string half = fresh_dir("half");
    // The half folder holds only a key copied from the kit, and ca_init still treats it as an
    // existing CA instead of drawing a new one.
    fs::copy_file(kit_key("rsa2048"), ca_file(half, kCaKeyName));
    params.folder = half;
    EXPECT_EQ(ca_init(params).stage, ca_stage::ca_exists);
    // A file where the folder should be.
    params.folder = ca_file(half, kCaKeyName);
    EXPECT_EQ(ca_init(params).code, kCaFolderUnusable);
}

TEST(CaJobs, InitRefusesBadInputBeforeDrawingAKey) {
    // The CA folder lies one level below a fresh folder and must still be absent after every
    // refused case, so validation happens before anything is created.
    const std::string folder = fresh_dir("refused") + "/ca";
    struct Case {
        const char* what;
        std::function<void(ca_init_params&)> change;
        std::int32_t code;
        const char* subject;
    };
    // Each case changes one field from the defaults and gives the expected code and what about()
    // should return; the permit case names the rejected entry itself, not a field.
    const Case cases[] = {
        {"bits", [](ca_init_params& p) { p.key_bits = 1024; }, kRsaBadKeySize, "field:key_bits"},
        {"days", [](ca_init_params& p) { p.validity_days = 0; }, kValidityOutOfRange, "field:days"},
        {"permit",
         [](ca_init_params& p) {
             p.permitted = {"myapp.test", "10.0.0.1/8"};
         },
         kPermitInvalid, "10.0.0.1/8"},
        {"cn", [](ca_init_params& p) { p.common_name = "\xC3"; }, kInputNotText,
         "field:common_name"},
        {"org", [](ca_init_params& p) { p.organization = std::string(65, 'o'); }, kInputTooLong,
         "field:organization"},
    };
    for (const Case& c : cases) {
        ca_init_params params;
        params.folder = folder;
        c.change(params);
        const ca_outcome outcome = ca_init(params);
        EXPECT_EQ(outcome.stage, ca_stage::invalid_input) << c.what;
        EXPECT_EQ(outcome.code, c.code) << c.what;
        EXPECT_EQ(about(outcome), c.subject) << c.what;
        EXPECT_FALSE(fs::exists(folder)) << c.what;
    }
}

TEST(CaJobs, DefaultFolder) {
    {
        // The explicit CA-folder variable wins over XDG_DATA_HOME; each block's EnvVar objects
        // restore the environment at the block's closing brace.
        EnvVar dir("CERTIVANE_CA_DIR", "/x/ca"), xdg("XDG_DATA_HOME", "/data");
        EXPECT_EQ(default_ca_folder(), "/x/ca");
    }
    {
        EnvVar dir("CERTIVANE_CA_DIR", nullptr), xdg("XDG_DATA_HOME", "/data"),
            home("HOME", "/home/u");
        // With the CA-folder variable unset, an absolute XDG_DATA_HOME gets its own subfolder.
        EXPECT_EQ(default_ca_folder(), "/data/certivane/ca");
    }
    {
        // A relative XDG_DATA_HOME is to be ignored.
        EnvVar dir("CERTIVANE_CA_DIR", ""), xdg("XDG_DATA_HOME", "data"), home("HOME", "/home/u");
        // An empty CA-folder variable counts as unset, and with XDG_DATA_HOME relative the folder
        // falls back under HOME.
        EXPECT_EQ(default_ca_folder(), "/home/u/.local/share/certivane/ca");
    }
    {
        EnvVar dir("CERTIVANE_CA_DIR", nullptr), xdg("XDG_DATA_HOME", nullptr),
            home("HOME", nullptr);
        // With all three unset there is no default folder, and ca_issue with no folder refuses
        // with kCaFolderUnknown.
        EXPECT_EQ(default_ca_folder(), "");
        ca_issue_params params;
        params.names = {"a.test"};
        EXPECT_EQ(ca_issue(params).code, kCaFolderUnknown);
    }
}

TEST(CaJobs, IssueWritesBothFilesWhole) {
    const std::string out = fresh_dir("issued");
    ca_issue_params params;
    params.folder = shared_ca();
    params.names = {"api.myapp.test", "10.9.8.7"};
    params.key_path = out + "/api.key";
    params.cert_path = out + "/api.crt";
    // Files there before are replaced whole.
    std::ofstream(params.cert_path) << "old";
    const ca_outcome done = ca_issue(params);
    ASSERT_TRUE(done.ok()) << done.code << " " << done.subject;
    EXPECT_EQ(done.certificate_path, params.cert_path);
    EXPECT_EQ(done.key_path, params.key_path);
    EXPECT_EQ(done.names, params.names);
    // The CA's ten years cover the requested validity, so no clipping occurs.
    EXPECT_FALSE(done.validity_clipped);
    EXPECT_EQ(mode_of(params.key_path), 0600u);
    // Exactly two entries: the earlier "old" certificate was replaced, and no staged file remains
    // beside the key and certificate.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out))
        ++entries;
    EXPECT_EQ(entries, 2u);
    int status = -1;
    // openssl checks the certificate against the shared CA for the TLS-server purpose and for the
    // IP address among its names.
    const std::string said = run_command(std::string(CERTIVANE_OPENSSL) +
                                             " verify -x509_strict -purpose sslserver -CAfile " +
                                             ca_file(shared_ca(), kCaCertificateName) +
                                             " -verify_ip 10.9.8.7 " + params.cert_path + " 2>&1",
                                         &status);
    EXPECT_EQ(status, 0) << said;
    // The key is the certificate's.
    EXPECT_EQ(run_command(std::string(CERTIVANE_OPENSSL) + " x509 -noout -pubkey -in " +
                          params.cert_path),
              run_command(std::string(CERTIVANE_OPENSSL) + " pkey -pubout -in " + params.key_path));
    // 397 days.
    std::vector<x509::Certificate> read;
    ASSERT_EQ(x509::read_certificate_file(params.cert_path, &read), 0);
    // 397 days of 86400 seconds each.
    EXPECT_EQ(read.front().not_after - read.front().not_before, 397 * 86400);
    EXPECT_EQ(done.not_after, read.front().not_after);
}

TEST(CaJobs, IssueRefusesBeforeWritingAnything) {
    const std::string out = fresh_dir("issue-refused");
    const std::string empty = fresh_dir("no-ca");
    const std::string foreign = fresh_dir("foreign");
    // foreign pairs the shared CA's certificate with an unrelated kit key.
    fs::copy_file(ca_file(shared_ca(), kCaCertificateName), ca_file(foreign, kCaCertificateName));
    fs::copy_file(kit_key("rsa2048"), ca_file(foreign, kCaKeyName));
    const std::string corrupt = fresh_dir("corrupt");
    fs::copy_file(ca_file(shared_ca(), kCaCertificateName), ca_file(corrupt, kCaCertificateName));
    std::string key = slurp(ca_file(shared_ca(), kCaKeyName));
    // Swapping one middle character between 'A' and 'B' always changes it, since 'A' becomes 'B'
    // and anything else becomes 'A'.
    key[key.size() / 2] = key[key.size() / 2] == 'A' ? 'B' : 'A';
    std::ofstream(ca_file(corrupt, kCaKeyName)) << key;
    // keyless has the certificate without a key; not_ca pairs a certificate marked CA:FALSE with a
    // kit key.
    const std::string keyless = fresh_dir("keyless");
    fs::copy_file(ca_file(shared_ca(), kCaCertificateName), ca_file(keyless, kCaCertificateName));
    const std::string not_ca = fresh_dir("not-ca");
    fs::copy_file(kit_cert("rsa2048", "-subj /CN=leaf -addext basicConstraints=CA:FALSE"),
                  ca_file(not_ca, kCaCertificateName));
    fs::copy_file(kit_key("rsa2048"), ca_file(not_ca, kCaKeyName));

    struct Case {
        const char* what;
        std::function<void(ca_issue_params&)> change;
        ca_stage stage;
        std::int32_t code;
        std::string subject;
    };
    // Each case lists its change, stage, code and subject: input checks end as invalid_input, a
    // folder without a CA as no_ca, and a broken CA as ca_unusable; the same-files subject is the
    // default certificate path, because the key path is set to it.
    const Case cases[] = {
        {"no names", [](ca_issue_params& p) { p.names.clear(); }, ca_stage::invalid_input,
         kCaNoNames, "field:names"},
        {"space",
         [](ca_issue_params& p) {
             p.names = {"ok.test", "exa mple"};
         },
         ca_stage::invalid_input, kDnsNameInvalid, "exa mple"},
        {"wildcard", [](ca_issue_params& p) { p.names = {"*.*.x"}; }, ca_stage::invalid_input,
         kWildcardInvalid, "*.*.x"},
        {"address", [](ca_issue_params& p) { p.names = {"1.2.3.999"}; }, ca_stage::invalid_input,
         kIpv4Invalid, "1.2.3.999"},
        {"bits", [](ca_issue_params& p) { p.key_bits = 1000; }, ca_stage::invalid_input,
         kRsaBadKeySize, "field:key_bits"},
        {"same files", [&](ca_issue_params& p) { p.key_path = p.cert_path; },
         ca_stage::invalid_input, kKeyAndOutputSameFile, out + "/x.crt"},
        {"over the CA key",
         [&](ca_issue_params& p) { p.key_path = ca_file(shared_ca(), kCaKeyName); },
         ca_stage::invalid_input, kCaOutputIsInput, ca_file(shared_ca(), kCaKeyName)},
        {"missing CA", [&](ca_issue_params& p) { p.folder = empty; }, ca_stage::no_ca, kCaMissing,
         empty},
        {"key of another CA", [&](ca_issue_params& p) { p.folder = foreign; },
         ca_stage::ca_unusable, kKeyCertificateMismatch, ca_file(foreign, kCaKeyName)},
        {"corrupt key", [&](ca_issue_params& p) { p.folder = corrupt; }, ca_stage::ca_unusable,
         kKeyInconsistent, ca_file(corrupt, kCaKeyName)},
        {"no key", [&](ca_issue_params& p) { p.folder = keyless; }, ca_stage::ca_unusable,
         kKeyFileCannotOpen, ca_file(keyless, kCaKeyName)},
        {"not a CA", [&](ca_issue_params& p) { p.folder = not_ca; }, ca_stage::ca_unusable,
         kCaNotCa, ca_file(not_ca, kCaCertificateName)},
    };
    // Every case starts from the same valid parameters, so only its change decides the refusal.
    for (const Case& c : cases) {
        ca_issue_params params;
        params.folder = shared_ca();
        params.names = {"x.test"};
        params.key_path = out + "/x.key";
        params.cert_path = out + "/x.crt";
        c.change(params);
        const ca_outcome outcome = ca_issue(params);
        EXPECT_EQ(outcome.stage, c.stage) << c.what;
        EXPECT_EQ(outcome.code, c.code) << c.what;
        EXPECT_EQ(about(outcome), c.subject) << c.what;
    }
    // After all refusals the output folder is still empty, and the CA key keeps mode 0600 although
    // one case aimed the issued key at it.
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_EQ(mode_of(ca_file(shared_ca(), kCaKeyName)), 0600u);
}

// The process's file-size limit below a key file's size, so that writing
// one fails as on a full disk (root is not exempt from it, as it is from
// permissions); the signal at the limit is ignored so the write returns its
// error.
class FileSizeLimit {
  public:
    // The current limit is saved before the soft limit is lowered, and the hard limit is kept as
    // it was.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{bytes, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // The limit, then the handler, are put back, so later tests write files normally.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

  private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

TEST(CaJobs, AFailedOrCancelledIssueLeavesTheEarlierFiles) {
    const std::string out = fresh_dir("kept");
    std::ofstream(out + "/k.key") << "earlier key";
    ca_issue_params params;
    params.folder = shared_ca();
    params.names = {"kept.test"};
    params.key_path = out + "/k.key";
    params.cert_path = out + "/k.crt";
    ca_outcome failed;
    {
        // The limit lasts only for the inner block, so the checks after it read and write
        // normally.
        const FileSizeLimit limit(1024);
        failed = ca_issue(params);
    }
    // A disk that takes no more stops the job at its record, before any
    // file is written (a failure after the record: CaRecords).
    EXPECT_EQ(failed.stage, ca_stage::store);
    EXPECT_EQ(failed.code, kStoreFailed);
    EXPECT_EQ(failed.subject.rfind(ca_file(params.folder, kStoreFileName), 0), 0u)
        << failed.subject;
    // No serial is reported, since the job stopped before its record was stored.
    EXPECT_TRUE(failed.serial.empty());
    EXPECT_EQ(slurp(out + "/k.key"), "earlier key");
    // A cancel flag already set when the job starts makes it end with stage cancelled, leaving the
    // earlier key and writing no certificate.
    std::atomic<bool> cancel{true};
    params.cancel = &cancel;
    EXPECT_EQ(ca_issue(params).stage, ca_stage::cancelled);
    EXPECT_EQ(slurp(out + "/k.key"), "earlier key");
    EXPECT_FALSE(fs::exists(params.cert_path));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out))
        ++entries;
    // Only the earlier key file remains in out.
    EXPECT_EQ(entries, 1u);
    // An output folder that is missing is refused before any key is drawn.
    params.cancel = nullptr;
    // The cancel pointer is cleared first, since the flag stays set; the certificate's parent
    // folder does not exist, which is refused as invalid input.
    params.cert_path = out + "/missing-folder/k.crt";
    const ca_outcome refused = ca_issue(params);
    EXPECT_EQ(refused.stage, ca_stage::invalid_input);
    EXPECT_EQ(refused.code, kPathFolderMissing);
}

} // namespace
