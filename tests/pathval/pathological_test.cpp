// Many look-alike certificates (one name, different keys) must not make the
// search try every order of them: validation ends with a verdict after a
// bounded number of signature checks and candidate steps.

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "pathval/chain_kit.h"
#include "pathval/inputs.h"
#include "pathval/result_codes.h"
#include "pathval/validate.h"
#include "x509/read/cert_files.h"

namespace {

constexpr int kLookAlikes = 60;

x509::Certificate read_one(const std::string& pem) {
    std::vector<x509::Certificate> certs;
    EXPECT_EQ(x509::read_certificate_file(pem, &certs), 0) << pem;
    return certs.at(0);
}

// The same certificate with other key bytes: same name, same subject key
// identifier, another modulus (and so a signature that no longer matches,
// which nothing here needs).
x509::Certificate with_other_key(const x509::Certificate& c, int n) {
    std::vector<std::uint8_t> der = c.der;
    const x509::Span modulus = c.key.modulus;
    der[modulus.offset + modulus.length / 2] ^= static_cast<std::uint8_t>(n + 1);
    der[modulus.offset + modulus.length - 2] ^= static_cast<std::uint8_t>(n * 7 + 3);
    x509::Certificate out;
    EXPECT_EQ(x509::read_certificate(der, &out), 0);
    return out;
}

struct Pile {
    x509::Certificate root, real, leaf, self_issued;
};

const Pile& pile() {
    static const Pile p = [] {
        const std::string folder = kit_folder("pile");
        // No key identifiers: nothing tells the look-alikes apart but a
        // signature check.
        const std::string ca = "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign\n";
        CertPlan root;
        root.subject = "/CN=Pile Root";
        root.ext = ca;
        const KitCert r = kit_cert(folder, "root", root);
        CertPlan real;
        real.subject = "/CN=Same Name";
        real.key = "rsa:1";
        real.issuer = &r;
        real.ext = ca;
        const KitCert i = kit_cert(folder, "real", real);
        CertPlan self = real;
        self.issuer = &i; // issued by its own name: a ring of look-alikes
        const KitCert s = kit_cert(folder, "self-issued", self);
        CertPlan leaf;
        leaf.subject = "/CN=www.example.test";
        leaf.key = "rsa:5";
        leaf.issuer = &i;
        leaf.ext = "basicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\n"
                   "subjectAltName=DNS:www.example.test\n";
        const KitCert l = kit_cert(folder, "leaf", leaf);
        return Pile{read_one(r.pem), read_one(i.pem), read_one(l.pem), read_one(s.pem)};
    }();
    return p;
}

pathval::Verdict validate(const x509::Certificate& leaf,
                          const std::vector<x509::Certificate>& untrusted,
                          const x509::Certificate& root) {
    pathval::Options options;
    options.at = std::time(nullptr);
    const std::vector<x509::Certificate> anchors = {root};
    return pathval::validate({&leaf, untrusted, anchors}, options);
}

TEST(PathPathological, SixtyLookAlikesBeforeTheRealIssuer) {
    const Pile& p = pile();
    std::vector<x509::Certificate> untrusted;
    for (int n = 0; n < kLookAlikes; ++n)
        untrusted.push_back(with_other_key(p.real, n));
    untrusted.push_back(p.real);
    const pathval::Verdict v = validate(p.leaf, untrusted, p.root);
    EXPECT_TRUE(v.trusted()) << v.reason;
    ASSERT_EQ(v.path.size(), 3u);
    EXPECT_EQ(v.path[1].cert->der, p.real.der);
    // Each look-alike once against the leaf, then the real path.
    EXPECT_LE(v.work.signature_checks, static_cast<std::uint32_t>(kLookAlikes + 3));
}

TEST(PathPathological, SixtySelfIssuedLookAlikesEndWithAVerdict) {
    const Pile& p = pile();
    // Every look-alike is a candidate issuer of the leaf and of each other,
    // and none leads to the anchor: without a bound, the orders of sixty
    // certificates up to the depth limit.
    std::vector<x509::Certificate> untrusted;
    for (int n = 0; n < kLookAlikes; ++n)
        untrusted.push_back(with_other_key(p.self_issued, n));
    untrusted.push_back(p.self_issued);
    const pathval::Verdict v = validate(p.leaf, untrusted, p.root);
    EXPECT_FALSE(v.trusted());
    EXPECT_TRUE(v.code == kPathSearchLimit || v.code == kPathIssuerNotFound ||
                v.code == kPathSignatureInvalid)
        << v.reason;
    EXPECT_LE(v.work.signature_checks, pathval::kMaxSignatureChecks);
    EXPECT_LE(v.work.candidate_steps, pathval::kMaxCandidateSteps + 1);
    EXPECT_FALSE(v.reason.empty());
}

TEST(PathPathological, GivingUpIsSaidAndBounded) {
    const Pile& p = pile();
    // More look-alikes than signature checks allowed, none the issuer.
    std::vector<x509::Certificate> untrusted;
    for (int n = 0; n < 2 * static_cast<int>(pathval::kMaxSignatureChecks); ++n)
        untrusted.push_back(with_other_key(p.real, n % 250));
    const pathval::Verdict v = validate(p.leaf, untrusted, p.root);
    EXPECT_EQ(v.code, kPathSearchLimit) << v.reason;
    EXPECT_NE(v.reason.find("gave up after"), std::string::npos) << v.reason;
    EXPECT_EQ(v.work.signature_checks, pathval::kMaxSignatureChecks);
}

} // namespace
