// The signature algorithm table, the one verification entry point and the
// verdict read from the record: chains made by openssl with SHA-384/512 and
// PSS, what our own writer signs, requests, and the issuer file of a common
// name that is not UTF-8.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "der/oids.h"
#include "der/sig_algs.h"
#include "der_build.h"
#include "openssl_kit.h"
#include "record_oracle.h"
#include "rsa/keygen.h"
#include "support/shown_walk.h"
#include "x509/read/cert_files.h"
#include "x509/read/record_parse.h"
#include "x509/read/result_codes.h"
#include "x509/read/signature_check.h"
#include "x509/read/verify_signature.h"
#include "x509/write/cert_request.h"
#include "x509/write/self_signed.h"
#include "x509/write/signed_structure.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

Bytes hex_bytes(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

x509::Certificate record_of(const std::string& path) {
    std::vector<x509::Certificate> certs;
    EXPECT_EQ(x509::read_certificate_file(path, &certs), 0) << path;
    return certs.empty() ? x509::Certificate() : certs.front();
}

// A leaf for a fresh request of the key kind, issued by the CA with
// `openssl x509 -req` and the signing options.
std::string issue(const std::string& ca, const std::string& ca_key, const std::string& key_kind,
                  const std::string& cn, const std::string& options) {
    static int count = 0;
    const std::string base = kit_dir() + "/issued" + std::to_string(++count);
    const std::string ext = kit_write("issued" + std::to_string(count) + ".ext",
                                      "basicConstraints=CA:FALSE\nsubjectAltName=DNS:leaf.test\n");
    run_command(std::string(CERTIVANE_OPENSSL) + " req -new -key " + kit_key(key_kind) + " -subj " +
                shell_quote("/CN=" + cn) + " -out " + base + ".csr 2>/dev/null");
    run_command(std::string(CERTIVANE_OPENSSL) + " x509 -req -in " + base + ".csr -CA " +
                shell_quote(ca) + " -CAkey " + shell_quote(ca_key) +
                " -set_serial 9 -days 30 -extfile " + ext + " " + options + " -out " + base +
                ".pem 2>/dev/null");
    return base + ".pem";
}

// A store folder holding the issuer as "<name>.crt".
fs::path store_with(const std::string& issuer, const std::string& name) {
    static int count = 0;
    const fs::path store = fs::path(kit_dir()) / ("store" + std::to_string(++count));
    fs::create_directories(store);
    fs::copy_file(issuer, store / (name + ".crt"));
    return store;
}

} // namespace

TEST(SigAlgTable, IdentifiersReadStrictly) {
    struct Case {
        const char* what;
        std::string hex;
        bool ok;
        x509::SigAlg id;
    };
    const std::string pss = "06092a864886f70d01010a";
    const auto seq = [](const std::string& body) {
        char len[24];
        std::snprintf(len, sizeof len, "%02zx", body.size() / 2);
        return "30" + std::string(len) + body;
    };
    const auto tagged = [](const char* tag, const std::string& body) {
        char len[24];
        std::snprintf(len, sizeof len, "%02zx", body.size() / 2);
        return std::string(tag) + len + body;
    };
    const auto hash = [&](const char* last, bool null) {
        return seq("06096086480165030402" + std::string(last) + (null ? "0500" : ""));
    };
    const std::string sha1 = seq("06052b0e03021a0500");
    const auto mgf = [&](const std::string& h) { return seq("06092a864886f70d010108" + h); };
    const auto params = [&](const std::string& h, const std::string& m, const char* salt,
                            const char* trailer) {
        std::string fields = tagged("a0", h) + tagged("a1", mgf(m));
        if (salt)
            fields += tagged("a2", salt);
        if (trailer)
            fields += tagged("a3", trailer);
        return seq(pss + seq(fields));
    };
    const Case cases[] = {
        {"sha256WithRSA NULL", "300d06092a864886f70d01010b0500", true,
         x509::SigAlg::rsa_pkcs1_sha256},
        {"sha512WithRSA absent", "300b06092a864886f70d01010d", true,
         x509::SigAlg::rsa_pkcs1_sha512},
        {"ecdsa-with-SHA384", "300a06082a8648ce3d040303", true, x509::SigAlg::ecdsa_sha384},
        {"Ed25519", "300506032b6570", true, x509::SigAlg::ed25519},
        {"unknown OID", "300606042a030405", true, x509::SigAlg::unknown},
        {"PSS SHA-256 salt 32 trailer 1 written out",
         params(hash("01", true), hash("01", true), "020120", "020101"), true,
         x509::SigAlg::rsa_pss_sha256},
        {"PSS SHA-384 salt 48", params(hash("02", true), hash("02", false), "020130", nullptr),
         true, x509::SigAlg::rsa_pss_sha384},
        {"PSS SHA-512 salt 64", params(hash("03", false), hash("03", true), "020140", nullptr),
         true, x509::SigAlg::rsa_pss_sha512},
        {"PSS explicit sha1 defaults", params(sha1, sha1, "020114", "020101"), true,
         x509::SigAlg::rsa_pss_other},
        {"PSS SHA-256 salt 20", params(hash("01", true), hash("01", true), "020114", nullptr), true,
         x509::SigAlg::rsa_pss_other},
        {"PSS MGF1 with another hash",
         params(hash("03", true), hash("01", true), "020140", nullptr), true,
         x509::SigAlg::rsa_pss_other},
        {"PSS trailer 2", params(hash("01", true), hash("01", true), "020120", "020102"), true,
         x509::SigAlg::rsa_pss_other},
        {"PSS all defaults", seq(pss + "3000"), true, x509::SigAlg::rsa_pss_other},
        {"PSS without parameters", seq(pss), false, x509::SigAlg::unknown},
        {"PSS NULL parameters", seq(pss + "0500"), false, x509::SigAlg::unknown},
        {"PSS salt not minimal", params(hash("01", true), hash("01", true), "02020020", nullptr),
         false, x509::SigAlg::unknown},
        {"PSS negative salt", params(hash("01", true), hash("01", true), "0201e0", nullptr), false,
         x509::SigAlg::unknown},
        {"PSS fields out of order",
         seq(pss + seq(tagged("a1", mgf(hash("01", true))) + tagged("a0", hash("01", true)))),
         false, x509::SigAlg::unknown},
        {"ECDSA with NULL", "300c06082a8648ce3d0403020500", false, x509::SigAlg::unknown},
        {"PKCS#1 with a non-empty NULL", "300e06092a864886f70d01010b050100", false,
         x509::SigAlg::unknown},
        {"trailing byte", "300d06092a864886f70d01010b050000", false, x509::SigAlg::unknown},
        {"long-form length", "30810d06092a864886f70d01010b0500", false, x509::SigAlg::unknown},
        {"OID not minimal", "300e060a2a864886f70d8001010b0500", false, x509::SigAlg::unknown},
    };
    for (const Case& c : cases) {
        const Bytes bytes = hex_bytes(c.hex);
        x509::SigAlg id = x509::SigAlg::unknown;
        EXPECT_EQ(x509::sig_alg_from_der(bytes, &id), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(id, c.id) << c.what;
        }
        for (std::size_t n = 0; c.ok && n < bytes.size(); ++n) // no prefix is an identifier
            EXPECT_FALSE(x509::sig_alg_from_der(std::span(bytes).first(n), &id)) << c.what << n;
    }
}

TEST(SigAlgTable, RowsAndTheWritersIdentifiers) {
    for (const x509::SigAlgDetails& row : x509::sig_alg_table()) {
        EXPECT_EQ(&x509::sig_alg_details(row.id), &row);
        // Weak hashes are never verified.
        if (row.hash == x509::HashAlg::md5 || row.hash == x509::HashAlg::sha1) {
            EXPECT_FALSE(row.verifiable) << row.display;
        }
        const std::span<const std::uint8_t> der = x509::sig_alg_der(row.id);
        if (der.empty())
            continue;
        x509::SigAlg back = x509::SigAlg::unknown;
        EXPECT_TRUE(x509::sig_alg_from_der(der, &back)) << row.display;
        EXPECT_EQ(back, row.id) << row.display;
    }
    EXPECT_EQ(x509::sig_alg_der(x509::SigAlg::rsa_pkcs1_sha256).size(), 15u);
    EXPECT_EQ(x509::sig_alg_der(x509::SigAlg::rsa_pss_sha256).size(), 72u);
    EXPECT_TRUE(x509::sig_alg_der(x509::SigAlg::rsa_pkcs1_sha1).empty());
    EXPECT_EQ(x509::sig_alg_by_oid(oid::kRsassaPss)->display, "RSA-PSS (PKCS#1)");
    EXPECT_EQ(x509::sig_alg_by_oid(oid::kRsaEncryption), nullptr);
}

TEST(RecordVerdict, OpensslChainsWithEachHashAndPadding) {
    const std::string ca = kit_cert("rsa3072", "-subj '/CN=Hash Root' -sha512 -days 30");
    const fs::path store = store_with(ca, "Hash Root");
    EXPECT_EQ(signature_verdict(store, record_of(ca)), SignatureVerdict::Valid);
    const std::string pss = "-sigopt rsa_padding_mode:pss -sigopt rsa_mgf1_md:";
    struct Case {
        const char* options;
        x509::SigAlg algorithm;
        SignatureVerdict verdict;
    };
    const Case cases[] = {
        {"-sha256", x509::SigAlg::rsa_pkcs1_sha256, SignatureVerdict::Valid},
        {"-sha512", x509::SigAlg::rsa_pkcs1_sha512, SignatureVerdict::Valid},
        {"-sha384", x509::SigAlg::rsa_pkcs1_sha384, SignatureVerdict::Valid},
        {"-sha1", x509::SigAlg::rsa_pkcs1_sha1, SignatureVerdict::AlgorithmNotSupported},
        {"-sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32",
         x509::SigAlg::rsa_pss_sha256, SignatureVerdict::Valid},
        {"-sha512 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:64",
         x509::SigAlg::rsa_pss_sha512, SignatureVerdict::Valid},
        {"-sha384 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:48",
         x509::SigAlg::rsa_pss_sha384, SignatureVerdict::Valid},
        {"-sha512 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32",
         x509::SigAlg::rsa_pss_other, SignatureVerdict::AlgorithmNotSupported},
    };
    for (const Case& c : cases) {
        const std::string leaf = issue(ca, kit_key("rsa3072"), "p256", "Hash Leaf", c.options);
        x509::Certificate cert = record_of(leaf);
        EXPECT_EQ(cert.signature_algorithm, c.algorithm) << c.options;
        EXPECT_EQ(signature_verdict(store, cert), c.verdict) << c.options;
        if (c.verdict != SignatureVerdict::Valid)
            continue;
        // One changed bit of the body or of the signature is Invalid.
        for (x509::Span s : {cert.tbs, cert.signature}) {
            std::vector<std::uint8_t> bad = cert.der;
            bad[s.offset + s.length / 2] ^= 0x04;
            EXPECT_EQ(signature_verdict_for_der(store, bad), SignatureVerdict::Invalid)
                << c.options;
        }
        // Any other issuer key is Invalid, an elliptic-curve one does not fit.
        const std::string other = kit_cert("rsa2048", "-subj '/CN=Hash Root' -days 3");
        EXPECT_EQ(signature_verdict(store_with(other, "Hash Root"), cert),
                  SignatureVerdict::Invalid);
        const std::string ec = kit_cert("p256", "-subj '/CN=Hash Root' -days 3");
        EXPECT_EQ(signature_verdict(store_with(ec, "Hash Root"), cert),
                  SignatureVerdict::IssuerKeyNotRsa);
    }
}

// ECDSA issuers on both curves, each with the hashes openssl pairs with
// them, for an RSA and an EC leaf; a changed bit of the body or signature is
// Invalid, an RSA issuer of the same name does not fit.
TEST(RecordVerdict, EcdsaChains) {
    struct Case {
        const char* curve;
        const char* hash;
        x509::SigAlg algorithm;
    };
    const Case cases[] = {
        {"p256", "-sha256", x509::SigAlg::ecdsa_sha256},
        {"p256", "-sha384", x509::SigAlg::ecdsa_sha384},
        {"p384", "-sha384", x509::SigAlg::ecdsa_sha384},
        {"p384", "-sha512", x509::SigAlg::ecdsa_sha512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.curve) + " " + c.hash);
        const std::string ca =
            kit_cert(c.curve, std::string("-subj '/CN=EC Root' -days 30 ") + c.hash);
        const fs::path store = store_with(ca, "EC Root");
        EXPECT_EQ(signature_verdict(store, record_of(ca)), SignatureVerdict::Valid);
        for (const char* leaf_key : {"rsa2048", "p384"}) {
            const std::string leaf = issue(ca, kit_key(c.curve), leaf_key, "EC Leaf", c.hash);
            const x509::Certificate cert = record_of(leaf);
            EXPECT_EQ(cert.signature_algorithm, c.algorithm);
            EXPECT_EQ(signature_verdict(store, cert), SignatureVerdict::Valid) << leaf_key;
            for (x509::Span s : {cert.tbs, cert.signature}) {
                std::vector<std::uint8_t> bad = cert.der;
                bad[s.offset + s.length / 2] ^= 0x04;
                EXPECT_EQ(signature_verdict_for_der(store, bad), SignatureVerdict::Invalid);
            }
        }
    }
    const std::string rsa = kit_cert("rsa2048", "-subj '/CN=EC Root' -days 3");
    const std::string ec_ca = kit_cert("p256", "-subj '/CN=EC Root' -days 30 -sha256");
    const std::string leaf = issue(ec_ca, kit_key("p256"), "p256", "EC Leaf", "-sha256");
    EXPECT_EQ(signature_verdict(store_with(rsa, "EC Root"), record_of(leaf)),
              SignatureVerdict::IssuerKeyNotRsa);
}

TEST(RecordVerdict, EntryPointRefusals) {
    const x509::Certificate rsa = record_of(kit_cert("rsa2048", "-subj /CN=R -days 2 -sha256"));
    const x509::Certificate odd = record_of(kit_cert("rsa2049", "-subj /CN=O -days 2 -sha256"));
    const x509::Certificate ec = record_of(kit_cert("p256", "-subj /CN=E -days 2"));
    EXPECT_EQ(x509::verify_certificate_signature(rsa, rsa), 0);
    EXPECT_EQ(x509::verify_certificate_signature(rsa, ec), kVerifyKeyMismatch);
    EXPECT_EQ(x509::verify_certificate_signature(odd, odd), kVerifyKeyNotSupported);
    EXPECT_EQ(x509::verify_certificate_signature(ec, ec), 0);
    EXPECT_EQ(x509::verify_certificate_signature(rsa, odd), kVerifyKeyNotSupported);
    // A signature one byte short is not zero-extended: its length is the modulus's.
    const std::span<const std::uint8_t> sig = rsa.bytes(rsa.signature);
    EXPECT_EQ(x509::verify_signature(rsa.signature_algorithm, rsa.bytes(rsa.tbs), sig.subspan(1),
                                     rsa.key, rsa.der),
              kVerifySignatureMismatch);
}

TEST(RecordVerdict, WhatOurWriterSignsVerifiesAndMatchesPython) {
    // One key of our generator for every kind we write.
    std::vector<std::uint8_t> n(256), e(32), d(256), p(128), q(128), dp(128), dq(128), qi(128);
    do {
        ASSERT_EQ(RSA_GenerateKeysX509(2048, n.data(), e.data(), d.data(), p.data(), q.data(),
                                       dp.data(), dq.data(), qi.data()),
                  0);
    } while (n.back() < 0x80);
    struct Case {
        const char* what;
        std::uint64_t scheme;
        bool ca;
        std::vector<std::string> alt_names;
    };
    const Case cases[] = {
        {"pkcs1 leaf", 0, false, {"writer.test", "127.0.0.1", "::1", "admin@writer.test"}},
        {"pss ca", 1, true, {}},
    };
    std::vector<std::string> cert_paths, request_paths;
    for (const Case& c : cases) {
        cert_input in;
        in.subject.country = "CH", in.subject.locality = "Z\xC3\xBCrich";
        in.subject.organization = "A_B & Co", in.subject.common_name = "Writer Test";
        in.alt_names = c.alt_names;
        in.modulus = n.data(), in.private_exponent = d.data(), in.public_exponent = e.data();
        in.key_bits = 2048, in.is_ca = c.ca ? 1 : 0;
        in.sign_scheme = c.scheme == 0 ? x509::SignScheme::pkcs1 : x509::SignScheme::pss;
        const std::string cert = kit_dir() + "/ours_" + std::to_string(c.scheme) + ".pem";
        ASSERT_EQ(self_signed_crt(in, cert.c_str()), 0) << c.what;
        cert_paths.push_back(cert);
        const x509::Certificate record = record_of(cert);
        EXPECT_EQ(record.signature_algorithm,
                  c.scheme == 0 ? x509::SigAlg::rsa_pkcs1_sha256 : x509::SigAlg::rsa_pss_sha256);
        EXPECT_EQ(x509::verify_certificate_signature(record, record), 0) << c.what;
        EXPECT_EQ(record.extensions.basic_constraints.ca, c.ca) << c.what;
        EXPECT_EQ(record.extensions.subject_alt_name.size(), c.alt_names.size()) << c.what;
        EXPECT_EQ(signature_verdict(store_with(cert, "Writer Test"), record),
                  SignatureVerdict::Valid);

        const std::string request = kit_dir() + "/ours_" + std::to_string(c.scheme) + ".csr";
        const cert_name_lengths lengths{2, 0, 8, 8, 0, 11};
        ASSERT_EQ(crt_request(2048, n.data(), e.data(), d.data(), "CH", "", "Z\xC3\xBCrich",
                              "A_B & Co", "", "Writer Test", &lengths, request.c_str(), c.scheme),
                  0);
        request_paths.push_back(request);
        x509::Request req;
        ASSERT_EQ(x509::read_request_file(request, &req), 0);
        EXPECT_EQ(x509::verify_request_signature(req), 0) << c.what;
        req.der[req.info.offset + req.info.length - 3] ^= 0x01;
        EXPECT_EQ(x509::verify_request_signature(req), kVerifySignatureMismatch) << c.what;
    }
    const std::vector<json> certs = python_records("certificate", cert_paths);
    const std::vector<json> requests = python_records("request", request_paths);
    ASSERT_EQ(certs.size(), cert_paths.size());
    ASSERT_EQ(requests.size(), request_paths.size());
    for (std::size_t i = 0; i < cert_paths.size(); ++i) {
        for (const std::string& m :
             record_mismatches(record_json(record_of(cert_paths[i])), certs[i]))
            ADD_FAILURE() << cert_paths[i] << ": " << m;
        x509::Request req;
        ASSERT_EQ(x509::read_request_file(request_paths[i], &req), 0);
        EXPECT_EQ(requests[i].value("signature_valid", false), true);
        json oracle = requests[i];
        oracle.erase("signature_valid");
        for (const std::string& m : record_mismatches(record_json(req), oracle))
            ADD_FAILURE() << request_paths[i] << ": " << m;
    }
}

TEST(RecordVerdict, OpensslRequestsVerify) {
    const std::string config =
        kit_write("verify_req.cnf", "[req]\ndistinguished_name = dn\n[dn]\n");
    struct Case {
        const char* key;
        const char* options;
        std::int32_t rc;
    };
    const Case cases[] = {
        {"rsa2048", "-sha256", 0},
        {"rsa2048", "-sha512", 0},
        {"rsa2048", "-sha512 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:64", 0},
        {"rsa2048", "-sha1", kVerifyAlgorithmNotSupported},
        {"p256", "-sha256", 0},
        {"p384", "-sha384", 0},
        {"p256", "-sha512", 0},
    };
    int count = 0;
    for (const Case& c : cases) {
        const std::string path = kit_dir() + "/vreq" + std::to_string(++count) + ".csr";
        run_command(std::string(CERTIVANE_OPENSSL) + " req -new -config " + config + " -key " +
                    kit_key(c.key) + " -subj /CN=v " + c.options + " -out " + path +
                    " 2>/dev/null");
        x509::Request req;
        ASSERT_EQ(x509::read_request_file(path, &req), 0) << c.options;
        EXPECT_EQ(x509::verify_request_signature(req), c.rc) << c.options;
    }
}

TEST(RecordVerdict, IssuerNameAsTheViewerShowsIt) {
    struct Case {
        const char* what;
        Bytes issuer;
        std::string common_name;
    };
    const auto cn = [](const char* text, std::uint8_t type = 0x13) {
        return rdn(Bytes(oid::kCommonName.begin(), oid::kCommonName.end()), text, type);
    };
    const Bytes org = rdn(Bytes(oid::kOrganizationName.begin(), oid::kOrganizationName.end()), "O");
    const Bytes bmp = tlv(
        0x31, tlv(0x30, cat({tlv(0x06, {0x55, 0x04, 0x03}), tlv(0x1E, {0x00, 'B', 0x00, 0xE9})})));
    const Bytes teletex = tlv(
        0x31, tlv(0x30, cat({tlv(0x06, {0x55, 0x04, 0x03}), tlv(0x14, {'C', 'a', 'f', 0xE9})})));
    const Bytes multi =
        tlv(0x31, cat({tlv(0x30, cat({tlv(0x06, {0x55, 0x04, 0x0A}), tlv(0x13, {'M'})})),
                       tlv(0x30, cat({tlv(0x06, {0x55, 0x04, 0x03}), tlv(0x13, {'X'})}))}));
    const Case cases[] = {
        {"one", cat({org, cn("Root")}), "Root"},
        {"the last one wins", cat({cn("First"), org, cn("Last")}), "Last"},
        {"an empty one is passed over",
         cat({cn("Kept"),
              tlv(0x31, tlv(0x30, cat({tlv(0x06, {0x55, 0x04, 0x03}), tlv(0x13, {})})))}),
         "Kept"},
        {"the name ends after a multi-valued RDN", cat({cn("Before"), multi, cn("After")}),
         "Before"},
        {"BMPString as UTF-8", bmp, "B\xC3\xA9"},
        {"TeletexString as ISO 8859-1", teletex, "Caf\xC3\xA9"},
        {"none", org, ""},
    };
    for (const Case& c : cases) {
        x509::Certificate cert;
        cert.der = tlv(0x30, c.issuer);
        der::Reader r(cert.der);
        ASSERT_EQ(x509::record::read_name(r, &cert.issuer), 0) << c.what;
        EXPECT_EQ(issuer_common_name(cert), c.common_name) << c.what;
        EXPECT_EQ(issuer_file_name(cert), c.common_name.empty() ? "" : c.common_name + ".crt")
            << c.what;
    }
}
