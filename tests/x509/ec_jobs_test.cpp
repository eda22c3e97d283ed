// The jobs with elliptic-curve keys, read back by the program's own reader:
// the generator's certificate and request carry the key file's point and
// verify under it; the local CA refuses what an EC key cannot do before it
// draws a key. openssl and certtool judge the same files in the
// command-line tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ca/issuance.h"
#include "ca/key_match.h"
#include "ca/result_codes.h"
#include "ca/show.h"
#include "jobs/generate.h"
#include "keys/key_reader.h"
#include "keys/private_key.h"
#include "keys/result_codes.h"
#include "openssl_kit.h"
#include "x509/read/cert_files.h"
#include "x509/read/verify_signature.h"
#include "x509/write/cert_extensions.h"
#include "x509/write/result_codes.h"

namespace {

namespace fs = std::filesystem;

// Removing the folder first means files left by an earlier run can never satisfy a check.
std::string fresh_dir(const std::string& name) {
    const std::string path = kit_dir() + "/" + name;
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

// Both jobs write to the same two paths, so each job replaces the files of the one before.
// key_bits is 0 because an ECDSA scheme takes no key length.
generate_params ec_params(const std::string& dir, x509::SignScheme scheme) {
    generate_params p;
    p.key_bits = 0;
    p.sign_scheme = scheme;
    p.subject.common_name = "ec.test";
    p.alt_names = {"ec.test"};
    p.key_path = dir + "/k.pem";
    p.output_path = dir + "/out.pem";
    return p;
}

TEST(EcJobs, GeneratedCertificatesAndRequestsCarryTheKeyFilesPoint) {
    const std::string dir = fresh_dir("ec-jobs");
    const struct {
        x509::SignScheme scheme;
        keys::EcCurve curve;
        x509::SigAlg algorithm;
    } cases[] = {
        {x509::SignScheme::ecdsa_p256, keys::EcCurve::p256, x509::SigAlg::ecdsa_sha256},
        {x509::SignScheme::ecdsa_p384, keys::EcCurve::p384, x509::SigAlg::ecdsa_sha384},
    };
    // Each scheme fixes both the curve of the key file and the signature algorithm written into
    // the certificate and the request.
    for (const auto& c : cases) {
        const generate_params params = ec_params(dir, c.scheme);
        ASSERT_EQ(generate_self_signed(params).stage, generate_stage::done);
        keys::PrivateKey key;
        ASSERT_EQ(keys::read_private_key_file(params.key_path, &key), 0);
        EXPECT_EQ(key.type, keys::KeyType::ec);
        EXPECT_EQ(key.ec.curve, c.curve);
        std::vector<x509::Certificate> certs;
        ASSERT_EQ(x509::read_certificate_file(params.output_path, &certs), 0);
        const x509::Certificate& cert = certs.front();
        EXPECT_EQ(cert.signature_algorithm, c.algorithm);
        EXPECT_TRUE(key_belongs_to(key, cert));
        // The certificate is self-signed, so it is passed as its own issuer.
        EXPECT_EQ(x509::verify_certificate_signature(cert, cert), 0);
        // Its key identifier is that of the point, as the local CA makes it.
        const auto id = key_identifier(key.ec.point);
        // The identifier written into the certificate is compared byte by byte, length included,
        // with the one computed from the key file's point.
        const auto written = cert.bytes(cert.extensions.subject_key_id);
        EXPECT_TRUE(std::equal(id.begin(), id.end(), written.begin(), written.end()));

        // The request job writes a new k.pem over the certificate job's key, so the key is read
        // again and the earlier key no longer belongs to the request.
        ASSERT_EQ(generate_request(params).stage, generate_stage::done);
        keys::PrivateKey request_key;
        ASSERT_EQ(keys::read_private_key_file(params.key_path, &request_key), 0);
        x509::Request request;
        ASSERT_EQ(x509::read_request_file(params.output_path, &request), 0);
        EXPECT_EQ(request.signature_algorithm, c.algorithm);
        EXPECT_TRUE(key_belongs_to(request_key, request));
        EXPECT_FALSE(key_belongs_to(key, request)); // a fresh key for each job
        EXPECT_EQ(x509::verify_request_signature(request), 0);
    }
}

TEST(EcJobs, TheLocalCaRefusesWhatAnEcKeyCannotDo) {
    const std::string dir = fresh_dir("ec-ca");
    ca_init_params init;
    init.folder = dir + "/ca";
    init.curve = keys::EcCurve::p256;
    init.key_bits = 0;
    ASSERT_TRUE(ca_init(init).ok());
    const ca_status shown = ca_show(init.folder);
    EXPECT_EQ(shown.key_text, "EC P-256, ECDSA with SHA256");

    // The draw counter is sampled here; it must be unchanged after the refusals below, which shows
    // that each one comes before any RSA key is drawn.
    const std::uint64_t draws = keys::rsa_key_draws();
    ca_init_params bits = init;
    bits.folder = dir + "/other";
    bits.key_bits = 3072;
    // Each refusal names its field as well as its code: a length with a curve is laid on key_bits,
    // while PSS with an EC key is laid on the scheme.
    ca_outcome out = ca_init(bits);
    EXPECT_EQ(out.code, kKeyBitsWithCurve);
    EXPECT_EQ(out.field, ca_field::key_bits);
    ca_init_params pss = init;
    pss.folder = dir + "/other";
    pss.pss = true;
    EXPECT_EQ(ca_init(pss).code, kPssWithEcKey);
    ca_issue_params issue;
    issue.folder = init.folder;
    issue.names = {"a.test"};
    issue.key_path = dir + "/a.key";
    issue.cert_path = dir + "/a.crt";
    issue.pss = true;
    out = ca_issue(issue);
    EXPECT_EQ(out.code, kPssWithEcKey);
    EXPECT_EQ(out.field, ca_field::scheme);
    issue.pss = false;
    // With PSS off, the p384 curve together with a length of 2048 is still refused, before any key
    // is made.
    issue.curve = keys::EcCurve::p384;
    issue.key_bits = 2048;
    EXPECT_EQ(ca_issue(issue).code, kKeyBitsWithCurve);
    EXPECT_EQ(keys::rsa_key_draws(), draws);
    // None of the refused calls left a folder or a key file behind.
    EXPECT_FALSE(fs::exists(dir + "/other"));
    EXPECT_FALSE(fs::exists(issue.key_path));

    // Another CA's EC key beside the certificate is not this CA's.
    ca_init_params second = init;
    second.folder = dir + "/second";
    ASSERT_TRUE(ca_init(second).ok());
    // Only ca.key is replaced; the first CA's certificate stays, so the key beside it belongs to
    // another CA.
    fs::copy_file(second.folder + "/ca.key", init.folder + "/ca.key",
                  fs::copy_options::overwrite_existing);
    // key_bits goes back to 0 so the request passes the input rules and reaches the CA's own key
    // check, which reports the CA as unusable.
    issue.key_bits = 0;
    out = ca_issue(issue);
    EXPECT_EQ(out.stage, ca_stage::ca_unusable);
    EXPECT_EQ(out.code, kKeyCertificateMismatch);
}

} // namespace
