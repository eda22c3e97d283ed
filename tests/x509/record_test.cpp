// The certificate record: every certificate of the system store and every
// kind we or openssl make, read by the record reader and compared with
// python3-cryptography; a table of malformed inputs, each refused with its
// own code; requests; certificate files.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/result_text.h"
#include "der/oids.h"
#include "der_build.h"
#include "openssl_kit.h"
#include "record_oracle.h"
#include "support/system_certs.h"
#include "x509/read/cert_files.h"
#include "x509/read/result_codes.h"

using nlohmann::json;

namespace {

std::vector<std::uint8_t> der_of(const std::string& path) {
    std::vector<x509::Certificate> certs;
    EXPECT_EQ(x509::read_certificate_file(path, &certs), 0) << path;
    return certs.empty() ? std::vector<std::uint8_t>() : certs.front().der;
}

// Reads each certificate file with the record reader and compares it with
// the oracle's reading; returns how many were compared.
int expect_records_match(const std::vector<std::string>& paths) {
    const std::vector<json> theirs = python_records("certificate", paths);
    EXPECT_EQ(theirs.size(), paths.size());
    int compared = 0;
    for (std::size_t i = 0; i < paths.size() && i < theirs.size(); ++i) {
        std::vector<x509::Certificate> certs;
        const std::int32_t rc = x509::read_certificate_file(paths[i], &certs);
        if (rc != 0) {
            ADD_FAILURE() << paths[i] << ": refused with " << rc;
            continue;
        }
        if (theirs[i].contains("error")) {
            ADD_FAILURE() << paths[i] << ": the oracle cannot read it: " << theirs[i]["error"];
            continue;
        }
        json oracle = theirs[i];
        if (oracle.contains("extensions_error")) {
            // The oracle cannot decode one of the extensions; the rest still counts.
            oracle.erase("extensions_error");
        }
        for (const std::string& m : record_mismatches(record_json(certs.front()), oracle))
            ADD_FAILURE() << paths[i] << ": " << m;
        ++compared;
    }
    return compared;
}

} // namespace

TEST(RecordSystemCertificates, EveryOneMatchesPython) {
    std::size_t skipped = 0;
    const std::vector<std::string> paths = system_certificate_files(&skipped);
    say_skipped(skipped);
    if (paths.empty())
        GTEST_SKIP() << "no certificates in /etc/ssl/certs";
    EXPECT_EQ(expect_records_match(paths), static_cast<int>(paths.size()));
}

TEST(RecordGenerated, OpensslKindsMatchPython) {
    // Every key kind and every extension the record decodes, with the
    // GeneralName kinds openssl can write.
    const std::string all_extensions =
        "-addext 'basicConstraints=critical,CA:TRUE,pathlen:3' "
        "-addext "
        "'keyUsage=critical,digitalSignature,keyCertSign,cRLSign,decipherOnly,keyAgreement' "
        "-addext 'extendedKeyUsage=serverAuth,clientAuth,1.2.3.4.5' "
        "-addext 'subjectAltName=DNS:a.example,IP:192.0.2.7,IP:2001:db8::1,email:x@a.example,"
        "URI:https://a.example/p,RID:1.2.3.4,dirName:dir_sect,otherName:1.3.6.1.4.1.311.20.2.3;"
        "UTF8:upn@a.example' "
        "-addext 'issuerAltName=DNS:issuer.example' "
        "-addext 'authorityKeyIdentifier=keyid:always' "
        "-addext 'nameConstraints=critical,permitted;DNS:.a.example,permitted;IP:192.0.2.0/"
        "255.255.255.0,excluded;IP:2001:db8::/ffff:ffff::,excluded;email:bad.example,"
        "permitted;dirName:dir_sect' "
        "-addext 'certificatePolicies=2.23.140.1.2.1,@policy_sect' "
        "-addext 'crlDistributionPoints=URI:http://crl.a.example/a.crl' "
        "-addext 'authorityInfoAccess=OCSP;URI:http://ocsp.a.example,caIssuers;URI:http://"
        "a.example/ca.crt' ";
    const std::string config = kit_write("record.cnf", R"CNF(
[req]
distinguished_name = dn
[dn]
[dir_sect]
C = FR
O = Dir Org
CN = Dir Name
[policy_sect]
policyIdentifier = 1.3.6.1.4.1.99999.1
CPS.1 = "http://cps.a.example"
)CNF");
    const std::string subject =
        "-subj '/C=FR/ST=Ile/L=Paris/O=Org/OU=Unit/CN=Record Test/emailAddress=a@a.example' ";
    std::vector<std::string> paths;
    for (const char* key :
         {"rsa2048", "rsa2047", "p256", "p384", "p521", "p224", "ed25519", "ed448", "brainpool256"})
        paths.push_back(
            kit_cert(key, "-config " + config + " " + subject + "-days 40 " + all_extensions));
    // Signature algorithms, times on both sides of 2050, a multi-valued RDN
    // and string types other than UTF-8.
    paths.push_back(kit_cert("rsa2048", "-subj '/CN=pss' -sha512 -sigopt rsa_padding_mode:pss "
                                        "-sigopt rsa_pss_saltlen:64 -days 20000"));
    paths.push_back(kit_cert("rsa2048", "-subj '/CN=sha1' -sha1 -days 1"));
    paths.push_back(kit_cert("rsapss", "-subj '/CN=pss key' -days 1"));
    paths.push_back(kit_cert("p256", "-subj '/C=FR/O=First+OU=Second/CN=Multi' -days 3"));
    paths.push_back(kit_cert("p256", "-utf8 -subj '/CN=Zo\xC3\xAB/O=\xE6\x97\xA5\xE6\x9C\xAC' "
                                     "-days 3 -multivalue-rdn"));
    for (const std::string& p : paths)
        ASSERT_FALSE(der_of(p).empty()) << p;
    EXPECT_EQ(expect_records_match(paths), static_cast<int>(paths.size()));
}

namespace {

template <std::size_t N> Bytes b(const oid::Bytes<N>& o) {
    return Bytes(o.begin(), o.end());
}

Bytes ext(const Bytes& oid_bytes, bool critical, const Bytes& value) {
    return tlv(0x30, cat({tlv(0x06, oid_bytes), critical ? Bytes{0x01, 0x01, 0xFF} : Bytes{},
                          tlv(0x04, value)}));
}

Bytes rsa_spki(const Bytes& modulus, const Bytes& exponent) {
    return tlv(
        0x30,
        cat({tlv(0x30, cat({tlv(0x06, b(oid::kRsaEncryption)), {0x05, 0x00}})),
             tlv(0x03, cat({{0x00}, tlv(0x30, cat({tlv(0x02, modulus), tlv(0x02, exponent)}))}))}));
}

Bytes fake_modulus() {
    Bytes n = {0x00, 0xC1};
    for (int i = 0; i < 63; ++i)
        n.push_back(static_cast<std::uint8_t>(i * 37 + 1));
    return n;
}

Bytes utc(const char* text) {
    return tlv(0x17, text_bytes(text));
}

// The fields of a synthetic certificate; each malformed case changes one.
struct Parts {
    Bytes version = tlv(0xA0, tlv(0x02, {0x02}));
    Bytes serial = tlv(0x02, {0x01, 0x23});
    Bytes algorithm = tlv(0x30, cat({tlv(0x06, b(oid::kSha256WithRsa)), {0x05, 0x00}}));
    Bytes issuer = tlv(0x30, rdn(b(oid::kCommonName), "Issuer"));
    Bytes validity = tlv(0x30, cat({utc("240101000000Z"), utc("340101000000Z")}));
    Bytes subject = tlv(0x30, rdn(b(oid::kCommonName), "Subject"));
    Bytes spki = rsa_spki(fake_modulus(), {0x01, 0x00, 0x01});
    Bytes unique_ids;
    Bytes extensions_list =
        cat({ext(b(oid::kBasicConstraints), true, tlv(0x30, {0x01, 0x01, 0xFF})),
             ext(b(oid::kKeyUsage), true, {0x03, 0x02, 0x01, 0x06})});
    bool has_extensions = true;
    Bytes tbs_tail;
    Bytes outer_algorithm; // the body's when empty
    Bytes signature = tlv(0x03, cat({{0x00}, Bytes(64, 0x5A)}));
    Bytes trailing;

    Bytes build() const {
        const Bytes extensions = has_extensions ? tlv(0xA3, tlv(0x30, extensions_list)) : Bytes{};
        const Bytes tbs = tlv(0x30, cat({version, serial, algorithm, issuer, validity, subject,
                                         spki, unique_ids, extensions, tbs_tail}));
        return cat({tlv(0x30, cat({tbs, outer_algorithm.empty() ? algorithm : outer_algorithm,
                                   signature})),
                    trailing});
    }
};

std::int32_t read(const Bytes& der) {
    x509::Certificate cert;
    return x509::read_certificate(der, &cert);
}

} // namespace

TEST(RecordMalformed, EachFaultHasItsCode) {
    ASSERT_EQ(read(Parts().build()), 0);
    struct Case {
        const char* what;
        std::int32_t code;
        void (*change)(Parts&);
    };
    const Case cases[] = {
        {"duplicate extension", kRecordDuplicateExtension,
         [](Parts& p) {
             p.extensions_list =
                 cat({p.extensions_list, ext(b(oid::kBasicConstraints), false, tlv(0x30, {}))});
         }},
        {"non-minimal length", kRecordBadLength,
         [](Parts& p) {
             p.serial = {0x02, 0x81, 0x02, 0x01, 0x23};
         }},
        {"indefinite length", kRecordBadLength,
         [](Parts& p) {
             p.validity = cat({{0x30, 0x80}, utc("240101000000Z"), {0x00, 0x00}});
         }},
        {"BER boolean TRUE 01", kRecordBadBoolean,
         [](Parts& p) {
             p.extensions_list = tlv(0x30, cat({tlv(0x06, b(oid::kKeyUsage)),
                                                {0x01, 0x01, 0x01},
                                                tlv(0x04, {0x03, 0x02, 0x01, 0x06})}));
         }},
        {"critical FALSE written out", kRecordBadBoolean,
         [](Parts& p) {
             p.extensions_list = tlv(0x30, cat({tlv(0x06, b(oid::kKeyUsage)),
                                                {0x01, 0x01, 0x00},
                                                tlv(0x04, {0x03, 0x02, 0x01, 0x06})}));
         }},
        {"basicConstraints cA 01", kRecordBadBasicConstraints,
         [](Parts& p) {
             p.extensions_list =
                 ext(b(oid::kBasicConstraints), true, tlv(0x30, {0x01, 0x01, 0x01}));
         }},
        {"trailing bytes after the certificate", kRecordTrailingBytes,
         [](Parts& p) { p.trailing = {0x00}; }},
        {"trailing bytes in the body", kRecordTrailingBytes,
         [](Parts& p) {
             p.tbs_tail = {0x05, 0x00};
         }},
        {"trailing bytes in the validity", kRecordTrailingBytes,
         [](Parts& p) {
             p.validity =
                 tlv(0x30, cat({utc("240101000000Z"), utc("340101000000Z"), {0x05, 0x00}}));
         }},
        {"serial as OCTET STRING", kRecordWrongTag, [](Parts& p) { p.serial = tlv(0x04, {0x01}); }},
        {"validity as SET", kRecordWrongTag, [](Parts& p) { p.validity[0] = 0x31; }},
        {"multi-byte tag", kRecordWrongTag,
         [](Parts& p) {
             p.subject = tlv(
                 0x30,
                 tlv(0x31, tlv(0x30, cat({tlv(0x06, b(oid::kCommonName)), {0x1F, 0x01, 'x'}}))));
         }},
        {"30 February", kRecordBadTime,
         [](Parts& p) {
             p.validity = tlv(0x30, cat({utc("240230000000Z"), utc("340101000000Z")}));
         }},
        {"fraction of a second", kRecordBadTime,
         [](Parts& p) {
             p.validity =
                 tlv(0x30, cat({tlv(0x18, text_bytes("20240101000000.5Z")), utc("340101000000Z")}));
         }},
        {"no seconds", kRecordBadTime,
         [](Parts& p) {
             p.validity = tlv(0x30, cat({utc("2401010000Z"), utc("340101000000Z")}));
         }},
        {"offset instead of Z", kRecordBadTime,
         [](Parts& p) {
             p.validity = tlv(0x30, cat({utc("240101000000+0100"), utc("340101000000Z")}));
         }},
        {"hour 24", kRecordBadTime,
         [](Parts& p) {
             p.validity = tlv(0x30, cat({utc("240101240000Z"), utc("340101000000Z")}));
         }},
        {"time as INTEGER", kRecordWrongTag,
         [](Parts& p) {
             p.validity = tlv(0x30, cat({tlv(0x02, {1}), utc("340101000000Z")}));
         }},
        {"v1 with extensions", kRecordFieldNotInVersion, [](Parts& p) { p.version.clear(); }},
        {"v1 with a unique identifier", kRecordFieldNotInVersion,
         [](Parts& p) {
             p.version.clear();
             p.has_extensions = false;
             p.unique_ids = {0x81, 0x02, 0x00, 0x01};
         }},
        {"v1 written out", kRecordBadVersion,
         [](Parts& p) {
             p.version = tlv(0xA0, tlv(0x02, {0x00}));
             p.has_extensions = false;
         }},
        {"version 4", kRecordBadVersion,
         [](Parts& p) { p.version = tlv(0xA0, tlv(0x02, {0x03})); }},
        {"version not minimal", kRecordBadInteger,
         [](Parts& p) {
             p.version = tlv(0xA0, tlv(0x02, {0x00, 0x02}));
         }},
        {"empty serial", kRecordBadSerial, [](Parts& p) { p.serial = tlv(0x02, {}); }},
        {"serial not minimal", kRecordBadSerial,
         [](Parts& p) {
             p.serial = tlv(0x02, {0x00, 0x01});
         }},
        {"algorithms differ", kRecordAlgorithmMismatch,
         [](Parts& p) {
             p.outer_algorithm = tlv(0x30, cat({tlv(0x06, b(oid::kSha512WithRsa)), {0x05, 0x00}}));
         }},
        {"ECDSA with parameters", kRecordBadSignatureAlgorithm,
         [](Parts& p) {
             p.algorithm = tlv(0x30, cat({tlv(0x06, b(oid::kEcdsaWithSha256)), {0x05, 0x00}}));
         }},
        {"PKCS#1 with an INTEGER parameter", kRecordBadSignatureAlgorithm,
         [](Parts& p) {
             p.algorithm = tlv(0x30, cat({tlv(0x06, b(oid::kSha256WithRsa)), {0x02, 0x01, 0x00}}));
         }},
        {"PSS without parameters", kRecordBadSignatureAlgorithm,
         [](Parts& p) { p.algorithm = tlv(0x30, tlv(0x06, b(oid::kRsassaPss))); }},
        {"UTF8String not UTF-8", kRecordBadString,
         [](Parts& p) {
             p.subject = tlv(0x30, tlv(0x31, tlv(0x30, cat({tlv(0x06, b(oid::kCommonName)),
                                                            tlv(0x0C, {'a', 0xC3, 0x28})}))));
         }},
        {"UTF8String overlong", kRecordBadString,
         [](Parts& p) {
             p.subject = tlv(0x30, tlv(0x31, tlv(0x30, cat({tlv(0x06, b(oid::kCommonName)),
                                                            tlv(0x0C, {0xC0, 0xAF})}))));
         }},
        {"PrintableString with @", kRecordBadString,
         [](Parts& p) { p.subject = tlv(0x30, rdn(b(oid::kCommonName), "a@b")); }},
        {"BMPString of odd length", kRecordBadString,
         [](Parts& p) {
             p.subject = tlv(0x30, tlv(0x31, tlv(0x30, cat({tlv(0x06, b(oid::kCommonName)),
                                                            tlv(0x1E, {0x00, 0x41, 0x00})}))));
         }},
        {"empty RDN", kRecordBadName, [](Parts& p) { p.issuer = tlv(0x30, tlv(0x31, {})); }},
        {"attribute type not minimal", kRecordBadOid,
         [](Parts& p) {
             p.issuer = tlv(0x30, rdn({0x55, 0x80, 0x04, 0x03}, "x"));
         }},
        {"negative modulus", kRecordBadRsaKey,
         [](Parts& p) {
             Bytes n = fake_modulus();
             n.erase(n.begin());
             p.spki = rsa_spki(n, {0x01, 0x00, 0x01});
         }},
        {"modulus not minimal", kRecordBadRsaKey,
         [](Parts& p) {
             Bytes n = fake_modulus();
             n.insert(n.begin(), 0x00);
             p.spki = rsa_spki(n, {0x01, 0x00, 0x01});
         }},
        {"zero exponent", kRecordBadRsaKey,
         [](Parts& p) { p.spki = rsa_spki(fake_modulus(), {0x00}); }},
        {"key with unused bits", kRecordBadBitString,
         [](Parts& p) {
             const Bytes bits = {0x03, 0x4B, 0x00};
             const auto at = std::search(p.spki.begin(), p.spki.end(), bits.begin(), bits.end());
             ASSERT_NE(at, p.spki.end());
             at[2] = 0x01;
         }},
        {"EC point of the wrong length", kRecordBadEcKey,
         [](Parts& p) {
             p.spki = tlv(0x30, cat({tlv(0x30, cat({tlv(0x06, b(oid::kEcPublicKey)),
                                                    tlv(0x06, b(oid::kPrime256v1))})),
                                     tlv(0x03, cat({{0x00, 0x04}, Bytes(63, 0x11)}))}));
         }},
        {"EC key without a named curve", kRecordBadEcKey,
         [](Parts& p) {
             p.spki =
                 tlv(0x30, cat({tlv(0x30, cat({tlv(0x06, b(oid::kEcPublicKey)), {0x05, 0x00}})),
                                tlv(0x03, cat({{0x00, 0x04}, Bytes(64, 0x11)}))}));
         }},
        {"empty extension list", kRecordBadExtensions, [](Parts& p) { p.extensions_list.clear(); }},
        {"extension OID not minimal", kRecordBadOid,
         [](Parts& p) {
             p.extensions_list = ext({0x55, 0x1D, 0x80, 0x13}, false, {0x05, 0x00});
         }},
        {"address of 5 bytes", kRecordBadSubjectAltName,
         [](Parts& p) {
             p.extensions_list =
                 ext(b(oid::kSubjectAltName), false, tlv(0x30, tlv(0x87, {1, 2, 3, 4, 5})));
         }},
        {"empty subjectAltName", kRecordBadSubjectAltName,
         [](Parts& p) { p.extensions_list = ext(b(oid::kSubjectAltName), false, tlv(0x30, {})); }},
        {"DNS name not IA5", kRecordBadSubjectAltName,
         [](Parts& p) {
             p.extensions_list =
                 ext(b(oid::kSubjectAltName), false, tlv(0x30, tlv(0x82, {'a', 0xE9})));
         }},
        {"keyUsage padding bits set", kRecordBadKeyUsage,
         [](Parts& p) {
             p.extensions_list = ext(b(oid::kKeyUsage), true, {0x03, 0x02, 0x02, 0x07});
         }},
        {"extKeyUsage of no purpose", kRecordBadExtKeyUsage,
         [](Parts& p) { p.extensions_list = ext(b(oid::kExtKeyUsage), false, tlv(0x30, {})); }},
        {"subjectKeyIdentifier not an OCTET STRING", kRecordBadSubjectKeyId,
         [](Parts& p) {
             p.extensions_list = ext(b(oid::kSubjectKeyIdentifier), false, tlv(0x03, {0, 1}));
         }},
        {"authorityKeyIdentifier with a stray field", kRecordBadAuthorityKeyId,
         [](Parts& p) {
             p.extensions_list = ext(b(oid::kAuthorityKeyIdentifier), false,
                                     tlv(0x30, cat({tlv(0x80, {1, 2}), tlv(0x83, {1})})));
         }},
        {"name constraint address without mask", kRecordBadNameConstraints,
         [](Parts& p) {
             p.extensions_list = ext(b(oid::kNameConstraints), true,
                                     tlv(0x30, tlv(0xA0, tlv(0x30, tlv(0x87, {10, 0, 0, 0})))));
         }},
        {"policy without OID", kRecordBadCertificatePolicies,
         [](Parts& p) {
             p.extensions_list = ext(b(oid::kCertificatePolicies), false, tlv(0x30, tlv(0x30, {})));
         }},
        {"distribution point of a wrong choice", kRecordBadCrlDistributionPoints,
         [](Parts& p) {
             p.extensions_list = ext(b(oid::kCrlDistributionPoints), false,
                                     tlv(0x30, tlv(0x30, tlv(0xA0, tlv(0xA2, {})))));
         }},
        {"access location missing", kRecordBadAuthorityInfoAccess,
         [](Parts& p) {
             p.extensions_list = ext(b(oid::kAuthorityInfoAccess), false,
                                     tlv(0x30, tlv(0x30, tlv(0x06, {0x2B, 0x06, 0x01}))));
         }},
        {"signature with unused bits", kRecordBadBitString,
         [](Parts& p) {
             p.signature = tlv(0x03, cat({{0x03}, Bytes(64, 0x58)}));
         }},
    };
    for (const Case& c : cases) {
        Parts p;
        c.change(p);
        EXPECT_EQ(read(p.build()), c.code) << c.what;
        EXPECT_NE(result_text(c.code), "unknown error") << c.what;
    }
}

TEST(RecordMalformed, CutsAndFlipsAreRefusedOrReadNeverPastTheBytes) {
    // Every prefix is refused; a flipped byte is refused or read, and never
    // read past the bytes (the sanitizer build watches the exact blocks).
    const std::vector<std::uint8_t> der =
        der_of(kit_cert("p256", "-subj '/CN=Cuts/O=Org' -days 5 -addext "
                                "'subjectAltName=DNS:a.example,IP:192.0.2.1' -addext "
                                "'nameConstraints=permitted;DNS:a.example'"));
    ASSERT_FALSE(der.empty());
    for (std::size_t cut = 0; cut < der.size(); ++cut) {
        const std::vector<std::uint8_t> part(der.begin(), der.begin() + static_cast<long>(cut));
        x509::Certificate cert;
        EXPECT_NE(x509::read_certificate(part, &cert), 0) << cut;
    }
    int refused = 0;
    for (std::size_t at = 0; at < der.size(); ++at) {
        for (const std::uint8_t mask :
             {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
            std::vector<std::uint8_t> bad = der;
            bad[at] ^= mask;
            x509::Certificate cert;
            refused += x509::read_certificate(bad, &cert) != 0;
        }
    }
    EXPECT_GT(refused, static_cast<int>(der.size())); // most structure bytes matter
}

TEST(RecordRequest, OpensslAndOursMatchPython) {
    const std::string config = kit_write("request.cnf", "[req]\ndistinguished_name = dn\n[dn]\n");
    std::vector<std::string> paths;
    for (const char* key : {"rsa2048", "p256"}) {
        const std::string path = kit_dir() + "/req_" + key + ".csr";
        run_command(std::string(CERTIVANE_OPENSSL) + " req -new -config " + config + " -key " +
                    kit_key(key) +
                    " -subj '/C=FR/O=Req Org/CN=req.example' -addext "
                    "'subjectAltName=DNS:req.example,DNS:www.req.example,IP:192.0.2.9' -addext "
                    "'keyUsage=critical,digitalSignature' -addext 'basicConstraints=CA:FALSE' "
                    "-out " +
                    path + " 2>/dev/null");
        paths.push_back(path);
    }
    const std::string bare = kit_dir() + "/req_bare.csr";
    run_command(std::string(CERTIVANE_OPENSSL) + " req -new -config " + config + " -key " +
                kit_key("rsa2048") + " -subj '/CN=bare' -outform DER -out " + bare +
                " 2>/dev/null");
    paths.push_back(bare);
    const std::vector<json> theirs = python_records("request", paths);
    ASSERT_EQ(theirs.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        x509::Request request;
        ASSERT_EQ(x509::read_request_file(paths[i], &request), 0) << paths[i];
        json oracle = theirs[i];
        ASSERT_FALSE(oracle.contains("error")) << oracle.dump();
        oracle.erase("signature_valid");
        for (const std::string& m : record_mismatches(record_json(request), oracle))
            ADD_FAILURE() << paths[i] << ": " << m;
    }
    x509::Request request;
    ASSERT_EQ(x509::read_request_file(paths[0], &request), 0);
    EXPECT_TRUE(request.has_extension_request);
    EXPECT_EQ(request.extensions.subject_alt_name.size(), 3u);
    ASSERT_NE(request.extensions.find(x509::ExtensionId::key_usage), nullptr);
    EXPECT_TRUE(request.extensions.find(x509::ExtensionId::key_usage)->critical);
    EXPECT_EQ(request.extensions.key_usage.bits, x509::kDigitalSignature);
    ASSERT_EQ(x509::read_request_file(bare, &request), 0);
    EXPECT_FALSE(request.has_extension_request);
    EXPECT_TRUE(request.extensions.all.empty());

    // A request is not a certificate, nor the other way round.
    std::vector<x509::Certificate> certs;
    EXPECT_EQ(x509::read_certificate_file(paths[0], &certs), kCertFileNoCertificate);
    EXPECT_EQ(x509::read_request_file(kit_cert("p256", "-subj /CN=c -days 1"), &request),
              kCertFileNoRequest);
}

TEST(RecordFiles, PemBlocksCrLfAndDer) {
    const std::string a = kit_cert("p256", "-subj /CN=First -days 2");
    const std::string b2 = kit_cert("p384", "-subj /CN=Second -days 2");
    const std::string pem_a = run_command("cat " + shell_quote(a));
    const std::string pem_b = run_command("cat " + shell_quote(b2));
    std::string crlf;
    for (char c : "text before\n" + pem_a + "between\n" + pem_b)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::vector<x509::Certificate> certs;
    ASSERT_EQ(x509::read_certificate_file(kit_write("two.pem", crlf), &certs), 0);
    ASSERT_EQ(certs.size(), 2u);
    EXPECT_EQ(certs[0].subject.attributes.at(0).text, "First");
    EXPECT_EQ(certs[1].subject.attributes.at(0).text, "Second");
    EXPECT_EQ(certs[1].key.curve, x509::NamedCurve::p384);

    const std::vector<unsigned char> der = kit_der(a);
    ASSERT_EQ(x509::read_certificate_file(kit_write("one.der", std::string(der.begin(), der.end())),
                                          &certs),
              0);
    EXPECT_EQ(certs.size(), 1u);

    struct Case {
        const char* what;
        std::string text;
        std::int32_t code;
    };
    std::string broken = pem_a;
    broken[40] = '*';
    const Case cases[] = {
        {"empty", "", kCertFileNoCertificate},
        {"only a key", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n",
         kCertFileNoCertificate},
        {"no end line", pem_a.substr(0, pem_a.size() - 26), kCertFileBadPem},
        {"a character outside Base64", broken, kCertFileBadPem},
        {"DER with a byte more", std::string(der.begin(), der.end()) + "x", kRecordTrailingBytes},
        {"text", "hello\n", kCertFileNoCertificate},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes(c.text.begin(), c.text.end());
        EXPECT_EQ(x509::certificates_from_bytes(bytes, &certs), c.code) << c.what;
    }
    EXPECT_EQ(x509::read_certificate_file(kit_dir() + "/missing.pem", &certs), kCertFileCannotOpen);
}
