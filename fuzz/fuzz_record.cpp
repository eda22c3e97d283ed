// The record readers and the signature entry point. The first input byte
// chooses what the rest is:
//   0: a DER certificate, read into a record at both levels, then verified
//      with the fixed issuer "Fuzz Root" and with its own key;
//   1: a DER request, read at both levels and verified with its own key;
//   2: the contents of a certificate or request file (PEM blocks or DER);
//   3: a signature check on fuzzed bytes with the fixed issuer's key: the
//      next byte picks the algorithm, the one after it how many of the
//      remaining bytes are signed; the rest is the signature.
// Every span of a record must lie inside its own bytes, and the two levels
// must agree: what the strict reader accepts reads as readable without a
// defect, what the readable reader refuses the strict one refuses, and a
// readable record's first defect is the strict reader's code.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "der/sig_algs.h"
#include "temp_dir.h"
#include "x509/read/cert_files.h"
#include "x509/read/signature_check.h"
#include "x509/read/verify_signature.h"

namespace {

x509::Certificate& issuer() {
    static x509::Certificate record;
    return record;
}

void require(bool condition) {
    if (!condition)
        __builtin_trap();
}

void inside(const std::vector<std::uint8_t>& der, x509::Span s) {
    require(s.offset <= der.size() && s.length <= der.size() - s.offset);
}

void check_name(const std::vector<std::uint8_t>& der, const x509::Name& name) {
    inside(der, name.der);
    for (const x509::NameAttribute& a : name.attributes) {
        inside(der, a.type);
        inside(der, a.value);
    }
}

void check_key(const std::vector<std::uint8_t>& der, const x509::PublicKey& key) {
    for (x509::Span s : {key.spki, key.oid, key.parameters, key.key, key.modulus, key.exponent,
                         key.curve_oid, key.point})
        inside(der, s);
}

void check_extensions(const std::vector<std::uint8_t>& der, const x509::Extensions& e) {
    for (const x509::Extension& ext : e.all) {
        inside(der, ext.oid);
        inside(der, ext.value);
    }
    for (const x509::GeneralName& g : e.subject_alt_name)
        inside(der, g.value);
    for (const x509::GeneralSubtree& t : e.name_constraints.permitted)
        inside(der, t.base.value);
    for (const x509::AccessDescription& a : e.authority_info_access)
        inside(der, a.location.value);
    inside(der, e.subject_key_id);
    inside(der, e.authority_key_id.key_id);
}

void check_certificate(const x509::Certificate& cert) {
    for (x509::Span s : {cert.tbs, cert.serial, cert.signature_algorithm_der, cert.signature,
                         cert.issuer_unique_id, cert.subject_unique_id})
        inside(cert.der, s);
    check_name(cert.der, cert.issuer);
    check_name(cert.der, cert.subject);
    check_key(cert.der, cert.key);
    check_extensions(cert.der, cert.extensions);
    require(cert.version >= 1 && cert.version <= 3);
    (void)x509::verify_certificate_signature(cert, issuer());
    (void)x509::verify_certificate_signature(cert, cert);
    (void)issuer_file_name(cert);
}

void check_levels(std::int32_t strict, std::int32_t readable,
                  const std::vector<x509::Defect>& defects) {
    if (readable != 0) {
        require(strict != 0);
        return;
    }
    require(strict == (defects.empty() ? 0 : defects.front().code));
}

void check_request(const x509::Request& request) {
    for (x509::Span s :
         {request.info, request.attributes, request.signature_algorithm_der, request.signature})
        inside(request.der, s);
    check_name(request.der, request.subject);
    check_key(request.der, request.key);
    check_extensions(request.der, request.extensions);
    (void)x509::verify_request_signature(request);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string pem = certivane_fuzz::read_file(CERTIVANE_FUZZ_DIR "/fixtures/issuer.pem");
    std::vector<x509::Certificate> certs;
    const std::vector<std::uint8_t> bytes(pem.begin(), pem.end());
    if (x509::certificates_from_bytes(bytes, &certs) != 0)
        std::abort();
    issuer() = certs.front();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // An exact block, so that a read past the input is reported.
    const std::vector<std::uint8_t> rest(data + 1, data + size);
    switch (data[0] % 4) {
    case 0: {
        x509::Certificate cert, readable;
        const std::int32_t strict = x509::read_certificate(rest, &cert);
        if (strict == 0)
            check_certificate(cert);
        const std::int32_t shown = x509::read_certificate(rest, &readable, x509::Reading::readable);
        if (shown == 0)
            check_certificate(readable);
        check_levels(strict, shown, x509::certificate_defects(readable));
        break;
    }
    case 1: {
        x509::Request request, readable;
        const std::int32_t strict = x509::read_request(rest, &request);
        if (strict == 0)
            check_request(request);
        const std::int32_t shown = x509::read_request(rest, &readable, x509::Reading::readable);
        if (shown == 0)
            check_request(readable);
        check_levels(strict, shown, x509::request_defects(readable));
        break;
    }
    case 2: {
        std::vector<x509::Certificate> certs;
        if (x509::certificates_from_bytes(rest, &certs) == 0)
            for (const x509::Certificate& cert : certs)
                check_certificate(cert);
        x509::Request request;
        if (x509::request_from_bytes(rest, &request) == 0)
            check_request(request);
        break;
    }
    default: {
        if (rest.size() < 2)
            break;
        const std::span<const x509::SigAlgDetails> table = x509::sig_alg_table();
        const x509::SigAlg algorithm = table[rest[0] % table.size()].id;
        const std::span<const std::uint8_t> body(rest.data() + 2, rest.size() - 2);
        const std::size_t signed_length = std::min<std::size_t>(rest[1], body.size());
        const std::int32_t rc =
            x509::verify_signature(algorithm, body.first(signed_length),
                                   body.subspan(signed_length), issuer().key, issuer().der);
        require(rc != 0 || x509::sig_alg_details(algorithm).verifiable);
    }
    }
    return 0;
}
