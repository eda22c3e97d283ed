#include "server/revocation_fetch.h"

#include <algorithm>

#include "base/random_source.h"
#include "der/oids.h"
#include "x509/read/cert_files.h"
#include "x509/write/ocsp_writer.h"

namespace server {

namespace {

// Keeps only URI-kind names, as raw bytes taken from the certificate.
std::vector<std::string> uris(const x509::Certificate& c,
                              const std::vector<x509::GeneralName>& names) {
    std::vector<std::string> out;
    for (const x509::GeneralName& n : names)
        if (n.kind == x509::GeneralNameKind::uri) {
            const auto bytes = c.bytes(n.value);
            out.emplace_back(bytes.begin(), bytes.end());
        }
    return out;
}

} // namespace

void RevocationFetcher::fetch(const x509::Certificate& cert, const x509::Certificate& issuer,
                              std::vector<x509::Crl>* crls,
                              std::vector<x509::OcspResponse>* responses) {
    for (const x509::DistributionPoint& point : cert.extensions.crl_distribution_points)
        for (const std::string& url : uris(cert, point.full_name)) {
            if (url.rfind("http://", 0) != 0)
                continue;
            auto known = crls_.find(url);
            // The first time a URL is seen it is fetched. Even a failed fetch stores an empty
            // list, so the URL is neither fetched nor noted again on later calls.
            if (known == crls_.end()) {
                std::vector<x509::Crl> read;
                const FetchResult got = http_fetch(url, {}, {}, limits_);
                if (!got.ok()) {
                    notes_.push_back(
                        url + ": " +
                        (got.error.empty() ? "HTTP " + std::to_string(got.status) : got.error));
                } else if (x509::crls_from_bytes(got.body, &read) != 0) {
                    notes_.push_back(url + ": not a CRL");
                    // Cleared so that no CRL is kept from a body that did not read.
                    read.clear();
                }
                known = crls_.emplace(url, std::move(read)).first;
            }
            // The cached CRLs are appended on every call, so a URL seen again still contributes
            // its CRLs.
            crls->insert(crls->end(), known->second.begin(), known->second.end());
        }

    std::vector<std::string> responders;
    for (const x509::AccessDescription& a : cert.extensions.authority_info_access)
        if (oid::equals(cert.bytes(a.method), oid::kAccessOcsp) &&
            a.location.kind == x509::GeneralNameKind::uri) {
            const auto bytes = cert.bytes(a.location.value);
            responders.emplace_back(bytes.begin(), bytes.end());
        }
    if (responders.empty())
        return;
    // One CertID: SHA-1 hashes of the issuer's subject name and key, plus the certificate's
    // serial.
    const std::vector<std::vector<std::uint8_t>> ids = {build_cert_id(
        oid::kSha1, x509::cert_id_digest(x509::HashAlg::sha1, issuer.bytes(issuer.subject.der)),
        x509::cert_id_digest(x509::HashAlg::sha1, issuer.bytes(issuer.key.key)),
        cert.bytes(cert.serial))};
    std::uint8_t nonce[16] = {};
    // If the system random source fails, the request goes out without a nonce.
    const bool with_nonce = base::system_random(nonce, sizeof nonce);
    const std::vector<std::uint8_t> request = build_ocsp_request(
        ids, with_nonce ? std::span<const std::uint8_t>(nonce) : std::span<const std::uint8_t>());
    // The same request, and so the same nonce, is sent to every responder.
    for (const std::string& url : responders) {
        if (url.rfind("http://", 0) != 0)
            continue;
        const FetchResult got = http_fetch(url, request, "application/ocsp-request", limits_);
        x509::OcspResponse response;
        if (!got.ok()) {
            notes_.push_back(
                url + ": " +
                (got.error.empty() ? "HTTP " + std::to_string(got.status) : got.error));
        } else if (x509::read_ocsp_response(got.body, &response) != 0) {
            notes_.push_back(url + ": not an OCSP response");
        } else if (response.status != x509::OcspStatus::successful) {
            // A non-successful status is noted by its numeric value.
            notes_.push_back(url + ": OCSP status " +
                             std::to_string(static_cast<int>(response.status)));
        } else {
            // A responder that echoes a nonce must echo ours; one that
            // answers from its cache echoes none.
            if (response.nonce) {
                const auto echoed = response.bytes(*response.nonce);
                // The extnValue holds OCTET STRING { nonce }.
                if (echoed.size() != sizeof nonce + 2 ||
                    !std::equal(echoed.begin() + 2, echoed.end(), nonce)) {
                    notes_.push_back(url + ": the answer does not carry our nonce");
                    // An answer with the wrong nonce is discarded, and the next responder is
                    // tried.
                    continue;
                }
            }
            responses->push_back(std::move(response));
        }
    }
}

} // namespace server
