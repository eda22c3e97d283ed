// Reading in two levels: certificates whose only fault is an extension value,
// a duplicate or the key, each signed genuinely, are refused by the strict
// reader with its code as before, read as readable with the defect kept, and
// their signature checks "Valid" with the issuer in RootCA.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "inspect/details.h"
#include "support/defective_certs.h"
#include "x509/read/cert_files.h"
#include "x509/read/signature_check.h"

namespace fs = std::filesystem;

namespace {

// A root store folder holding the issuer file as the check looks for it.
class ReadableStore : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/certivane-readable-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directory(dir_ / "RootCA");
        put_issuer(defective_set().root);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void put_issuer(const Bytes& der) {
        write_certificate_pem((dir_ / "RootCA" / "Readable Test Root.crt").string(), der);
    }
    fs::path store() const { return dir_ / "RootCA"; }

  private:
    fs::path dir_;
};

} // namespace

TEST_F(ReadableStore, EachDefectIsStrictlyRefusedReadableAndGenuinelySigned) {
    const DefectiveSet& set = defective_set();
    x509::Certificate valid;
    ASSERT_EQ(x509::read_certificate(set.leaf, &valid), 0);
    EXPECT_TRUE(x509::certificate_defects(valid).empty());
    EXPECT_EQ(signature_verdict_for_der(store(), set.leaf), SignatureVerdict::Valid);
    for (const DefectiveCert& c : set.cases) {
        SCOPED_TRACE(c.what);
        x509::Certificate strict, readable;
        EXPECT_EQ(x509::read_certificate(c.der, &strict), c.strict_code);
        ASSERT_EQ(x509::read_certificate(c.der, &readable, x509::Reading::readable), 0);
        const std::vector<x509::Defect> defects = x509::certificate_defects(readable);
        if (c.strict_code != 0) {
            ASSERT_EQ(defects.size(), 1u);
            EXPECT_EQ(defects.front().code, c.strict_code);
        } else {
            EXPECT_TRUE(defects.empty());
        }
        // Everything else reads as in the valid leaf.
        EXPECT_EQ(readable.subject.attributes.at(0).text, "leaf.readable.test");
        EXPECT_EQ(readable.issuer.der.length, valid.issuer.der.length);
        EXPECT_EQ(readable.not_after, valid.not_after);
        EXPECT_TRUE(readable.extensions.basic_constraints.present);
        EXPECT_EQ(readable.extensions.key_usage.bits, x509::kDigitalSignature);
        EXPECT_EQ(readable.extensions.ext_key_usage.purposes.size(), 1u);
        // The verdict is the signature's alone.
        EXPECT_EQ(signature_verdict(store(), readable), SignatureVerdict::Valid);
        EXPECT_EQ(signature_verdict_for_der(store(), c.der), SignatureVerdict::Valid);
        const std::vector<std::string> lines = inspect::certificate_defect_lines(readable);
        if (c.shown.find("(malformed: ") != std::string::npos) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines.front(), c.shown);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST_F(ReadableStore, MalformedValuesLeaveNothingHalfDecoded) {
    const DefectiveSet& set = defective_set();
    x509::Certificate utf8, twice, off_curve;
    ASSERT_EQ(x509::read_certificate(set.cases[0].der, &utf8, x509::Reading::readable), 0);
    ASSERT_EQ(x509::read_certificate(set.cases[3].der, &twice, x509::Reading::readable), 0);
    ASSERT_EQ(x509::read_certificate(set.cases[4].der, &off_curve, x509::Reading::readable), 0);

    // Present, but with no names: none of the value is taken for a name.
    EXPECT_TRUE(utf8.extensions.has_subject_alt_name);
    EXPECT_TRUE(utf8.extensions.subject_alt_name.empty());
    const x509::Extension& san = utf8.extensions.all.back();
    EXPECT_EQ(san.error, kRecordBadSubjectAltName);
    EXPECT_EQ(san.reason, "dNSName is not IA5String");
    EXPECT_FALSE(san.critical);
    EXPECT_GT(san.value.length, 0u);

    // Both kept in order; the first decoded, the second marked.
    ASSERT_EQ(twice.extensions.all.size(), 6u);
    EXPECT_FALSE(twice.extensions.all[4].malformed());
    EXPECT_EQ(twice.extensions.all[5].error, kRecordDuplicateExtension);
    EXPECT_EQ(twice.extensions.subject_alt_name.size(), 1u);
    EXPECT_EQ(twice.extensions.find(x509::ExtensionId::subject_alt_name), &twice.extensions.all[4]);

    // The key's bytes and curve stay; its point, as a decoded point, does not.
    EXPECT_EQ(off_curve.key.error, kRecordBadEcKey);
    EXPECT_EQ(off_curve.key.algorithm, x509::KeyAlgorithm::ec);
    EXPECT_EQ(off_curve.key.curve, x509::NamedCurve::p256);
    EXPECT_TRUE(off_curve.key.point.empty());
    EXPECT_EQ(off_curve.key.key.length, 65u);
    EXPECT_EQ(off_curve.key.bits, 0u);
}

TEST_F(ReadableStore, OnlyTheIssuersKeyTakesPartInTheCheck) {
    const DefectiveSet& set = defective_set();
    // An issuer file with a malformed extension of its own still checks.
    put_issuer(set.odd_root);
    std::vector<x509::Certificate> strict;
    EXPECT_EQ(x509::read_certificate_file(store() / "Readable Test Root.crt", &strict),
              kRecordBadSubjectAltName);
    EXPECT_EQ(signature_verdict_for_der(store(), set.leaf), SignatureVerdict::Valid);
    EXPECT_EQ(signature_verdict_for_der(store(), set.cases[0].der), SignatureVerdict::Valid);
    // One whose key does not decode cannot check anything.
    put_issuer(set.cases[4].der);
    EXPECT_EQ(signature_verdict_for_der(store(), set.leaf), SignatureVerdict::IssuerFileBad);
    // And the valid root does not make a signature over other bytes genuine.
    put_issuer(set.root);
    Bytes forged = set.cases[0].der;
    forged[forged.size() / 2] ^= 0x01;
    EXPECT_NE(signature_verdict_for_der(store(), forged), SignatureVerdict::Valid);
}

TEST(ReadableRecord, BytesThatAreNoCertificateStayRefused) {
    const Bytes& der = defective_set().cases[0].der;
    x509::Certificate record;
    // Cut anywhere, the outer structure no longer holds: refused at both levels.
    for (std::size_t cut : {std::size_t{1}, der.size() / 3, der.size() / 2, der.size() - 1}) {
        const Bytes part(der.begin(), der.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_NE(x509::read_certificate(part, &record, x509::Reading::readable), 0) << cut;
    }
    Bytes wrong_tag = der;
    wrong_tag[0] = 0x31;
    EXPECT_EQ(x509::read_certificate(wrong_tag, &record, x509::Reading::readable), kRecordWrongTag);
    // A broken extension list (not a value) is the body's fault, not a defect.
    Bytes bad_critical = defective_set().leaf;
    const Bytes flag = {0x01, 0x01, 0xff};
    const auto at = std::search(bad_critical.begin(), bad_critical.end(), flag.begin(), flag.end());
    ASSERT_NE(at, bad_critical.end());
    at[2] = 0x01; // a BOOLEAN other than FF
    EXPECT_EQ(x509::read_certificate(bad_critical, &record, x509::Reading::readable),
              kRecordBadBoolean);
}
