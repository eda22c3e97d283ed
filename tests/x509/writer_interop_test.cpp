// What the writer produces, judged by other parsers: openssl, GnuTLS certtool
// and python-cryptography load, verify and re-issue our certificates,
// requests and key files, and our own viewer reads them back. Keys are made
// once per size and shared, since a 4096-bit key costs seconds.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ca/result_codes.h"
#include "jobs/generate.h"
#include "openssl_kit.h"
#include "openssl_oracle.h"
#include "rsa/keygen.h"
#include "support/shown_walk.h"
#include "x509/read/signature_check.h"
#include "x509/write/cert_request.h"
#include "x509/write/key_file.h"
#include "x509/write/result_codes.h"
#include "x509/write/self_signed.h"

namespace fs = std::filesystem;

namespace {

struct GeneratedKey {
    std::uint32_t bits = 0;
    std::vector<std::uint8_t> n, e, d, p, q, dp, dq, qinv;
};

// A key of exactly `bits` bits from our generator, made on first use.
const GeneratedKey& generated_key(std::uint32_t bits) {
    static std::map<std::uint32_t, GeneratedKey> made;
    auto found = made.find(bits);
    if (found != made.end())
        return found->second;
    GeneratedKey k;
    k.bits = bits;
    do {
        k.n.assign(bits / 8, 0), k.d.assign(bits / 8, 0), k.e.assign(32, 0);
        for (auto* v : {&k.p, &k.q, &k.dp, &k.dq, &k.qinv})
            v->assign(bits / 16, 0);
        EXPECT_EQ(RSA_GenerateKeysX509(bits, k.n.data(), k.e.data(), k.d.data(), k.p.data(),
                                       k.q.data(), k.dp.data(), k.dq.data(), k.qinv.data()),
                  0);
    } while (k.n.back() < 0x80);
    return made.emplace(bits, std::move(k)).first->second;
}

std::string tool(const std::string& command, int* status) {
    return run_command(command + " 2>&1", status);
}

std::string openssl(const std::string& arguments, int* status) {
    return tool(std::string(CERTIVANE_OPENSSL) + " " + arguments, status);
}

// Loads a certificate and a request with python-cryptography, touches every
// extension, and verifies both signatures with the declared padding. For a
// CA it also verifies a leaf issued under it with the library's verifier.
const char kPythonCheck[] = R"PY(
import sys
from cryptography import x509
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding

def scheme(cert):
    if cert.signature_algorithm_oid == x509.SignatureAlgorithmOID.RSASSA_PSS:
        return padding.PSS(mgf=padding.MGF1(hashes.SHA256()), salt_length=32)
    return padding.PKCS1v15()

def verify(issuer, cert):
    issuer.public_key().verify(cert.signature, cert.tbs_certificate_bytes, scheme(cert),
                               hashes.SHA256())

cert = x509.load_pem_x509_certificate(open(sys.argv[1], 'rb').read())
for ext in cert.extensions:
    ext.value
verify(cert, cert)
print('padding=' + type(scheme(cert)).__name__)
print('subject=' + cert.subject.rfc4514_string())
print('not_after=' + cert.not_valid_after.isoformat())
try:
    san = cert.extensions.get_extension_for_class(x509.SubjectAlternativeName).value
    print('san=' + ','.join(str(n.value) for n in san))
except x509.ExtensionNotFound:
    print('san=')
bc = cert.extensions.get_extension_for_class(x509.BasicConstraints)
print('ca=%s critical=%s' % (bc.value.ca, bc.critical))
req = x509.load_pem_x509_csr(open(sys.argv[2], 'rb').read())
print('request_valid=%s' % req.is_signature_valid)
print('request_subject=' + req.subject.rfc4514_string())
if len(sys.argv) > 3:
    leaf = x509.load_pem_x509_certificate(open(sys.argv[3], 'rb').read())
    verify(cert, leaf)
    try:
        from cryptography.x509.verification import PolicyBuilder, Store
    except ImportError:
        print('chain=signature')
    else:
        chain = PolicyBuilder().store(Store([cert])).build_server_verifier(
            x509.DNSName('leaf.test')).verify(leaf, [])
        print('chain=%d' % len(chain))
print('done')
)PY";

struct Case {
    const char* what;
    std::uint32_t bits;
    std::uint64_t scheme;
    bool ca;
    std::array<std::string_view, 6> subject; // C, ST, L, O, OU, CN
    std::vector<std::string> alt_names;
    std::int32_t days;
    std::vector<std::string> python_lines; // lines python must print
};

class WriterInterop : public ::testing::Test {
  protected:
    static std::string file(const std::string& name) { return kit_dir() + "/" + name; }
    static const std::string& python_script() {
        static const std::string path = kit_write("writer_check.py", kPythonCheck);
        return path;
    }
};

// The viewer's signature verdict with a copy of the certificate in a root
// store under its common name.
SignatureVerdict viewer_verdict(const std::string& pem, const std::string& common_name) {
    const fs::path store = fs::path(kit_dir()) / "roots";
    fs::create_directories(store);
    fs::copy_file(pem, store / (common_name + ".crt"), fs::copy_options::overwrite_existing);
    std::vector<std::uint8_t> der;
    const Shown s = walk_file(pem, &der);
    return signature_verdict(store, s.issuer[5].value, s.algorithm.value, s.walk.tbs_length,
                             s.walk.alg_length, CertView{der.data(), der.size()}, s.walk.cursor);
}

} // namespace

TEST_F(WriterInterop, EveryParserAcceptsWhatWeWrite) {
    const Case cases[] = {
        {"2048 pkcs1 leaf",
         2048,
         0,
         false,
         {"CH", "", "Z\xC3\xBCrich", "A_B & Co", "", "writer.test"},
         {"writer.test", "127.0.0.1", "::1", "admin@writer.test"},
         0,
         {"padding=PKCS1v15", "ca=False critical=False", "request_valid=True",
          "san=admin@writer.test,::1,127.0.0.1,writer.test",
          "subject=CN=writer.test,O=A_B & Co,L=Z\xC3\xBCrich,C=CH"}},
        {"2048 pss ca",
         2048,
         1,
         true,
         {"FR", "Ile", "Paris", "Org", "Unit", "Writer Root"},
         {},
         9500,
         {"padding=PSS", "ca=True critical=True", "request_valid=True", "done", "san="}},
        {"4096 pkcs1 ca",
         4096,
         0,
         true,
         {"DE", "", "", "", "", "Big Root"},
         {"ca.test"},
         0,
         {"padding=PKCS1v15", "ca=True critical=True", "done", "san=ca.test"}},
        {"4096 pss leaf",
         4096,
         1,
         false,
         {"", "", "", "", "",
          "B\xC3\xBC"
          "cher"},
         {"10.0.0.1", "x@y.test"},
         30,
         {"padding=PSS", "ca=False critical=False", "san=x@y.test,10.0.0.1", "request_valid=True"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GeneratedKey& k = generated_key(c.bits);
        const std::string tag =
            std::to_string(c.bits) + "_" + std::to_string(c.scheme) + (c.ca ? "_ca" : "_leaf");
        const std::string key = file("key_" + tag + ".pem"), cert = file("cert_" + tag + ".pem"),
                          req = file("req_" + tag + ".pem");
        ASSERT_EQ(key_cert(k.bits, k.n.data(), k.e.data(), k.d.data(), k.p.data(), k.q.data(),
                           k.dp.data(), k.dq.data(), k.qinv.data(), key.c_str()),
                  0);
        cert_input in;
        in.subject = {std::string(c.subject[0]), std::string(c.subject[1]),
                      std::string(c.subject[2]), std::string(c.subject[3]),
                      std::string(c.subject[4]), std::string(c.subject[5])};
        in.alt_names = c.alt_names;
        in.modulus = k.n.data(), in.private_exponent = k.d.data(), in.public_exponent = k.e.data();
        in.key_bits = static_cast<std::int32_t>(c.bits);
        in.sign_scheme = static_cast<x509::SignScheme>(c.scheme), in.is_ca = c.ca ? 1 : 0,
        in.validity_days = c.days;
        ASSERT_EQ(self_signed_crt(in, cert.c_str()), 0);
        const std::string req_cn = "leaf.test";
        const cert_name_lengths lengths{c.subject[0].size(), c.subject[1].size(),
                                        c.subject[2].size(), c.subject[3].size(),
                                        c.subject[4].size(), req_cn.size()};
        ASSERT_EQ(crt_request(c.bits, k.n.data(), k.e.data(), k.d.data(),
                              std::string(c.subject[0]).c_str(), std::string(c.subject[1]).c_str(),
                              std::string(c.subject[2]).c_str(), std::string(c.subject[3]).c_str(),
                              std::string(c.subject[4]).c_str(), req_cn.c_str(), &lengths,
                              req.c_str(), c.scheme),
                  0);

        int status = -1;
        struct stat st {};
        ASSERT_EQ(stat(key.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_NE(openssl("rsa -check -noout -in " + key, &status).find("RSA key ok"),
                  std::string::npos);
        const std::string text = openssl("x509 -noout -text -in " + cert, &status);
        EXPECT_EQ(status, 0) << text;
        EXPECT_NE(text.find("Public-Key: (" + std::to_string(c.bits) + " bit)"), std::string::npos);
        const std::string verify =
            openssl("verify -x509_strict -check_ss_sig -CAfile " + cert + " " + cert, &status);
        EXPECT_EQ(status, 0) << verify;
        const std::string req_verify = openssl("req -verify -noout -in " + req, &status);
        EXPECT_EQ(status, 0) << req_verify;

        // The signatureValue: 00 unused bits and key_bits/8 bytes at the end.
        const std::vector<unsigned char> der = kit_der(cert);
        const std::size_t sig_at = der.size() - c.bits / 8 - 5;
        EXPECT_EQ(der[sig_at], 0x03);
        EXPECT_EQ(der[sig_at + 1], 0x82);
        EXPECT_EQ(der[sig_at + 2] * 256 + der[sig_at + 3], static_cast<int>(c.bits / 8 + 1));
        EXPECT_EQ(der[sig_at + 4], 0x00);
        // The identifier beside the signature is the one inside the body,
        // which follows the version (5 bytes) and the serial (14 bytes).
        const std::ptrdiff_t alg_size = c.scheme == 0 ? 15 : 72;
        const std::ptrdiff_t tbs_end = 8 + der[6] * 256 + der[7];
        EXPECT_TRUE(std::equal(der.begin() + 8 + 19, der.begin() + 8 + 19 + alg_size,
                               der.begin() + tbs_end));
        EXPECT_EQ(der[static_cast<std::size_t>(tbs_end + alg_size)], 0x03);
        // Certificate and request carry byte-identical keys.
        EXPECT_EQ(openssl("x509 -noout -pubkey -in " + cert, &status),
                  openssl("req -noout -pubkey -in " + req, &status));

        const std::string info = tool("certtool -i --infile " + cert, &status);
        EXPECT_EQ(status, 0) << info;
        // GnuTLS trusts a self-signed certificate as an anchor only when it
        // is a CA; a leaf is refused for exactly that reason.
        const std::string chain =
            tool("certtool --verify --load-ca-certificate " + cert + " --infile " + cert, &status);
        if (c.ca) {
            EXPECT_EQ(status, 0) << chain;
            EXPECT_NE(chain.find("Verified"), std::string::npos) << chain;
        } else {
            EXPECT_NE(chain.find("issuer is not a CA"), std::string::npos) << chain;
        }

        std::string leaf;
        if (c.ca) {
            // A CA issues from our request; strict verification accepts the result.
            leaf = file("leaf_" + tag + ".pem");
            const std::string ext = kit_write(
                "leaf_" + tag + ".ext", "basicConstraints=CA:FALSE\nsubjectAltName=DNS:leaf.test\n"
                                        "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
                                        "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
            const std::string issued =
                openssl("x509 -req -in " + req + " -CA " + cert + " -CAkey " + key +
                            " -CAcreateserial -days 30 -sha256 -extfile " + ext + " -out " + leaf,
                        &status);
            ASSERT_EQ(status, 0) << issued;
            const std::string leaf_verify =
                openssl("verify -x509_strict -CAfile " + cert + " " + leaf, &status);
            EXPECT_EQ(status, 0) << leaf_verify;
            const std::string leaf_chain = tool(
                "certtool --verify --load-ca-certificate " + cert + " --infile " + leaf, &status);
            EXPECT_EQ(status, 0) << leaf_chain;
        }

        const std::string py = tool(std::string(CERTIVANE_PYTHON) + " " + python_script() + " " +
                                        cert + " " + req + (c.ca ? " " + leaf : ""),
                                    &status);
        EXPECT_EQ(status, 0) << py;
        for (const std::string& line : c.python_lines)
            EXPECT_NE(py.find(line + "\n"), std::string::npos) << line << "\n" << py;
        if (c.days == 9500) {
            EXPECT_NE(py.find("not_after=205"), std::string::npos) << py;
        }

        // Our viewer shows what was written, and trusts it from the store.
        const Shown shown = walk_file(cert);
        ASSERT_EQ(shown.result, 0);
        EXPECT_TRUE(shown.walk.complete);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(shown.subject[i].value, c.subject[static_cast<std::size_t>(i)]) << i;
            EXPECT_EQ(shown.issuer[i].value, c.subject[static_cast<std::size_t>(i)]) << i;
        }
        const Comparison cmp = compare_fields(shown, expected_from_openssl(cert));
        for (const std::string& m : cmp.mismatches)
            ADD_FAILURE() << m;
        EXPECT_EQ(viewer_verdict(cert, std::string(c.subject[5])), SignatureVerdict::Valid);
    }
}

TEST_F(WriterInterop, GeneratorJobsWriteBothFiles) {
    generate_params params;
    params.subject.country = "CH";
    params.subject.common_name = "job.test";
    params.alt_names = {"job.test", "192.0.2.7"};
    params.key_path = file("job_key.pem");
    params.output_path = file("job_cert.pem");
    generate_outcome out = generate_self_signed(params);
    ASSERT_EQ(out.stage, generate_stage::done);
    EXPECT_EQ(out.code, 0);
    int status = -1;
    openssl("verify -x509_strict -check_ss_sig -CAfile " + params.output_path + " " +
                params.output_path,
            &status);
    EXPECT_EQ(status, 0);
    openssl("rsa -check -noout -in " + params.key_path, &status);
    EXPECT_EQ(status, 0);
    const std::string pair = openssl("x509 -noout -modulus -in " + params.output_path, &status) ==
                                     openssl("rsa -noout -modulus -in " + params.key_path, &status)
                                 ? "same key"
                                 : "different keys";
    EXPECT_EQ(pair, "same key");

    params.sign_scheme = x509::SignScheme::pss;
    params.output_path = file("job_req.pem");
    out = generate_request(params);
    ASSERT_EQ(out.stage, generate_stage::done);
    openssl("req -verify -noout -in " + params.output_path, &status);
    EXPECT_EQ(status, 0);
}

TEST_F(WriterInterop, GeneratorJobsStopEarly) {
    struct Stop {
        const char* what;
        generate_params params;
        generate_stage stage;
        std::int32_t code;
    };
    const std::atomic<bool> stop{true};
    generate_params base;
    base.subject.common_name = "stop.test";
    base.key_path = file("stop_key.pem");
    base.output_path = file("stop_cert.pem");
    std::vector<Stop> stops;
    stops.push_back({"cancelled", base, generate_stage::cancelled, kGenerateCancelled});
    stops.back().params.cancel = &stop;
    stops.push_back({"alt name", base, generate_stage::invalid_input, kAltNameInvalid});
    stops.back().params.alt_names = {"\xC3\xA9.test"};
    stops.push_back({"scheme", base, generate_stage::invalid_input, kSignSchemeUnknown});
    stops.back().params.sign_scheme = static_cast<x509::SignScheme>(7);
    stops.push_back({"key size", base, generate_stage::invalid_input, -300});
    stops.back().params.key_bits = 1000;
    stops.push_back({"days", base, generate_stage::invalid_input, kValidityOutOfRange});
    stops.back().params.validity_days = -5;
    stops.push_back({"same file", base, generate_stage::invalid_input, kKeyAndOutputSameFile});
    stops.back().params.output_path = file("sub/../stop_key.pem");
    fs::create_directories(file("sub"));
    stops.push_back({"key file", base, generate_stage::invalid_input, kPathFolderMissing});
    stops.back().params.key_path = file("missing/stop_key.pem");
    // Every row stops before a key is drawn.
    const std::uint64_t draws = generator_key_draws();
    for (const Stop& s : stops) {
        const generate_outcome out = generate_self_signed(s.params);
        EXPECT_EQ(out.stage, s.stage) << s.what;
        EXPECT_EQ(out.code, s.code) << s.what;
        EXPECT_FALSE(fs::exists(s.params.output_path)) << s.what;
        EXPECT_FALSE(fs::exists(s.params.key_path)) << s.what;
    }
    generate_params no_output = base;
    no_output.output_path = file("missing/stop_req.pem");
    const generate_outcome out = generate_request(no_output);
    EXPECT_EQ(out.stage, generate_stage::invalid_input);
    EXPECT_EQ(out.code, kPathFolderMissing);
    EXPECT_FALSE(fs::exists(no_output.key_path));
    EXPECT_EQ(generator_key_draws(), draws);
}

// Files that fail only once written, after the rules let them through: the
// file size limit stands in for a full disk. The key file fails first; a
// certificate larger than its key fails after the key was written: either
// way nothing is left, as the two files appear together or not at all.
TEST_F(WriterInterop, GeneratorJobsReportWriteFailures) {
    struct Limited {
        const char* what;
        rlim_t limit;
        std::size_t names; // alternative names of 200 characters
        generate_stage stage;
        bool key_kept;
    };
    const Limited rows[] = {
        {"key_file", 1000, 0, generate_stage::key_file, false},
        {"certificate", 4000, 20, generate_stage::output_file, false},
    };
    for (const Limited& row : rows) {
        SCOPED_TRACE(row.what);
        generate_params params;
        params.subject.common_name = "limit.test";
        params.alt_names.assign(row.names, std::string(196, 'a') + ".test");
        params.key_path = file(std::string("limit_key_") + row.what + ".pem");
        params.output_path = file(std::string("limit_cert_") + row.what + ".pem");
        fs::remove(params.key_path);
        fs::remove(params.output_path);
        const std::uint64_t draws = generator_key_draws();
        struct rlimit saved {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = row.limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const generate_outcome out = generate_self_signed(params);
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previous);
        EXPECT_EQ(out.stage, row.stage);
        EXPECT_EQ(out.code, kWriteFailed);
        EXPECT_GE(generator_key_draws(), draws + 1);
        EXPECT_EQ(fs::exists(params.key_path), row.key_kept);
        EXPECT_FALSE(fs::exists(params.output_path));
    }
}
