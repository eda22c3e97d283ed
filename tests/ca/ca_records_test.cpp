// The CA's jobs and its store together: the order of recording and
// publishing (a failure between them leaves a certificate that is listed and
// written again), and the rows made from what was signed.

#include <gtest/gtest.h>

#include <filesystem>

#include "ca/issuance.h"
#include "ca/records.h"
#include "ca/result_codes.h"
#include "ca/store_kit.h"
#include "x509/read/cert_files.h"
#include "x509/write/result_codes.h"

namespace {

namespace fs = std::filesystem;

std::int32_t fail_to_publish() {
    return kWriteFailed;
}

class PublishHook {
  public:
    explicit PublishHook(ca_publish_hook hook) { set_ca_publish_hook(hook); }
    ~PublishHook() { set_ca_publish_hook(nullptr); }
};

ca_outcome make_ca(const std::string& folder) {
    ca_init_params init;
    init.folder = folder;
    init.curve = keys::EcCurve::p256;
    init.key_bits = 0;
    return ca_init(init);
}

// The crash order: the row is committed before any file exists, so a
// failure to publish leaves a certificate that the store lists and that
// is written again whole, and no file of it.
TEST(CaRecords, AFailureAfterTheCommitLeavesAListedExportableCertificate) {
    TempFolder work;
    const std::string folder = work / "ca";
    ASSERT_TRUE(make_ca(folder).ok());
    ca_issue_params params;
    params.folder = folder;
    params.names = {"crash.test"};
    params.curve = keys::EcCurve::p256;
    params.key_bits = 0;
    params.cert_path = work / "crash.crt";
    params.key_path = work / "crash.key";
    ca_outcome outcome;
    {
        const PublishHook hook(&fail_to_publish);
        outcome = ca_issue(params);
    }
    ASSERT_EQ(outcome.stage, ca_stage::output_file);
    ASSERT_FALSE(outcome.serial.empty());
    EXPECT_FALSE(fs::exists(params.cert_path));
    EXPECT_FALSE(fs::exists(params.key_path));

    opened_store opened = open_ca_store(folder, {});
    ASSERT_TRUE(opened.status.ok()) << store_message(opened.status);
    std::vector<stored_certificate> rows;
    ASSERT_TRUE(opened.store->list({}, rows).ok());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].serial, outcome.serial);
    EXPECT_EQ(rows[0].names, std::vector<std::string>{"crash.test"});
    EXPECT_EQ(rows[0].certificate_path, params.cert_path);
    EXPECT_EQ(rows[0].made_by, "cli-issue");

    stored_certificate found;
    ASSERT_TRUE(find_recorded(*opened.store, "crash.test", found).ok());
    ASSERT_EQ(export_recorded(found, params.cert_path), 0);
    std::vector<x509::Certificate> written;
    ASSERT_EQ(x509::read_certificate_file(params.cert_path, &written), 0);
    EXPECT_EQ(serial_text(written.front()), outcome.serial);
    EXPECT_EQ(written.front().der, rows[0].der);

    // Without the failure the same job records and publishes.
    const ca_outcome done = ca_issue(params);
    ASSERT_TRUE(done.ok()) << done.code;
    ASSERT_TRUE(opened.store->list({}, rows).ok());
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].serial, done.serial);
}

// The row says what the certificate is: its subject, key, profile and
// fingerprint, and the CA's own certificate is recorded at init.
TEST(CaRecords, RowsDescribeTheCertificate) {
    TempFolder work;
    const std::string folder = work / "ca";
    ASSERT_TRUE(make_ca(folder).ok());
    ca_issue_params params;
    params.folder = folder;
    params.names = {"both.test", "192.0.2.1"};
    params.client = true;
    params.key_bits = 2048;
    params.cert_path = work / "both.crt";
    params.key_path = work / "both.key";
    params.made_by = "window";
    ASSERT_TRUE(ca_issue(params).ok());
    opened_store opened = open_ca_store(folder, {});
    ASSERT_TRUE(opened.status.ok());
    std::vector<std::uint8_t> own;
    ASSERT_TRUE(opened.store->ca_certificate(own).ok());
    std::vector<x509::Certificate> ca;
    ASSERT_EQ(x509::read_certificate_file(folder + "/ca.crt", &ca), 0);
    EXPECT_EQ(own, ca.front().der);
    std::vector<stored_certificate> rows;
    ASSERT_TRUE(opened.store->list({}, rows).ok());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].subject_text, "CN=both.test");
    EXPECT_EQ(rows[0].names, (std::vector<std::string>{"both.test", "192.0.2.1"}));
    EXPECT_EQ(rows[0].key_algorithm, "RSA 2048");
    EXPECT_EQ(rows[0].profile, "both");
    EXPECT_EQ(rows[0].made_by, "window");
    EXPECT_EQ(rows[0].key_path, params.key_path);
    EXPECT_EQ(rows[0].fingerprint.size(), 64u);
    EXPECT_EQ(state_of(rows[0], rows[0].not_before + 1), recorded_state::valid);
    EXPECT_EQ(state_of(rows[0], rows[0].not_after - 86400), recorded_state::expiring);
    EXPECT_EQ(state_of(rows[0], rows[0].not_after), recorded_state::expired);
}

} // namespace
