// Real data: every root of the system store is trusted as its own anchor,
// whatever its key and signature algorithms; and a chain shaped like a
// public CA's (root, intermediate, leaf with authority information access,
// policies and CRL distribution points) is trusted for its names only.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "pathval/chain_kit.h"
#include "pathval/describe.h"
#include "pathval/inputs.h"
#include "pathval/validate.h"
#include "support/system_certs.h"

namespace {

namespace fs = std::filesystem;

// Loads the system store once as anchors, then validates each store file as its own target under
// both the webpki and rfc5280 profiles. Along the way it gathers the key and signature algorithms
// seen, to show the store is mixed rather than of one kind.
TEST(PathRealData, EverySystemRootIsItsOwnAnchor) {
    pathval::InputPaths system;
    system.target = "unused";
    system.system = true;
    pathval::LoadedInputs anchors;
    std::string fault;
    ASSERT_EQ(pathval::load_anchors(system, &anchors, &fault), 0) << fault;
    // No store root may be refused as an anchor, and more than fifty must load, so an empty or
    // unreadable store fails here instead of passing with nothing checked.
    EXPECT_TRUE(anchors.refused.empty());
    ASSERT_GT(anchors.anchors.size(), 50u);

    std::set<x509::KeyAlgorithm> keys;
    std::set<x509::SigAlg> signatures;
    std::size_t skipped = 0;
    const std::vector<std::string> files = system_certificate_files(&skipped);
    say_skipped(skipped);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        pathval::InputPaths paths;
        paths.target = file;
        pathval::LoadedInputs inputs;
        ASSERT_EQ(pathval::load_inputs(paths, &inputs, &fault), 0) << fault;
        ASSERT_EQ(inputs.target_code, 0);
        // Each file is loaded alone and then handed the store's anchors and system-anchor marks,
        // so the target meets itself among the anchors and is judged as a system root.
        inputs.anchors = anchors.anchors;
        inputs.system_anchors = anchors.system_anchors;
        for (const pathval::Profile profile :
             {pathval::Profile::webpki, pathval::Profile::rfc5280}) {
            pathval::Options options;
            options.at = std::time(nullptr);
            options.profile = profile;
            const pathval::Verdict v = pathval::validate_loaded(inputs, options);
            EXPECT_TRUE(v.trusted()) << v.reason;
            // A one-element path whose source is the anchor set means the target matched itself as
            // anchor, with no other certificate used to build the path.
            ASSERT_EQ(v.path.size(), 1u);
            EXPECT_EQ(v.path[0].source, pathval::Source::anchor);
        }
        keys.insert(inputs.target.key.algorithm);
        signatures.insert(inputs.target.signature_algorithm);
    }
    // Counted again from the files listed, so both the anchor load and the per-file loop are shown
    // to cover more than fifty roots.
    EXPECT_GT(files.size(), 50u);
    // The store holds both kinds of root and both hashes.
    EXPECT_TRUE(keys.count(x509::KeyAlgorithm::rsa) && keys.count(x509::KeyAlgorithm::ec));
    EXPECT_TRUE(signatures.count(x509::SigAlg::rsa_pkcs1_sha256) &&
                signatures.count(x509::SigAlg::ecdsa_sha384));
}

// The web PKI's rules for an anchor, within each root's validity (its age
// is not a fault of the rules): each root of the system store passes them,
// and every rule that yields for the store's roots is one some root breaks,
// listed by name.
TEST(PathRealData, EverySystemRootPassesTheWebPkiAnchorRules) {
    std::size_t skipped = 0;
    const std::vector<std::string> files = system_certificate_files(&skipped);
    say_skipped(skipped);
    ASSERT_GT(files.size(), 50u);
    std::set<std::string> yielded;
    std::set<std::string> expired;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        pathval::InputPaths paths;
        paths.target = file;
        pathval::LoadedInputs inputs;
        std::string fault;
        ASSERT_EQ(pathval::load_inputs(paths, &inputs, &fault), 0) << fault;
        const x509::Certificate& root = inputs.target;
        // Expired roots are only listed at the end, never failed, since this test judges the
        // anchor rules apart from validity.
        if (root.not_after < std::time(nullptr))
            expired.insert(fs::path(file).filename().string());
        for (const pathval::Purpose purpose :
             {pathval::Purpose::server, pathval::Purpose::client}) {
            pathval::ProfileQuestion question;
            question.profile = pathval::Profile::webpki;
            question.purpose = purpose;
            // With the system-anchor flag set, no rule may fault. With it cleared, the faults that
            // appear are the rules that yield for system roots, and they are gathered by name in
            // yielded.
            question.system_anchor = true;
            const auto faults = pathval::profile_faults(root, pathval::Role::anchor, question);
            EXPECT_TRUE(faults.empty()) << faults.front().text;
            question.system_anchor = false;
            for (const pathval::ProfileFault& f :
                 pathval::profile_faults(root, pathval::Role::anchor, question)) {
                yielded.insert(std::string(f.rule));
                std::printf("yields for %s: %s\n", fs::path(file).filename().c_str(),
                            f.text.c_str());
            }
        }
    }
    // Each rule listed as yielding must be broken by at least one store root, so a listed yield
    // that no root needs makes the test fail.
    for (const pathval::YieldingRule& y : pathval::system_anchor_yields())
        EXPECT_TRUE(yielded.count(std::string(y.rule))) << y.rule << " yields for no root";
    for (const std::string& name : expired)
        std::printf("expired root of the store: %s\n", name.c_str());
}

// Paths to PEM files written by the kit. The served file bundles the leaf and intermediate in that
// order, as a server would send them.
struct PublicChain {
    std::string served; // the leaf and its intermediate, as a server sends them
    std::string leaf, intermediate, root;
};

// Extensions as a public CA writes them.
const PublicChain& public_chain() {
    // Built once by a static initializer. The root has the widest day range, the intermediate
    // (pathlen 0) a narrower one, and the leaf the narrowest, from ten days before to eighty
    // after.
    static const PublicChain chain = [] {
        const std::string folder = kit_folder("public");
        CertPlan root;
        root.subject = "/C=DE/O=Kit Trust Services/CN=Kit Root R1";
        root.ext = root_ext();
        root.start_days = -1000;
        root.end_days = 7000;
        const KitCert r = kit_cert(folder, "root", root);
        CertPlan ca;
        ca.subject = "/C=DE/O=Kit Trust Services/CN=Kit TLS Issuing CA 2";
        ca.key = "rsa:1";
        ca.issuer = &r;
        ca.start_days = -300;
        ca.end_days = 1500;
        ca.ext = "basicConstraints=critical,CA:TRUE,pathlen:0\n"
                 "keyUsage=critical,digitalSignature,keyCertSign,cRLSign\n"
                 "extendedKeyUsage=serverAuth,clientAuth\n"
                 "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always\n"
                 "authorityInfoAccess=OCSP;URI:http://ocsp.kit.test,"
                 "caIssuers;URI:http://pki.kit.test/root-r1.crt\n"
                 "crlDistributionPoints=URI:http://crl.kit.test/root-r1.crl\n"
                 "certificatePolicies=2.5.29.32.0\n";
        const KitCert i = kit_cert(folder, "ca", ca);
        CertPlan leaf;
        leaf.subject = "/CN=www.shop.test";
        leaf.key = "rsa:5";
        leaf.issuer = &i;
        leaf.start_days = -10;
        leaf.end_days = 80;
        leaf.ext = "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature,"
                   "keyEncipherment\nextendedKeyUsage=serverAuth,clientAuth\n"
                   "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always\n"
                   "subjectAltName=DNS:www.shop.test,DNS:shop.test,DNS:*.cdn.shop.test\n"
                   "authorityInfoAccess=OCSP;URI:http://ocsp.kit.test,"
                   "caIssuers;URI:http://pki.kit.test/tls-ca-2.crt\n"
                   "crlDistributionPoints=URI:http://crl.kit.test/tls-ca-2.crl\n"
                   "certificatePolicies=2.23.140.1.2.1,@cps\n[cps]\n"
                   "policyIdentifier=1.3.6.1.4.1.55555.1.1\nCPS.1=http://pki.kit.test/cps\n";
        const KitCert l = kit_cert(folder, "leaf", leaf);
        return PublicChain{kit_bundle(folder, "served.pem", {l.pem, i.pem}), l.pem, i.pem, r.pem};
    }();
    return chain;
}

TEST(PathRealData, PublicCaShapedChainForItsNamesOnly) {
    const PublicChain& chain = public_chain();
    pathval::InputPaths paths;
    paths.target = chain.served;
    paths.roots = {chain.root};
    pathval::LoadedInputs inputs;
    std::string fault;
    ASSERT_EQ(pathval::load_inputs(paths, &inputs, &fault), 0) << fault;
    ASSERT_EQ(inputs.untrusted.size(), 1u);
    // The record has the extensions a public CA writes.
    EXPECT_EQ(inputs.target.extensions.authority_info_access.size(), 2u);
    EXPECT_EQ(inputs.target.extensions.crl_distribution_points.size(), 1u);
    EXPECT_EQ(inputs.target.extensions.certificate_policies.size(), 2u);

    struct Case {
        std::string host;
        bool trusted;
    };
    for (const Case& c :
         {Case{"www.shop.test", true}, Case{"shop.test", true}, Case{"img.cdn.shop.test", true},
          Case{"WWW.SHOP.TEST", true}, Case{"mail.shop.test", false}, Case{"cdn.shop.test", false},
          Case{"www.shop.test.evil.test", false}, Case{"192.0.2.1", false}}) {
        SCOPED_TRACE(c.host);
        pathval::Options options;
        options.at = std::time(nullptr);
        ASSERT_EQ(pathval::parse_host(c.host, &options.host), 0);
        options.check_host = true;
        const pathval::Verdict v = pathval::validate_loaded(inputs, options);
        EXPECT_EQ(v.trusted(), c.trusted) << v.reason;
        if (!c.trusted) {
            // On a mismatch the reason lists the leaf's DNS names in the order the certificate
            // holds them.
            EXPECT_EQ(v.reason,
                      "name mismatch: " + c.host +
                          " not in [DNS:www.shop.test, DNS:shop.test, DNS:*.cdn.shop.test]");
        }
        // The path is built to three certificates even when the host check fails, so the name
        // check comes after path building.
        EXPECT_EQ(v.path.size(), 3u);
        std::string said;
        // The same files go to the openssl and certtool oracles, and both must reach the same
        // verdict for every host.
        OracleCall call;
        call.target = chain.leaf;
        call.untrusted = {chain.intermediate};
        call.anchors = chain.root;
        call.host = c.host;
        EXPECT_EQ(openssl_trusts(call, &said), c.trusted) << said;
        EXPECT_EQ(certtool_trusts(call, &said), c.trusted) << said;
    }
    // Past the leaf's end, the intermediate's name shows in no reason: the leaf's does.
    pathval::Options later;
    // The time is one second past the leaf's end, passed through time_text and parse_time. The
    // intermediate is still valid at that moment, so only the leaf has expired.
    ASSERT_TRUE(pathval::parse_time(pathval::time_text(inputs.target.not_after + 1), &later.at));
    const pathval::Verdict v = pathval::validate_loaded(inputs, later);
    // The reason names the leaf's subject in brackets after the end time that time_text renders.
    EXPECT_EQ(v.reason,
              "expired on " + pathval::time_text(inputs.target.not_after) + " (CN=www.shop.test)");
}

} // namespace

// A rule that yields for the system store's roots still holds for an
// anchor the user names: the same root is refused from --roots and trusted
// as a root of the system store.
TEST(PathRealData, YieldingRulesHoldForOtherAnchors) {
    // The root's basicConstraints lacks critical, which the webpki profile requires of an anchor
    // the user names.
    const std::string folder = kit_folder("yields");
    CertPlan root;
    root.subject = "/CN=Old Style Root";
    root.ext = "basicConstraints=CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
               "subjectKeyIdentifier=hash\n";
    const KitCert r = kit_cert(folder, "root", root);
    CertPlan leaf;
    leaf.subject = "/CN=www.example.test";
    leaf.key = "rsa:5";
    leaf.issuer = &r;
    leaf.ext = leaf_ext("DNS:www.example.test");
    const KitCert l = kit_cert(folder, "leaf", leaf);
    pathval::InputPaths paths;
    paths.target = l.pem;
    paths.roots = {r.pem};
    pathval::LoadedInputs inputs;
    std::string fault;
    ASSERT_EQ(pathval::load_inputs(paths, &inputs, &fault), 0) << fault;
    pathval::Options options;
    options.at = std::time(nullptr);
    options.profile = pathval::Profile::webpki;
    const pathval::Verdict named = pathval::validate_loaded(inputs, options);
    // When the root comes from --roots, the rule holds and the reason names both the profile and
    // the root's subject.
    EXPECT_EQ(named.reason,
              "anchor's basicConstraints is not critical (webpki) (CN=Old Style Root)");
    // With system_anchors set to {1}, the same anchor is taken as a system root, so the
    // not-critical rule yields and the chain is trusted.
    inputs.system_anchors = {1};
    EXPECT_TRUE(pathval::validate_loaded(inputs, options).trusted());
}
