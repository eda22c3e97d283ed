#pragma once
// What `verify --check-revocation` gathers from the network for one
// certificate: the CRLs of its distribution points and its OCSP
// responders' answers, over plain HTTP within the fetch limits. Each URL is
// fetched once per run; what cannot be fetched or read is noted, not fatal:
// whether a missing answer fails the check is the validator's rule.

#include <map>
#include <string>
#include <vector>

#include "server/http_client.h"
#include "x509/read/cert_record.h"
#include "x509/read/crl_record.h"
#include "x509/read/ocsp_record.h"

namespace server {

class RevocationFetcher {
  public:
    explicit RevocationFetcher(FetchLimits limits) : limits_(limits) {}

    // Appends the CRLs and OCSP responses found for the certificate.
    void fetch(const x509::Certificate& cert, const x509::Certificate& issuer,
               std::vector<x509::Crl>* crls, std::vector<x509::OcspResponse>* responses);

    // "http://...: timed out", one per source that gave nothing usable.
    const std::vector<std::string>& notes() const { return notes_; }

  private:
    FetchLimits limits_;
    std::map<std::string, std::vector<x509::Crl>> crls_; // by URL
    std::vector<std::string> notes_;
};

} // namespace server
