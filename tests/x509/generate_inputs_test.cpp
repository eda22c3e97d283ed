// The generator's one set of input rules: each refusal names its input and
// its reason, the bounds hold to the character, and a job refused by them
// draws no key and writes nothing.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ca/result_codes.h"
#include "jobs/generate.h"
#include "jobs/generate_inputs.h"
#include "rsa/result_codes.h"
#include "x509/write/result_codes.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary folder holding a subfolder "sub" and a plain file "file", so
// the path rules have a real folder and a real non-folder to meet.
class GenerateInputs : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place, so the pattern has to be a writable array; a failed
        // ASSERT here aborts the test before any job runs.
        char pattern[] = "/tmp/certivane-rules-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directory(dir_ / "sub");
        std::ofstream(dir_ / "file") << "a file, not a folder\n";
    }
    // The whole folder goes, whatever a job may have written into it.
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Full paths of every entry at any depth; comparing two listings shows whether a job created
    // or removed anything.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir_))
            names.insert(e.path().string());
        return names;
    }

    // Only the common name and the two paths are set and every other input is left at its default;
    // the "every default" and "request" rows prove this base passes both kinds.
    generate_params base() const {
        generate_params p;
        p.subject.common_name = "rules.test";
        p.key_path = path("k.pem");
        p.output_path = path("c.pem");
        return p;
    }

    fs::path dir_;
};

// The count is of units, not of bytes: the two-byte unit used 64 times gives 128 bytes but 64
// characters, which is how the rows show that the limits count characters.
std::string repeat(const std::string& unit, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += unit;
    return out;
}

// A row is one case: change edits the base, kind picks the job, and field, index and code are the
// refusal expected, all zero or none when the row must pass. index is the entry of alt_names that
// is refused and 0 for any other field.
struct Row {
    const char* label;
    std::function<void(generate_params&)> change;
    generate_kind kind;
    generate_field field; // none: accepted
    std::size_t index;
    std::int32_t code;
};

using F = generate_field;
constexpr generate_kind kCert = generate_kind::self_signed;
constexpr generate_kind kRequest = generate_kind::request;

// path is handed in so rows can name files inside the fixture's folder. Among the rows,
// "sub/../k.pem" points at the key path under another name and is refused as the same file, and
// the scheme 7 row casts a value the scheme enum does not name.
std::vector<Row> rows(const std::function<std::string(const std::string&)>& path) {
    // The stop flag is static and already raised, so the pointer the cancel row stores stays valid
    // after this function returns, and the job sees cancellation as soon as it looks.
    const std::atomic<bool>* stop = [] {
        static const std::atomic<bool> set{true};
        return &set;
    }();
    return {
        {"every default", [](generate_params&) {}, kCert, F::none, 0, 0},
        {"request", [](generate_params&) {}, kRequest, F::none, 0, 0},
        {"cancelled", [stop](generate_params& p) { p.cancel = stop; }, kCert, F::cancel, 0,
         kGenerateCancelled},
        // The subject: RFC 5280's upper bounds, counted in characters.
        {"country in lower case", [](generate_params& p) { p.subject.country = "fr"; }, kCert,
         F::none, 0, 0},
        {"country of three letters", [](generate_params& p) { p.subject.country = "FRA"; },
         kRequest, F::country, 0, kCountryNotTwoLetters},
        {"country with a digit", [](generate_params& p) { p.subject.country = "F1"; }, kCert,
         F::country, 0, kCountryNotTwoLetters},
        {"country of two non-ASCII letters",
         [](generate_params& p) { p.subject.country = "\xC3\x89\xC3\x89"; }, kCert, F::country, 0,
         kCountryNotTwoLetters},
        {"common name empty", [](generate_params& p) { p.subject.common_name.clear(); }, kRequest,
         F::common_name, 0, kInputEmpty},
        {"common name of 64 two-byte characters",
         [](generate_params& p) { p.subject.common_name = repeat("\xC3\xA9", 64); }, kCert, F::none,
         0, 0},
        {"common name of 65 characters",
         [](generate_params& p) { p.subject.common_name = repeat("a", 65); }, kCert, F::common_name,
         0, kInputTooLong},
        {"organization of 65 characters",
         [](generate_params& p) { p.subject.organization = repeat("o", 65); }, kRequest,
         F::organization, 0, kInputTooLong},
        {"unit of 65 characters", [](generate_params& p) { p.subject.unit = repeat("u", 65); },
         kCert, F::unit, 0, kInputTooLong},
        {"locality and state of 128",
         [](generate_params& p) {
             // 128 characters each are accepted for locality and state, which allow twice the 64
             // allowed for common name, organization and unit; 129 is refused.
             p.subject.locality = repeat("l", 128);
             p.subject.state = repeat("s", 128);
         },
         kCert, F::none, 0, 0},
        {"locality of 129", [](generate_params& p) { p.subject.locality = repeat("l", 129); },
         kCert, F::locality, 0, kInputTooLong},
        {"state of 129", [](generate_params& p) { p.subject.state = repeat("s", 129); }, kRequest,
         F::state, 0, kInputTooLong},
        {"organization with a tab", [](generate_params& p) { p.subject.organization = "a\tb"; },
         kCert, F::organization, 0, kInputNotText},
        {"unit with a C1 control", [](generate_params& p) { p.subject.unit = "a\xC2\x85"; }, kCert,
         F::unit, 0, kInputNotText},
        {"state with DEL", [](generate_params& p) { p.subject.state = "a\x7F"; }, kRequest,
         F::state, 0, kInputNotText},
        {"locality not UTF-8", [](generate_params& p) { p.subject.locality = "\xC3("; }, kCert,
         F::locality, 0, kInputNotText},
        // Alternative names, for a certificate only.
        {"twenty names", [](generate_params& p) { p.alt_names.assign(kMaxAltNames, "n.test"); },
         kCert, F::none, 0, 0},
        {"twenty-one names",
         [](generate_params& p) { p.alt_names.assign(kMaxAltNames + 1, "n.test"); }, kCert,
         F::alt_name, kMaxAltNames, kTooManyAltNames},
        {"second name with a space",
         [](generate_params& p) {
             // The first name passes, so the refusal names the second entry, index 1.
             p.alt_names = {"ok.test", "a b"};
         },
         kCert, F::alt_name, 1, kAltNameInvalid},
        {"name not ASCII", [](generate_params& p) { p.alt_names = {"\xC3\xA9.test"}; }, kCert,
         F::alt_name, 0, kAltNameInvalid},
        {"empty name",
         [](generate_params& p) {
             // An empty third name is refused as empty, at index 2, not as invalid.
             p.alt_names = {"a.test", "b.test", ""};
         },
         kCert, F::alt_name, 2, kInputEmpty},
        {"name of 254 characters",
         [](generate_params& p) { p.alt_names = {repeat("a", kMaxAltName + 1)}; }, kCert,
         F::alt_name, 0, kInputTooLong},
        // A request asks for its names, read by their type.
        {"request names",
         [](generate_params& p) {
             // For a request each name is read by its type: a wildcard DNS name, an IPv4 address,
             // an IPv6 address and a mail address all pass.
             p.alt_names = {"*.a.test", "10.0.0.1", "::1", "me@a.test"};
         },
         kRequest, F::none, 0, 0},
        {"request name with a space",
         [](generate_params& p) {
             // The same names as the certificate row, yet a request reports kDnsNameInvalid where
             // a certificate reports kAltNameInvalid.
             p.alt_names = {"ok.test", "a b"};
         },
         kRequest, F::alt_name, 1, kDnsNameInvalid},
        {"request address out of range", [](generate_params& p) { p.alt_names = {"1.2.3.999"}; },
         kRequest, F::alt_name, 0, kIpv4Invalid},
        // Validity, key and scheme.
        {"thirty days", [](generate_params& p) { p.validity_days = 30; }, kCert, F::none, 0, 0},
        {"zero days", [](generate_params& p) { p.validity_days = 0; }, kCert, F::days, 0,
         kValidityOutOfRange},
        {"negative days", [](generate_params& p) { p.validity_days = -5; }, kCert, F::days, 0,
         kValidityOutOfRange},
        {"past 9999", [](generate_params& p) { p.validity_days = 3000000; }, kCert, F::days, 0,
         kValidityOutOfRange},
        {"request ignores days", [](generate_params& p) { p.validity_days = -5; }, kRequest,
         F::none, 0, 0},
        {"3072 bits", [](generate_params& p) { p.key_bits = 3072; }, kRequest, F::none, 0, 0},
        {"1024 bits", [](generate_params& p) { p.key_bits = 1024; }, kCert, F::key_bits, 0,
         kRsaBadKeySize},
        {"1000 bits", [](generate_params& p) { p.key_bits = 1000; }, kRequest, F::key_bits, 0,
         kRsaBadKeySize},
        {"scheme 7", [](generate_params& p) { p.sign_scheme = static_cast<x509::SignScheme>(7); },
         kCert, F::scheme, 0, kSignSchemeUnknown},
        // An ECDSA scheme chooses an EC key, which takes no key length.
        {"P-256 without a length",
         [](generate_params& p) {
             p.sign_scheme = x509::SignScheme::ecdsa_p256;
             // A length of 0 passes with an ECDSA scheme but is refused with the RSA default, as
             // the row "RSA without a length" shows.
             p.key_bits = 0;
         },
         kCert, F::none, 0, 0},
        {"P-384 with a length",
         [](generate_params& p) {
             p.sign_scheme = x509::SignScheme::ecdsa_p384;
             // A length given with a curve is refused on key_bits, not on the scheme.
             p.key_bits = 2048;
         },
         kRequest, F::key_bits, 0, kKeyBitsWithCurve},
        {"RSA without a length", [](generate_params& p) { p.key_bits = 0; }, kCert, F::key_bits, 0,
         kRsaBadKeySize},
        // The two files.
        {"key path empty", [](generate_params& p) { p.key_path.clear(); }, kCert, F::key_path, 0,
         kInputEmpty},
        {"key path names a folder", [path](generate_params& p) { p.key_path = path("sub"); },
         kRequest, F::key_path, 0, kPathIsFolder},
        {"key in a missing folder",
         [path](generate_params& p) { p.key_path = path("missing/k.pem"); }, kCert, F::key_path, 0,
         kPathFolderMissing},
        {"output in a missing folder",
         [path](generate_params& p) { p.output_path = path("missing/r.pem"); }, kRequest,
         F::output_path, 0, kPathFolderMissing},
        {"output under a file", [path](generate_params& p) { p.output_path = path("file/c.pem"); },
         kCert, F::output_path, 0, kPathFolderNotFolder},
        {"output two levels under a file",
         [path](generate_params& p) { p.output_path = path("file/x/c.pem"); }, kCert,
         F::output_path, 0, kPathFolderNotFolder},
        {"output names a folder", [path](generate_params& p) { p.output_path = path("sub/"); },
         kCert, F::output_path, 0, kPathIsFolder},
        {"output is a device", [](generate_params& p) { p.output_path = "/dev/null"; }, kRequest,
         F::output_path, 0, kPathNotRegularFile},
        {"one file under two names",
         [path](generate_params& p) { p.output_path = path("sub/../k.pem"); }, kCert, F::same_file,
         0, kKeyAndOutputSameFile},
    };
}

// Several spellings of each curve are accepted, upper or lower case, while other curves, the empty
// name and a trailing space are refused.
TEST(CurveRule, NamesOfTheTwoCurvesOnly) {
    const struct {
        const char* name;
        std::int32_t code;
        keys::EcCurve curve;
    } cases[] = {
        {"p256", 0, keys::EcCurve::p256},
        {"P-256", 0, keys::EcCurve::p256},
        {"prime256v1", 0, keys::EcCurve::p256},
        {"secp256r1", 0, keys::EcCurve::p256},
        {"p384", 0, keys::EcCurve::p384},
        {"SECP384R1", 0, keys::EcCurve::p384},
        {"p521", kCurveUnknown, {}},
        {"secp256k1", kCurveUnknown, {}},
        {"", kCurveUnknown, {}},
        {"p256 ", kCurveUnknown, {}},
    };
    for (const auto& c : cases) {
        // Starting at p384 means a p256 answer can only have come from the call; for the p384 rows
        // the start value and the answer agree, so those rows cannot show that anything was
        // written.
        keys::EcCurve curve = keys::EcCurve::p384;
        EXPECT_EQ(curve_rule(c.name, &curve), c.code) << c.name;
        if (c.code == 0) {
            EXPECT_EQ(curve, c.curve) << c.name;
        }
    }
    // ecdsa_scheme and scheme_curve map each way between a curve and its signing scheme.
    EXPECT_EQ(ecdsa_scheme(keys::EcCurve::p384), x509::SignScheme::ecdsa_p384);
    EXPECT_EQ(scheme_curve(x509::SignScheme::ecdsa_p384), keys::EcCurve::p384);
}

TEST_F(GenerateInputs, EachRuleNamesItsInputAndReason) {
    // The rows' path lambda resolves names inside this test's own temporary folder.
    for (const Row& row : rows([this](const std::string& name) { return path(name); })) {
        SCOPED_TRACE(row.label);
        generate_params params = base();
        row.change(params);
        // An accepted input yields field none, index 0 and code 0.
        const input_problem refused = check_generate_inputs(params, row.kind);
        EXPECT_EQ(static_cast<int>(refused.field), static_cast<int>(row.field));
        EXPECT_EQ(refused.index, row.index);
        EXPECT_EQ(refused.code, row.code);
        // The result converts to true exactly when a code is set, so the bool alone tells a
        // refusal from a pass.
        EXPECT_EQ(static_cast<bool>(refused), row.code != 0);
    }
}

// The jobs apply the same rules first: a refused row costs no key and leaves
// the folder as it was.
TEST_F(GenerateInputs, RefusedJobsDrawNoKeyAndWriteNothing) {
    // The listing taken before any job is what every refused job must leave unchanged.
    const std::set<std::string> before = entries();
    for (const Row& row : rows([this](const std::string& name) { return path(name); })) {
        // Accepted rows are skipped, since running them would draw keys and write files.
        if (row.code == 0)
            continue;
        SCOPED_TRACE(row.label);
        generate_params params = base();
        row.change(params);
        // The generator's draw counter must not move, showing that the rules run before any key is
        // made.
        const std::uint64_t draws = generator_key_draws();
        const generate_outcome out =
            row.kind == kCert ? generate_self_signed(params) : generate_request(params);
        EXPECT_EQ(generator_key_draws(), draws);
        // Only the cancel row ends as cancelled; every other refusal ends as invalid input, with
        // the same code, field and index the rule check gave, so the jobs and
        // check_generate_inputs share one set of rules.
        EXPECT_EQ(out.stage, row.field == F::cancel ? generate_stage::cancelled
                                                    : generate_stage::invalid_input);
        EXPECT_EQ(out.code, row.code);
        EXPECT_EQ(static_cast<int>(out.field), static_cast<int>(row.field));
        EXPECT_EQ(out.index, row.index);
        // Compared after each row, so the first row to leave anything behind is the one that
        // fails.
        EXPECT_EQ(entries(), before);
    }
}

} // namespace
