// Certificates made at test time with openssl: every field the viewer shows
// must match what openssl reports about the same file.

#include <gtest/gtest.h>

#include <string>

#include "openssl_kit.h"
#include "openssl_oracle.h"
#include "shown_dump.h"
#include "x509/read/header_decoders.h"

namespace {

// Six attributes in a fixed order: C, ST, L, O, OU, CN. The tests read the common name at
// subject[5] against this order. The single quotes keep "Test Server" one shell argument.
const std::string kFullSubject = "-subj '/C=FR/ST=Ile/L=Paris/O=Org/OU=Unit/CN=Test Server'";

// Walks the file and then compares every shown field with what openssl reports for it, adding one
// non-fatal failure per mismatch, each labelled with `what`. The ASSERT on the result returns only
// from this helper, so the calling test keeps running after a failed walk. The field-by-field
// comparison runs only when the walk returned 0.
void expect_matches_openssl(const std::string& path, const std::string& what) {
    const Shown shown = walk_file(path);
    ASSERT_EQ(shown.result, 0) << what;
    EXPECT_TRUE(shown.walk.complete) << what;
    // compare_fields yields a list of mismatch texts, and an empty list means every field agreed.
    const Comparison c = compare_fields(shown, expected_from_openssl(path));
    for (const std::string& m : c.mismatches)
        ADD_FAILURE() << what << ": " << m;
}

} // namespace

TEST(GeneratedCerts, KeyKindsMatchOpenssl) {
    struct Case {
        const char* key;
        const char* bits;
        const char* curve;
    };
    // The bit size is text as the viewer shows it: a plain count for RSA and "2 x N" for the
    // curves. An empty string means the viewer shows nothing. For the brainpool key neither the
    // size nor the curve is shown, yet the whole walk must still agree with openssl.
    const Case cases[] = {
        {"rsa2048", "2048 bits", ""},
        {"rsa3072", "3072 bits", ""},
        {"rsa4096", "4096 bits", ""},
        {"rsa2047", "2047 bits", ""}, // the size is the modulus's, not its byte count
        {"rsa2049", "2049 bits", ""},
        {"p224", "2 x 224 bits", "P-224 (NIST)"},
        {"p256", "2 x 256 bits", "P-256 (NIST)"},
        {"p384", "2 x 384 bits", "P-384 (NIST)"},
        {"p521", "2 x 521 bits", "P-521 (NIST)"},
        {"brainpool256", "", ""},
    };
    // Every key kind gets a fresh certificate with the same six-attribute subject and two DNS
    // alternative names. A key of any size must leave the fields after it readable.
    for (const Case& c : cases) {
        const std::string path =
            kit_cert(c.key, kFullSubject +
                                " -days 365 -addext 'subjectAltName=DNS:a.example,DNS:b.example'");
        expect_matches_openssl(path, c.key);
        // The file is walked a second time because expect_matches_openssl does not hand back what
        // it saw.
        const Shown shown = walk_file(path);
        EXPECT_EQ(shown.bit_size.value, c.bits) << c.key;
        EXPECT_EQ(shown.curve.value, c.curve) << c.key;
        EXPECT_EQ(shown.subject[5].value, "Test Server");
        // Each alternative name is followed by "; ", the last one included, so two names give this
        // exact text.
        EXPECT_EQ(shown.alt_names.value, "a.example; b.example; ") << c.key;
    }
}

TEST(GeneratedCerts, RsaFieldsHaveTheirDisplayForm) {
    const Shown shown = walk_file(kit_cert("rsa2048", kFullSubject + " -days 365"));
    EXPECT_EQ(shown.key_algorithm.value, "RSA Encryption (PKCS#1)");
    // A 2048-bit modulus is 256 bytes. At two hex digits a byte with no separators, that makes 512
    // characters.
    EXPECT_EQ(shown.modulus.value.size(), 512u);
    // For this key the public-key field holds the hex text 010001, written without spaces.
    EXPECT_EQ(shown.public_key.value, "010001");
    EXPECT_EQ(shown.version.value, "3");
    // The certificate is self-signed, so issuer and subject must both carry the six values of
    // kFullSubject in order.
    const std::string expected[6] = {"FR", "Ile", "Paris", "Org", "Unit", "Test Server"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(shown.issuer[i].value, expected[i]);
        EXPECT_EQ(shown.subject[i].value, expected[i]);
    }
}

TEST(GeneratedCerts, EcPointHasOneSpaceAfterTheFormatByte) {
    const Shown shown = walk_file(kit_cert("p256", "-subj /CN=ec -days 2"));
    EXPECT_EQ(shown.key_algorithm.value, "Elliptic-Curve Encryption");
    // The text is the two-digit format byte, one space, and 128 hex digits for the 64 bytes of a
    // P-256 point. The ASSERT guards the substr and find calls that follow.
    ASSERT_EQ(shown.public_key.value.size(), 2u + 1u + 128u);
    EXPECT_EQ(shown.public_key.value.substr(0, 3), "04 ");
    EXPECT_EQ(shown.public_key.value.find(' ', 3), std::string::npos);
    // An EC key has no modulus, so that field stays empty.
    EXPECT_EQ(shown.modulus.value, "");
}

TEST(GeneratedCerts, KeysWithoutKeyFields) {
    // Ed25519, Ed448 and an RSASSA-PSS key are not among the keys shown; the
    // walk still finds the names that follow the key.
    struct Case {
        const char* key;
        const char* algorithm;
    };
    const Case cases[] = {
        {"ed25519", "EdDSA with Curve25519"},
        {"ed448", "EdDSA with Curve448"},
        {"rsapss", "RSA-PSS (PKCS#1)"},
    };
    for (const Case& c : cases) {
        const std::string path =
            kit_cert(c.key, "-subj /CN=nokey -days 30 -addext subjectAltName=DNS:after.key");
        const Shown shown = walk_file(path);
        ASSERT_EQ(shown.result, 0) << c.key;
        EXPECT_EQ(shown.algorithm.value, c.algorithm) << c.key;
        // The five key fields are joined into one string and compared with "". This checks in a
        // single assertion that none of them was filled.
        EXPECT_EQ(shown.key_algorithm.value + shown.bit_size.value + shown.public_key.value +
                      shown.modulus.value + shown.curve.value,
                  "")
            << c.key;
        // The alternative name after the unshown key must still be found, so the walk stepped over
        // the key whole.
        EXPECT_EQ(shown.alt_names.value, "after.key; ") << c.key;
        expect_matches_openssl(path, c.key);
    }
}

TEST(GeneratedCerts, SignatureAlgorithmsMatchOpenssl) {
    struct Case {
        const char* key;
        const char* options;
        const char* shown;
    };
    // The PSS case uses an RSA key with a signing option, not a PSS key. The DSA signatures with
    // SHA224 and SHA256 carry the "(PKCS#1)" suffix the viewer gives them.
    const Case cases[] = {
        {"rsa2048", "-sha1", "RSA with SHA1 (PKCS#1)"},
        {"rsa2048", "-sha224", "RSA with SHA224 (PKCS#1)"},
        {"rsa2048", "-sha256", "RSA with SHA256 (PKCS#1)"},
        {"rsa2048", "-sha384", "RSA with SHA384 (PKCS#1)"},
        {"rsa2048", "-sha512", "RSA with SHA512 (PKCS#1)"},
        {"rsa2048", "-md5", "RSA with MD5 (PKCS#1)"},
        {"rsa2048", "-sha256 -sigopt rsa_padding_mode:pss", "RSA-PSS (PKCS#1)"},
        {"p256", "-sha1", "ECDSA with SHA1"},
        {"p256", "-sha224", "ECDSA with SHA224"},
        {"p256", "-sha256", "ECDSA with SHA256"},
        {"p384", "-sha384", "ECDSA with SHA384"},
        {"p521", "-sha512", "ECDSA with SHA512"},
        {"dsa", "-sha1", "DSA with SHA1"},
        {"dsa", "-sha224", "DSA with SHA224 (PKCS#1)"},
        {"dsa", "-sha256", "DSA with SHA256 (PKCS#1)"},
    };
    for (const Case& c : cases) {
        const std::string path =
            kit_cert(c.key, std::string("-subj /CN=alg -days 10 ") + c.options);
        const Shown shown = walk_file(path);
        EXPECT_EQ(shown.algorithm.value, c.shown) << c.key << " " << c.options;
        // The failure label joins the key and the options, because the same key appears in several
        // cases.
        expect_matches_openssl(path, std::string(c.key) + " " + c.options);
    }
}

TEST(GeneratedCerts, AlternativeNameOrders) {
    struct Case {
        const char* names;
        const char* shown;
    };
    // Names are shown in the order the certificate holds them, not sorted. IPv6 addresses appear
    // in lower-case, compressed form. When the list includes a URI, the whole box is empty, even
    // the DNS name that follows it.
    const Case cases[] = {
        {"DNS:a.example,DNS:b.example,DNS:c.example", "a.example; b.example; c.example; "},
        {"DNS:c.example,DNS:a.example,DNS:b.example", "c.example; a.example; b.example; "},
        {"IP:192.0.2.1,DNS:shown.example", "192.0.2.1; shown.example; "},
        {"email:someone@example.org,DNS:shown.example", "someone@example.org; shown.example; "},
        {"DNS:first.example,IP:192.0.2.1,IP:2001:DB8:0:0:1:0:0:1,email:a@b.example,DNS:last",
         "first.example; 192.0.2.1; 2001:db8::1:0:0:1; a@b.example; last; "},
        {"IP:::1,IP:::ffff:192.0.2.9,IP:fe80::,IP:1:0:2:0:0:3:0:0",
         "::1; ::ffff:192.0.2.9; fe80::; 1:0:2::3:0:0; "},
        {"URI:https://example.org/,DNS:hidden.example", ""},
    };
    // shell_quote wraps the whole subjectAltName argument because the name lists carry characters
    // such as '@' and "::".
    for (const Case& c : cases) {
        const std::string path =
            kit_cert("p256", std::string("-subj /CN=san -days 10 -addext ") +
                                 shell_quote(std::string("subjectAltName=") + c.names));
        const Shown shown = walk_file(path);
        EXPECT_EQ(shown.alt_names.value, c.shown) << c.names;
        expect_matches_openssl(path, c.names);
    }
    // Critical, as it must be for an empty subject.
    const std::string critical =
        kit_cert("p256", "-subj / -days 10 -addext 'subjectAltName=critical,DNS:only.example'");
    EXPECT_EQ(walk_file(critical).alt_names.value, "only.example; ");
    expect_matches_openssl(critical, "critical subjectAltName");
}

TEST(GeneratedCerts, NameAttributesMatchOpenssl) {
    // 200 bytes is too long for a one-byte DER length, so the enclosing structures need long-form
    // lengths.
    const std::string long_value(200, 'd');
    // These cover an e-mail attribute and serialNumber before other attributes, UTF-8 text, a
    // single attribute, an empty subject and a multi-valued RDN. Each subject is judged only
    // against openssl's report.
    const char* const subjects[] = {
        "-subj '/C=DE/O=Org/emailAddress=someone@example.org/CN=After Email'",
        "-subj '/serialNumber=123456/CN=After Serial/OU=Unit'",
        "-utf8 -subj '/CN=Zo\xC3\xAB \xC3\x9Cnic\xC3\xB8\x64\x65/O=\xE6\x97\xA5\xE6\x9C\xAC'",
        "-subj '/CN=Short'",
        "-subj /",
        "-subj '/C=FR/O=First+OU=Second/CN=Unseen'",
    };
    for (const char* subject : subjects)
        expect_matches_openssl(kit_cert("p256", std::string(subject) + " -days 5"), subject);
    // An attribute of 200 bytes makes both the RDN and the Name take long-form
    // lengths; the fields after them must still be found.
    const std::string path =
        kit_cert("rsa2048", "-subj " + shell_quote("/C=FR/description=" + long_value + "/CN=Long") +
                                " -days 5 -addext subjectAltName=DNS:long.example");
    const Shown shown = walk_file(path);
    // CN is the last attribute here, and it must be found after the long description attribute.
    EXPECT_EQ(shown.subject[5].value, "Long");
    EXPECT_EQ(shown.bit_size.value, "2048 bits");
    EXPECT_EQ(shown.alt_names.value, "long.example; ");
    expect_matches_openssl(path, "long attribute");
}

TEST(GeneratedCerts, MultiValuedRdnEndsTheName) {
    const Shown shown =
        walk_file(kit_cert("p256", "-subj '/C=FR/O=First+OU=Second/CN=Unseen' -days 5"));
    // Attributes before the multi-valued RDN are still shown.
    EXPECT_EQ(shown.subject[0].value, "FR");
    // The common name follows the RDN joined with '+', and it is not shown because reading the
    // name stops at that RDN.
    EXPECT_EQ(shown.subject[5].value, "");
    EXPECT_EQ(shown.key_algorithm.value,
              "Elliptic-Curve Encryption"); // the walk goes on past the name
}

TEST(GeneratedCerts, IssuedCertificateShowsItsIssuer) {
    // A self-signed CA from the rsa2048 kit key. It later signs the leaf, with kit_key("rsa2048")
    // passed as -CAkey.
    const std::string ca = kit_cert("rsa2048", "-subj '/C=US/O=Issuer Org/CN=Issuer CA' -days 100");
    const std::string csr = kit_dir() + "/leaf.csr";
    const std::string leaf = kit_dir() + "/leaf.pem";
    run_command(std::string(CERTIVANE_OPENSSL) + " req -new -key " + kit_key("p384") +
                " -subj '/C=GB/L=London/CN=Leaf' -out " + csr + " 2>/dev/null");
    // The extension file gives the leaf an extension, which makes openssl write a version 3
    // certificate. Without one it writes version 1, which the viewer refuses, as
    // VersionOneIsRefused checks.
    const std::string extensions = kit_write("leaf.ext", "subjectAltName=DNS:leaf.example\n");
    const std::string sign = std::string(CERTIVANE_OPENSSL) + " x509 -req -in " + csr + " -CA " +
                             ca + " -CAkey " + kit_key("rsa2048") +
                             " -set_serial 0x00FF00 -days 30";
    run_command(sign + " -extfile " + extensions + " -out " + leaf + " 2>/dev/null");
    const Shown shown = walk_file(leaf);
    EXPECT_EQ(shown.alt_names.value, "leaf.example; ");
    // The issuer has only C, O and CN, yet CN is read at index 5, and the subject's L sits at
    // index 2. The shown name slots follow the attribute kind, not its position in the name.
    EXPECT_EQ(shown.issuer[5].value, "Issuer CA");
    EXPECT_EQ(shown.subject[5].value, "Leaf");
    EXPECT_EQ(shown.subject[2].value, "London");
    expect_matches_openssl(leaf, "issued certificate");
}

TEST(GeneratedCerts, LongValidityUsesGeneralizedTime) {
    // From 2050 on, openssl writes notAfter as a GeneralizedTime.
    const std::string path =
        kit_cert("p256", "-subj /CN=Long -days 15000 -addext subjectAltName=DNS:later.example");
    const Shown shown = walk_file(path);
    // not_after reads "dd/mm/yyyy hh:mm:ss", so the year starts at offset 6. 15000 days from now
    // lands past 2050.
    EXPECT_EQ(shown.not_after.value.substr(6, 2), "20");
    EXPECT_GE(std::stoi(shown.not_after.value.substr(6, 4)), 2050);
    EXPECT_EQ(shown.alt_names.value, "later.example; ");
    expect_matches_openssl(path, "GeneralizedTime notAfter");
}

TEST(GeneratedCerts, LastCenturyAndGeneralizedNotBefore) {
    // openssl cannot back-date a certificate; the Python oracle can.
    const std::string script = kit_write("dates.py", R"PY(
import datetime, sys
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID
key = ec.generate_private_key(ec.SECP256R1())
name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Dates")])
for path, start, end in ((sys.argv[1], datetime.datetime(1998, 9, 1, 12, 0, 0), datetime.datetime(2028, 1, 28, 12, 0, 0)),
                         (sys.argv[2], datetime.datetime(2051, 2, 3, 4, 5, 6), datetime.datetime(2099, 12, 31, 23, 59, 59))):
    cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
            .serial_number(0x8A).not_valid_before(start).not_valid_after(end)
            .add_extension(x509.SubjectAlternativeName([x509.DNSName("dates.example")]), False)
            .sign(key, hashes.SHA256()))
    open(path, "wb").write(cert.public_bytes(serialization.Encoding.PEM))
)PY");
    // The script writes two certificates. The first has notBefore in 1998 and notAfter in 2028.
    // The second has both dates after 2050, in 2051 and 2099.
    const std::string old_path = kit_dir() + "/1998.pem";
    const std::string future_path = kit_dir() + "/2051.pem";
    // The two paths become the script's sys.argv[1] and sys.argv[2], in that order.
    run_command(std::string(CERTIVANE_PYTHON) + " " + script + " " + old_path + " " + future_path);

    const Shown old_cert = walk_file(old_path);
    EXPECT_EQ(old_cert.not_before.value, "01/09/1998 12:00:00");
    EXPECT_EQ(old_cert.not_after.value, "28/01/2028 12:00:00");
    // Serial 0x8A has its high bit set, so DER prefixes a zero byte to keep it positive. Both
    // bytes are shown as hex pairs.
    EXPECT_EQ(old_cert.serial.value, "008A");
    const Shown future = walk_file(future_path);
    EXPECT_EQ(future.not_before.value, "03/02/2051 04:05:06");
    EXPECT_EQ(future.not_after.value, "31/12/2099 23:59:59");
    EXPECT_EQ(future.alt_names.value, "dates.example; ");
    EXPECT_EQ(future.key_algorithm.value, "Elliptic-Curve Encryption");
}

TEST(GeneratedCerts, VersionOneIsRefused) {
    // Without extensions `openssl x509 -req` writes a version 1 certificate:
    // no explicit version, so the serial number comes first.
    const std::string csr = kit_dir() + "/v1.csr";
    const std::string v1 = kit_dir() + "/v1.pem";
    run_command(std::string(CERTIVANE_OPENSSL) + " req -new -key " + kit_key("p256") +
                " -subj /CN=Old -out " + csr + " 2>/dev/null");
    // Serial 0x02 encodes as INTEGER 2, the same bytes a version 3 value has, and the longer
    // serial repeats that byte. The refusal cannot rest on what lies where a version would be.
    for (const char* serial : {"0x02", "0x0202020202", "0x7F"}) {
        run_command(std::string(CERTIVANE_OPENSSL) + " x509 -req -in " + csr + " -key " +
                    kit_key("p256") + " -set_serial " + serial + " -days 3 -out " + v1 +
                    " 2>/dev/null");
        // This first confirms openssl really wrote version 1, so that a refused walk is not
        // explained by some other cause.
        ASSERT_NE(kit_x509(v1, "-noout -text").find("Version: 1 (0x0)"), std::string::npos);
        const Shown shown = walk_file(v1);
        EXPECT_EQ(shown.result, kCertNotVersion3) << serial;
        // A refused certificate leaves every field as a default Shown has it, so nothing before
        // the refusal is kept.
        EXPECT_EQ(dump(shown), dump(Shown())) << serial;
    }
}
