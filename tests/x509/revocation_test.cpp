// CRLs and OCSP messages: what the writer makes is judged by openssl and
// python3-cryptography, what the readers accept is what those tools make,
// and hostile bytes are refused without a crash.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "der/oids.h"
#include "keys/key_reader.h"
#include "keys/private_key.h"
#include "support/command.h"
#include "x509/openssl_kit.h"
#include "x509/read/cert_files.h"
#include "x509/read/crl_record.h"
#include "x509/read/ocsp_record.h"
#include "x509/read/result_codes.h"
#include "x509/write/cert_extensions.h"
#include "x509/write/crl_writer.h"
#include "x509/write/ocsp_writer.h"
#include "x509/write/result_codes.h"

namespace {

// Path to the openssl binary, fixed at build time; every openssl command below starts with it.
const std::string kOpenssl = CERTIVANE_OPENSSL;
// Every CRL time is an offset from this fixed instant, so the times read back can be compared
// exactly with the times written.
constexpr std::int64_t kNow = 1797000000; // 2026-12-12
// Subject, lifetime and extensions handed to kit_cert for each CA; the keyUsage lets the CA sign
// both certificates and CRLs.
constexpr char kCaArgs[] = "-subj '/CN=Revocation Test CA' -days 3650 "
                           "-addext basicConstraints=critical,CA:TRUE "
                           "-addext keyUsage=critical,keyCertSign,cRLSign";

// One CA in three forms: the certificate's file path for openssl's -CAfile and -issuer options,
// the parsed certificate for our reader's checks, and the private key the writers sign with.
struct TestCa {
    std::string cert_path;
    x509::Certificate cert;
    keys::PrivateKey key;
};

// Builds each CA kind once and caches it in a function-local static map, so later tests reuse the
// same files and key. Returned references stay valid because std::map never moves its nodes on
// insert. Read failures are only EXPECTs, so the test goes on, but certs.at(0) throws if the file
// held no certificate.
const TestCa& test_ca(const std::string& kind) {
    static std::map<std::string, TestCa> made;
    auto found = made.find(kind);
    if (found != made.end())
        return found->second;
    TestCa ca;
    ca.cert_path = kit_cert(kind, kCaArgs);
    std::vector<x509::Certificate> certs;
    EXPECT_EQ(x509::read_certificate_file(ca.cert_path, &certs), 0);
    ca.cert = certs.at(0);
    EXPECT_EQ(keys::read_private_key_file(kit_key(kind), &ca.key), 0);
    return made.emplace(kind, std::move(ca)).first->second;
}

// Hands the bytes to kit_write as a raw string and returns the path it reports.
std::string write_bytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    return kit_write(name, std::string(bytes.begin(), bytes.end()));
}

// Reads the whole file in binary mode; a file that cannot be opened yields an empty vector.
std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Three entries covering the writer's cases: entry 0 has a reason and an invalidity date, entry 1
// has neither, and entry 2 has a 16-byte serial and a different reason. Later checks look these
// entries up by position and by serial.
std::vector<crl_entry> sample_entries() {
    std::vector<crl_entry> entries(3);
    entries[0].serial = {0x01, 0x23};
    entries[0].revoked_at = kNow - 3600;
    entries[0].reason = der::RevocationReason::key_compromise;
    entries[0].invalidity = kNow - 86400;
    entries[1].serial = {0x00, 0x80, 0x11}; // top bit set: a leading zero
    entries[1].revoked_at = kNow - 60;
    entries[2].serial = {0x7F, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                         0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    entries[2].revoked_at = kNow;
    entries[2].reason = der::RevocationReason::certificate_hold;
    return entries;
}

// Fills crl_parts from the CA's certificate, using its subject as issuer and its subject key id as
// authority key id, then signs with the CA key. nextUpdate is always seven days (604800 s) after
// thisUpdate. A build failure is only an EXPECT, so the caller still gets whatever der holds.
std::vector<std::uint8_t> make_crl(const TestCa& ca, x509::SigAlg algorithm,
                                   std::span<const crl_entry> entries, std::uint64_t number,
                                   std::int64_t this_update = kNow) {
    // n is kept in a local so its bytes outlive the build_crl call that reads parts.
    const std::vector<std::uint8_t> n = unsigned_integer_content(number);
    crl_parts parts;
    parts.algorithm = algorithm;
    parts.issuer = ca.cert.bytes(ca.cert.subject.der);
    parts.authority_key_id = ca.cert.bytes(ca.cert.extensions.subject_key_id);
    parts.this_update = this_update;
    parts.next_update = this_update + 7 * 86400;
    parts.crl_number = n;
    parts.entries = entries;
    std::vector<std::uint8_t> der;
    EXPECT_EQ(build_crl(parts, ca.key, &der), 0);
    return der;
}

struct SignCase {
    const char* key;
    x509::SigAlg algorithm;
};

// Each signature scheme the writers are checked with; rsa2048 appears twice so that one key covers
// both PKCS#1 v1.5 and PSS.
const SignCase kSignCases[] = {
    {"rsa2048", x509::SigAlg::rsa_pkcs1_sha256},
    {"rsa2048", x509::SigAlg::rsa_pss_sha256},
    {"p256", x509::SigAlg::ecdsa_sha256},
    {"p384", x509::SigAlg::ecdsa_sha384},
};

// openssl verifies each CRL under the CA and reads every field we wrote;
// our reader gives them back and checks the signature too.
TEST(Crl, WrittenCrlsVerifyWithOpensslAndReadBack) {
    const std::vector<crl_entry> entries = sample_entries();
    for (const SignCase& c : kSignCases) {
        SCOPED_TRACE(c.key);
        const TestCa& ca = test_ca(c.key);
        // 4660 is 0x1234, so the CRL number needs two content bytes with the top bit clear. The
        // crl_number size check below expects exactly that, and openssl prints the number in
        // decimal.
        const std::vector<std::uint8_t> der = make_crl(ca, c.algorithm, entries, 4660);
        const std::string path = write_bytes(std::string("crl_") + c.key + ".der", der);
        const std::string text = run_command(kOpenssl + " crl -inform DER -in " + path +
                                             " -CAfile " + ca.cert_path + " -noout -text 2>&1");
        // "verify OK" appears only because -CAfile names the signing CA; the other lines show that
        // openssl parsed each extension and entry.
        EXPECT_NE(text.find("verify OK"), std::string::npos) << text;
        EXPECT_NE(text.find("CRL Number"), std::string::npos) << text;
        EXPECT_NE(text.find("4660"), std::string::npos) << text;
        EXPECT_NE(text.find("Serial Number: 0123"), std::string::npos) << text;
        EXPECT_NE(text.find("Key Compromise"), std::string::npos) << text;
        EXPECT_NE(text.find("Certificate Hold"), std::string::npos) << text;
        EXPECT_NE(text.find("Invalidity Date"), std::string::npos) << text;
        // Entry 1's leading zero does not appear in openssl's output, so 0x00 0x80 0x11 shows as
        // 8011.
        EXPECT_NE(text.find("Serial Number: 8011"), std::string::npos) << text;

        x509::Crl crl;
        // read_crl only parses; the signature is checked separately by verify_crl_signature.
        ASSERT_EQ(x509::read_crl(der, &crl), 0);
        EXPECT_EQ(crl.version, 2u);
        EXPECT_EQ(crl.this_update, kNow);
        EXPECT_EQ(crl.next_update, kNow + 7 * 86400);
        ASSERT_EQ(crl.entries.size(), 3u);
        EXPECT_EQ(crl.entries[0].reason, der::RevocationReason::key_compromise);
        EXPECT_EQ(crl.entries[0].invalidity, kNow - 86400);
        // Entry 1 was written without a reason, so none is read back.
        EXPECT_FALSE(crl.entries[1].reason.has_value());
        EXPECT_EQ(crl.entries[2].revoked_at, kNow);
        const std::vector<std::uint8_t> serial = {0x00, 0x80, 0x11};
        // find takes the serial with its leading zero, exactly as it was written; a serial absent
        // from the list gives nullptr.
        EXPECT_NE(crl.find(serial), nullptr);
        EXPECT_EQ(crl.find(std::vector<std::uint8_t>{0x01}), nullptr);
        EXPECT_EQ(crl.bytes(crl.crl_number).size(), 2u);
        EXPECT_FALSE(crl.authority_key_id.empty());
        EXPECT_EQ(x509::verify_crl_signature(crl, ca.cert), 0);

        // One bit changed in the signed body: the signature no longer holds.
        std::vector<std::uint8_t> altered = der;
        // Flips one bit just past the first entry's serial offset, inside the signed body.
        // read_crl still accepts the bytes, so only the signature check can catch the change.
        altered[crl.entries[0].serial.offset + 1] ^= 0x01;
        x509::Crl bad;
        ASSERT_EQ(x509::read_crl(altered, &bad), 0);
        EXPECT_EQ(x509::verify_crl_signature(bad, ca.cert), kVerifySignatureMismatch);
    }
}

// python3-cryptography reads the list and checks its signature.
TEST(Crl, PythonCryptographyLoadsAndVerifies) {
    const TestCa& ca = test_ca("p256");
    const std::vector<crl_entry> entries = sample_entries();
    const std::string path =
        write_bytes("crl_python.der", make_crl(ca, x509::SigAlg::ecdsa_sha256, entries, 7));
    // The script asserts the signature, then prints the CRL number, the entry count and the reason
    // name of serial 0x0123. argv[1] is the DER list and argv[2] is the CA certificate, read as
    // PEM.
    const std::string script =
        "import sys\n"
        "from cryptography import x509\n"
        "crl = x509.load_der_x509_crl(open(sys.argv[1],'rb').read())\n"
        "ca = x509.load_pem_x509_certificate(open(sys.argv[2],'rb').read())\n"
        "assert crl.is_signature_valid(ca.public_key())\n"
        "n = crl.extensions.get_extension_for_class(x509.CRLNumber).value.crl_number\n"
        "r = crl.get_revoked_certificate_by_serial_number(0x0123)\n"
        "reason = r.extensions.get_extension_for_class(x509.CRLReason).value.reason.name\n"
        "print(n, len(list(crl)), reason)\n";
    const std::string script_path = kit_write("crl_check.py", script);
    const std::string out = run_command(std::string(CERTIVANE_PYTHON) + " " + script_path + " " +
                                        path + " " + ca.cert_path);
    // 7 is the number passed to make_crl, 3 is the count of sample entries, and key_compromise is
    // entry 0's reason.
    EXPECT_EQ(out, "7 3 key_compromise\n");
}

// A list without entries leaves revokedCertificates out; openssl ca
// -gencrl's lists (the reverse direction) read and verify.
TEST(Crl, EmptyListAndOpensslGeneratedList) {
    const TestCa& ca = test_ca("rsa2048");
    // With an empty span of entries the list must still build, read back with no entries and
    // verify.
    const std::vector<std::uint8_t> empty = make_crl(ca, x509::SigAlg::rsa_pkcs1_sha256, {}, 1);
    x509::Crl crl;
    ASSERT_EQ(x509::read_crl(empty, &crl), 0);
    EXPECT_TRUE(crl.entries.empty());
    EXPECT_EQ(x509::verify_crl_signature(crl, ca.cert), 0);

    // openssl ca with one revoked entry in its index.
    const std::string dir = kit_dir() + "/openssl_ca";
    // Creates an empty index and a starting crlnumber for openssl ca; the one revoked index line
    // is then written through kit_write under the same relative path.
    run_command("mkdir -p " + dir + " && : > " + dir + "/index.txt && echo 01 > " + dir +
                "/crlnumber");
    kit_write("openssl_ca/index.txt",
              "R\t301231235959Z\t260101000000Z,keyCompromise\t0ABC\tunknown\t/CN=gone.example\n");
    // A minimal config holding only what openssl ca -gencrl reads here: the database, the
    // crlnumber file, the digest and the CRL lifetime.
    const std::string config =
        kit_write("openssl_ca/ca.cnf", "[ca]\ndefault_ca=d\n[d]\ndatabase=" + dir +
                                           "/index.txt\ncrlnumber=" + dir +
                                           "/crlnumber\ndefault_md=sha256\ndefault_crl_days=30\n");
    // openssl's output is not checked here; a failure shows up as read_crl_file finding no file or
    // no list.
    run_command(kOpenssl + " ca -batch -config " + config + " -gencrl -cert " + ca.cert_path +
                " -keyfile " + kit_key("rsa2048") + " -out " + dir + "/crl.pem 2>&1");
    std::vector<x509::Crl> read;
    ASSERT_EQ(x509::read_crl_file(dir + "/crl.pem", &read), 0);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(x509::verify_crl_signature(read[0], ca.cert), 0);
    ASSERT_EQ(read[0].entries.size(), 1u);
    EXPECT_EQ(read[0].entries[0].reason, der::RevocationReason::key_compromise);
    // Index serial 0ABC comes back as the two bytes 0x0A 0xBC.
    EXPECT_NE(read[0].find(std::vector<std::uint8_t>{0x0A, 0xBC}), nullptr);
}

// Every cut of a CRL and every single-byte change is read or refused,
// never past its bytes (the sanitizer build watches), and the structural
// rules hold.
TEST(Crl, HostileBytesAreRefused) {
    const TestCa& ca = test_ca("p256");
    const std::vector<crl_entry> entries = sample_entries();
    const std::vector<std::uint8_t> der = make_crl(ca, x509::SigAlg::ecdsa_sha256, entries, 9);
    x509::Crl crl;
    // Every strict prefix, down to zero bytes, must fail to parse.
    for (std::size_t cut = 0; cut < der.size(); ++cut)
        EXPECT_NE(x509::read_crl(std::span(der.data(), cut), &crl), 0) << cut;
    // The result is ignored because a flipped byte may still parse; only a crash or an overread
    // under the sanitizer counts as a failure here.
    for (std::size_t at = 0; at < der.size(); ++at) {
        std::vector<std::uint8_t> changed = der;
        changed[at] ^= 0xFF;
        x509::read_crl(changed, &crl);
    }
    // A reason code that does not exist (7) is refused, not read as another.
    crl_entry entry;
    entry.serial = {0x05};
    entry.revoked_at = kNow;
    entry.reason = der::RevocationReason::key_compromise;
    // A single entry with a reason, so exactly one reason extension exists for the search to find.
    std::vector<std::uint8_t> seven =
        make_crl(ca, x509::SigAlg::ecdsa_sha256, std::span(&entry, 1), 2);
    // Byte pattern searched for in the encoded list; it ends in the single byte that holds the
    // entry's reason.
    const std::uint8_t reason_ext[] = {0x06, 0x03, 0x55, 0x1D, 0x15, 0x04, 0x03, 0x0A, 0x01, 0x01};
    auto at = std::search(seven.begin(), seven.end(), std::begin(reason_ext), std::end(reason_ext));
    ASSERT_NE(at, seven.end());
    // at[9] is the last of the ten pattern bytes. Only that byte changes, so the rest of the list
    // still parses and the refusal comes from the reason check.
    at[9] = 7;
    EXPECT_EQ(x509::read_crl(seven, &crl), kCrlBadEntry);
    // Entries the writer cannot write are refused before anything is signed.
    crl_entry negative = entry;
    // 0x80 alone has its top bit set, so as a DER integer it would read as negative; build_crl
    // must refuse it rather than sign it.
    negative.serial = {0x80};
    std::vector<std::uint8_t> out;
    crl_parts parts;
    parts.algorithm = x509::SigAlg::ecdsa_sha256;
    parts.issuer = ca.cert.bytes(ca.cert.subject.der);
    const std::vector<std::uint8_t> one = {0x01};
    parts.crl_number = one;
    parts.entries = std::span(&negative, 1);
    EXPECT_EQ(build_crl(parts, ca.key, &out), kCrlBadInput);
    parts.entries = {};
    parts.algorithm = x509::SigAlg::rsa_pkcs1_sha256; // not what a P-256 key signs with
    // Only a nonzero result is required; the check asks for no particular code for the mismatch
    // between key and algorithm.
    EXPECT_NE(build_crl(parts, ca.key, &out), 0);
}

// The requests openssl makes (SHA-1 and SHA-256 CertIDs, with a nonce) are
// read; an answer written for them is verified by openssl ocsp and by our
// reader.
TEST(Ocsp, OpensslRequestsAndOurResponses) {
    // openssl judges the answer's times against its own clock.
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    // The PSS case is skipped, so only the PKCS#1 RSA and ECDSA cases get OCSP answers here.
    for (const SignCase& c : kSignCases) {
        if (c.algorithm == x509::SigAlg::rsa_pss_sha256)
            continue;
        SCOPED_TRACE(c.key);
        const TestCa& ca = test_ca(c.key);
        // Each CA gets two requests, one with SHA-1 CertID hashes and one with SHA-256.
        for (const char* digest : {"-sha1", "-sha256"}) {
            const std::string req = kit_dir() + "/req_" + c.key + digest + ".der";
            // With -reqout, openssl ocsp only writes the request: serials 0x0123 and then 0x4567,
            // plus the nonce openssl adds by default, which the nonce assertion relies on.
            run_command(kOpenssl + " ocsp " + digest + " -issuer " + ca.cert_path +
                        " -serial 0x0123 -serial 0x4567 -reqout " + req + " 2>&1");
            x509::OcspRequest request;
            ASSERT_EQ(x509::read_ocsp_request(read_bytes(req), &request), 0);
            ASSERT_EQ(request.ids.size(), 2u);
            ASSERT_TRUE(request.nonce.has_value());
            const std::vector<std::uint8_t> serial = {0x01, 0x23};
            // The same call must match both SHA-1 and SHA-256 CertIDs; ids[1] names 0x4567, so it
            // fails against 0x0123.
            EXPECT_TRUE(x509::cert_id_matches(request.ids[0], request.der, ca.cert, serial));
            EXPECT_FALSE(x509::cert_id_matches(request.ids[1], request.der, ca.cert, serial));

            std::vector<ocsp_single_answer> answers(2);
            // Each answer copies its CertID bytes straight from the request, so openssl can pair
            // each answer with its serial.
            answers[0].cert_id = request.bytes(request.ids[0].whole);
            answers[0].status = ocsp_cert_status::revoked;
            answers[0].revoked_at = now - 100;
            answers[0].reason = der::RevocationReason::superseded;
            answers[0].this_update = now;
            answers[0].next_update = now + 3600;
            answers[1].cert_id = request.bytes(request.ids[1].whole);
            answers[1].status = ocsp_cert_status::good;
            answers[1].this_update = now;
            // The responder is named by the SHA-1 hash of the CA's public key bytes, whichever
            // digest the CertIDs used.
            const std::vector<std::uint8_t> key_hash =
                x509::cert_id_digest(x509::HashAlg::sha1, ca.cert.bytes(ca.cert.key.key));
            ocsp_response_parts parts;
            parts.algorithm = c.algorithm;
            parts.responder_key_hash = key_hash;
            parts.produced_at = now;
            parts.answers = answers;
            // The request's nonce is echoed back into the response.
            parts.nonce = request.bytes(*request.nonce);
            std::vector<std::uint8_t> response;
            ASSERT_EQ(build_ocsp_response(parts, ca.key, &response), 0);
            const std::string resp = write_bytes(std::string("resp_") + c.key + digest, response);
            // A second openssl run rebuilds the same request and checks the saved response against
            // it. -no_nonce keeps it from expecting a fresh nonce of its own, and no WARNING may
            // appear in its output.
            const std::string text =
                run_command(kOpenssl + " ocsp " + digest + " -issuer " + ca.cert_path +
                            " -serial 0x0123 -serial 0x4567 -no_nonce -respin " + resp +
                            " -CAfile " + ca.cert_path + " -resp_text 2>&1");
            EXPECT_NE(text.find("Response verify OK"), std::string::npos) << text;
            EXPECT_NE(text.find("0x0123: revoked"), std::string::npos) << text;
            EXPECT_NE(text.find("Reason: superseded"), std::string::npos) << text;
            EXPECT_NE(text.find("0x4567: good"), std::string::npos) << text;
            EXPECT_EQ(text.find("WARNING"), std::string::npos) << text;

            x509::OcspResponse read;
            ASSERT_EQ(x509::read_ocsp_response(response, &read), 0);
            ASSERT_EQ(read.responses.size(), 2u);
            EXPECT_EQ(read.responses[0].status, x509::CertStatus::revoked);
            EXPECT_EQ(read.responses[0].reason, der::RevocationReason::superseded);
            EXPECT_EQ(read.responses[1].status, x509::CertStatus::good);
            // Answer 1 was written without nextUpdate, so none is read back.
            EXPECT_FALSE(read.responses[1].next_update.has_value());
            ASSERT_TRUE(read.nonce.has_value());
            const auto echoed = read.bytes(*read.nonce), asked = request.bytes(*request.nonce);
            // The echoed nonce and the requested nonce are compared byte for byte, each taken from
            // its own message's bytes.
            EXPECT_TRUE(std::equal(echoed.begin(), echoed.end(), asked.begin(), asked.end()));
            // Verifies under the issuing CA at the same now the answers were built with; the
            // rsa3072 CA's certificate did not sign them and must fail.
            EXPECT_EQ(x509::verify_ocsp_response(read, ca.cert, now), 0);
            EXPECT_NE(x509::verify_ocsp_response(read, test_ca("rsa3072").cert, now), 0);
        }
    }
}

// The error statuses carry no body; requests cut or changed anywhere are
// read or refused, never past their bytes; the count and nonce bounds hold.
TEST(Ocsp, ErrorResponsesAndHostileRequests) {
    // Error statuses given by number; each is built without a body and must read back with the
    // same status value.
    for (const std::uint8_t status :
         {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}, std::uint8_t{6}}) {
        x509::OcspResponse r;
        ASSERT_EQ(x509::read_ocsp_response(ocsp_error_response(status), &r), 0);
        EXPECT_EQ(static_cast<std::uint8_t>(r.status), status);
    }
    const TestCa& ca = test_ca("p256");
    const std::string req = kit_dir() + "/req_hostile.der";
    // A one-serial request made by openssl is the seed for the cut and flip loops below.
    run_command(kOpenssl + " ocsp -issuer " + ca.cert_path + " -serial 5 -reqout " + req + " 2>&1");
    const std::vector<std::uint8_t> der = read_bytes(req);
    x509::OcspRequest request;
    for (std::size_t cut = 0; cut < der.size(); ++cut)
        EXPECT_NE(x509::read_ocsp_request(std::span(der.data(), cut), &request), 0);
    for (std::size_t at = 0; at < der.size(); ++at) {
        std::vector<std::uint8_t> changed = der;
        changed[at] ^= 0xFF;
        x509::read_ocsp_request(changed, &request);
    }
    // More CertIDs than a responder answers.
    std::vector<std::vector<std::uint8_t>> ids(
        x509::kMaxOcspRequests + 1,
        build_cert_id(oid::kSha1, std::vector<std::uint8_t>(20), std::vector<std::uint8_t>(20),
                      std::vector<std::uint8_t>{1}));
    // One more CertID than kMaxOcspRequests, all identical, with 20-byte zero hashes and serial 1,
    // must be refused with kOcspTooManyRequests.
    EXPECT_EQ(x509::read_ocsp_request(build_ocsp_request(ids, {}), &request), kOcspTooManyRequests);
    ids.resize(1);
    const std::uint8_t nonce[4] = {1, 2, 3, 4};
    // With one CertID and a 4-byte nonce the request reads; the stored nonce span is 6 bytes, two
    // more than the nonce given.
    ASSERT_EQ(x509::read_ocsp_request(build_ocsp_request(ids, nonce), &request), 0);
    ASSERT_TRUE(request.nonce.has_value());
    EXPECT_EQ(request.bytes(*request.nonce).size(), 6u);
}

} // namespace
