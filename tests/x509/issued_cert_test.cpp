// Certificates built from explicit parts and signed with another key: a CA
// and its leaves, judged by openssl verify, and the extension plan's bytes.

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "der/der_time.h"
#include "der/oids.h"
#include "keys/key_reader.h"
#include "openssl_kit.h"
#include "writer_test_support.h"
#include "x509/write/cert_extensions.h"
#include "x509/write/issued_cert.h"
#include "x509/write/name_builder.h"
#include "x509/write/pem_writer.h"
#include "x509/write/public_key_info.h"
#include "x509/write/typed_names.h"

namespace {

// The test throws rather than expects, because no certificate can be built without the key.
keys::PrivateKey kit_private_key(const std::string& kind) {
    keys::PrivateKey key;
    if (keys::read_private_key_file(kit_key(kind), &key) != 0)
        throw std::runtime_error("kit key unreadable: " + kind);
    return key;
}

// A DER Name is built from an organization and a common name. The organization is empty unless one
// is given.
der_builder name_of(std::string_view common_name, std::string_view organization = {}) {
    der_builder out;
    x509::Subject subject;
    subject.organization = organization;
    subject.common_name = common_name;
    EXPECT_EQ(build_name_der(subject, &out), 0);
    return out;
}

// The validity starts at the current time and ends the given number of days later.
cert_validity days_from_now(std::int32_t days) {
    cert_validity v;
    v.not_before = utc_instant_from(std::time(nullptr));
    v.not_after = add_days(v.not_before, days);
    return v;
}

// The file is written as PEM. The path is returned even when writing failed, and the EXPECT has
// then recorded the failure.
std::string write_cert(const std::string& name, const der_builder& der) {
    const std::string path = kit_dir() + "/" + name;
    EXPECT_EQ(write_pem_file(der.bytes().data(), der.size(), path.c_str(), kPemCertificate), 0);
    return path;
}

std::vector<TypedName> typed(std::initializer_list<const char*> texts) {
    std::vector<TypedName> out;
    for (const char* text : texts) {
        TypedName name;
        EXPECT_EQ(parse_typed_name(text, &name), 0) << text;
        out.push_back(name);
    }
    return out;
}

// A CA (optionally constrained) and one leaf for each set of names.
struct Issued {
    std::string ca, leaf;
};

// Builds and writes a CA from the rsa2048 kit key and one leaf holding the rsa3072 key, both
// signed with the CA key. An empty permit list adds no name constraints. `client` adds clientAuth
// to serverAuth in the leaf's extended key usage.
Issued issue(x509::SigAlg algorithm, const std::vector<std::string>& permit,
             std::initializer_list<const char*> names, bool client) {
    const keys::PrivateKey ca_key = kit_private_key("rsa2048");
    const keys::PrivateKey leaf_key = kit_private_key("rsa3072");
    const der_builder ca_name = name_of("Writer Test CA", "Certivane Tests");
    const der_builder ca_spki = build_spki_der(ca_key);
    // The CA's key identifier comes from its own public key. It fills both the subject and
    // authority key identifiers, since the CA signs itself.
    const auto ca_id = key_identifier(subject_public_key_der(ca_key).bytes());

    std::vector<PermittedSubtree> subtrees;
    for (const std::string& text : permit) {
        PermittedSubtree subtree;
        EXPECT_EQ(parse_permitted_subtree(text, &subtree), 0);
        subtrees.push_back(subtree);
    }
    // The constraints are always built, but they are attached only when a permit entry was given.
    const der_builder constraints = name_constraints_der(subtrees);
    std::array<std::uint8_t, 16> serial{};
    EXPECT_EQ(random_serial(&serial), 0);
    issued_cert_parts ca;
    ca.serial = serial;
    ca.algorithm = algorithm;
    ca.issuer = ca_name.bytes();
    ca.validity = days_from_now(30);
    ca.subject = ca_name.bytes();
    ca.subject_public_key_info = ca_spki.bytes();
    ca.extensions.subject_key_id = ca_id;
    ca.extensions.authority_key_id = ca_id;
    ca.extensions.basic_constraints = extension_plan::basic::ca;
    // A path length of 0 lets this CA sign end-entity certificates only.
    ca.extensions.path_len = 0;
    ca.extensions.key_usage = 0x61;
    if (!subtrees.empty())
        ca.extensions.name_constraints = constraints.bytes();
    der_builder ca_der;
    EXPECT_EQ(build_issued_certificate(ca, ca_key, &ca_der), 0);

    const std::vector<TypedName> alt = typed(names);
    const der_builder alt_der = general_names_der(alt);
    // The leaf's common name is the first of the names, so `names` must not be empty.
    const der_builder leaf_name = name_of(*names.begin());
    const der_builder leaf_spki = build_spki_der(leaf_key);
    const auto leaf_id = key_identifier(subject_public_key_der(leaf_key).bytes());
    // The leaf's extended key usage refers to these local arrays, so the leaf must be built before
    // this function returns.
    const std::span<const std::uint8_t> server[] = {oid::kServerAuth};
    const std::span<const std::uint8_t> both[] = {oid::kServerAuth, oid::kClientAuth};
    // The same array is refilled, so the leaf gets its own serial.
    EXPECT_EQ(random_serial(&serial), 0);
    issued_cert_parts leaf;
    leaf.serial = serial;
    leaf.algorithm = algorithm;
    leaf.issuer = ca_name.bytes();
    leaf.validity = days_from_now(10);
    leaf.subject = leaf_name.bytes();
    leaf.subject_public_key_info = leaf_spki.bytes();
    leaf.extensions.subject_key_id = leaf_id;
    // The leaf's authority key identifier is the CA's subject key identifier, which links it to
    // its issuer.
    leaf.extensions.authority_key_id = ca_id;
    leaf.extensions.basic_constraints = extension_plan::basic::end_entity;
    leaf.extensions.key_usage = 0x05;
    leaf.extensions.extended_key_usage =
        client ? std::span<const std::span<const std::uint8_t>>(both)
               : std::span<const std::span<const std::uint8_t>>(server);
    leaf.extensions.subject_alt_names = alt_der.bytes();
    der_builder leaf_der;
    EXPECT_EQ(build_issued_certificate(leaf, ca_key, &leaf_der), 0);
    // The counter gives each call fresh file names, so the files of earlier calls in the same run
    // are not overwritten.
    static int counter = 0;
    const std::string n = std::to_string(++counter);
    return {write_cert("issuer" + n + ".crt", ca_der), write_cert("leaf" + n + ".crt", leaf_der)};
}

// openssl verify runs with -x509_strict and the CA file as the trust anchor. stderr is merged into
// the text handed back, and the exit status is the result, 0 on success.
int verify(const Issued& issued, const std::string& checks, std::string* said = nullptr) {
    int status = -1;
    const std::string out =
        run_command(std::string(CERTIVANE_OPENSSL) + " verify -x509_strict -CAfile " + issued.ca +
                        " " + checks + " " + issued.leaf + " 2>&1",
                    &status);
    if (said != nullptr)
        *said = out;
    return status;
}

TEST(IssuedCertificates, OpensslAcceptsTheLeavesOfBothSchemes) {
    for (const auto algorithm : {x509::SigAlg::rsa_pkcs1_sha256, x509::SigAlg::rsa_pss_sha256}) {
        const Issued issued =
            issue(algorithm, {},
                  {"api.myapp.test", "*.myapp.test", "10.0.0.7", "::1", "dev@myapp.test"}, false);
        std::string said;
        EXPECT_EQ(verify(issued, "-purpose sslserver -verify_hostname api.myapp.test", &said), 0)
            << said;
        EXPECT_EQ(verify(issued, "-purpose sslserver -verify_hostname www.myapp.test", &said), 0)
            << said;
        EXPECT_EQ(verify(issued, "-purpose sslserver -verify_ip 10.0.0.7", &said), 0) << said;
        EXPECT_EQ(verify(issued, "-purpose sslserver -verify_ip ::1", &said), 0) << said;
        // The same e-mail address verifies without a purpose, two lines down, so this failure
        // comes from the purpose alone.
        EXPECT_NE(verify(issued, "-purpose smimesign -verify_email dev@myapp.test", &said), 0)
            << "no e-mail protection usage was asked for";
        EXPECT_EQ(verify(issued, "-verify_email dev@myapp.test", &said), 0) << said;
        EXPECT_NE(verify(issued, "-purpose sslserver -verify_hostname other.test"), 0);
        EXPECT_NE(verify(issued, "-purpose sslclient"), 0) << "serverAuth only";
    }
    const Issued client = issue(x509::SigAlg::rsa_pkcs1_sha256, {}, {"laptop.myapp.test"}, true);
    std::string said;
    EXPECT_EQ(verify(client, "-purpose sslclient", &said), 0) << said;
    EXPECT_EQ(verify(client, "-purpose sslserver", &said), 0) << said;
}

TEST(IssuedCertificates, NameConstraintsAreWrittenAsOpensslReadsThem) {
    const std::vector<std::string> permit = {"myapp.test", "192.168.0.0/16"};
    std::string said;
    const Issued inside =
        issue(x509::SigAlg::rsa_pkcs1_sha256, permit, {"api.myapp.test", "192.168.1.20"}, false);
    EXPECT_EQ(verify(inside, "-purpose sslserver", &said), 0) << said;
    const Issued outside = issue(x509::SigAlg::rsa_pkcs1_sha256, permit, {"api.other.test"}, false);
    EXPECT_NE(verify(outside, "-purpose sslserver", &said), 0);
    EXPECT_NE(said.find("permitted subtree violation"), std::string::npos) << said;
    const Issued address =
        issue(x509::SigAlg::rsa_pkcs1_sha256, permit, {"api.myapp.test", "10.0.0.1"}, false);
    EXPECT_NE(verify(address, "-purpose sslserver", &said), 0);
    // What openssl prints of the CA's extension.
    const std::string text = kit_x509(inside.ca, "-noout -ext nameConstraints");
    EXPECT_NE(text.find("critical"), std::string::npos) << text;
    EXPECT_NE(text.find("DNS:myapp.test"), std::string::npos) << text;
    // openssl prints an IP subtree as address and mask, so /16 shows as 255.255.0.0.
    EXPECT_NE(text.find("IP:192.168.0.0/255.255.0.0"), std::string::npos) << text;
}

TEST(IssuedCertificates, ExtensionPlanBytes) {
    const std::uint8_t id[] = {1, 2, 3};
    const std::span<const std::uint8_t> server[] = {oid::kServerAuth};
    const std::uint8_t names[] = {0x30, 0x03, 0x82, 0x01, 0x61};
    extension_plan plan;
    plan.subject_key_id = id;
    plan.authority_key_id = id;
    plan.basic_constraints = extension_plan::basic::ca;
    plan.path_len = 0;
    plan.key_usage = 0x05;
    plan.extended_key_usage = server;
    plan.subject_alt_names = names;
    plan.subject_alt_names_critical = true;
    // The expected bytes fix the outer wrapper, the order of the six extensions and each one's
    // encoding. Any change to how build_extensions orders or sizes them shows up here.
    EXPECT_EQ(hex_of(build_extensions(plan).bytes()),
              "A3 6A 30 68 "
              "30 0C 06 03 55 1D 0E 04 05 04 03 01 02 03 "
              "30 0E 06 03 55 1D 23 04 07 30 05 80 03 01 02 03 "
              "30 12 06 03 55 1D 13 01 01 FF 04 08 30 06 01 01 FF 02 01 00 "
              "30 0E 06 03 55 1D 0F 01 01 FF 04 04 03 02 05 A0 "
              "30 13 06 03 55 1D 25 04 0C 30 0A 06 08 2B 06 01 05 05 07 03 01 "
              "30 0F 06 03 55 1D 11 01 01 FF 04 05 30 03 82 01 61");
    // keyUsage bits past the first byte: decipherOnly is bit 8.
    extension_plan wide;
    // The other plan fields stay at their defaults and add nothing, so the wrapper holds the
    // keyUsage extension alone.
    wide.key_usage = 0x100;
    EXPECT_EQ(hex_of(build_extensions(wide).bytes()),
              "A3 13 30 11 30 0F 06 03 55 1D 0F 01 01 FF 04 05 03 03 07 00 80");
}

TEST(IssuedCertificates, RandomSerialsArePositiveAndDiffer) {
    std::array<std::uint8_t, 16> a{}, b{};
    // Over 200 draws the first byte stays between 0x01 and 0x7F. The high bit is clear, so the
    // serial is positive, and it is never zero.
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(random_serial(&a), 0);
        ASSERT_GE(a[0], 0x01);
        ASSERT_LE(a[0], 0x7F);
    }
    ASSERT_EQ(random_serial(&b), 0);
    // `a` holds the last draw of the loop and `b` a fresh one, so two draws in a row must differ.
    EXPECT_NE(a, b);
}

} // namespace
