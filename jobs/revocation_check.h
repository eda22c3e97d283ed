#pragma once
// Path validation with revocation, as `verify --check-revocation` and the
// viewer's "Check revocation" run it: the path found first, then each
// certificate's CRL distribution points and OCSP responders asked over the
// network (when asked to), then the path validated again with what was
// given and fetched.

#include <string>
#include <vector>

#include "pathval/inputs.h"
#include "pathval/revocation.h"
#include "pathval/validate.h"
#include "x509/read/crl_record.h"
#include "x509/read/ocsp_record.h"

struct revocation_check {
    std::vector<x509::Crl> crls; // those given (files), then those fetched
    std::vector<x509::OcspResponse> responses;
    // "http://...: timed out", one per source that gave nothing usable.
    std::vector<std::string> notes;
};

// The verdict with revocation applied: fetched for the path's certificates
// when `fetch`, and an unanswered certificate a failure when `required`.
pathval::Verdict validate_with_revocation(const pathval::LoadedInputs& inputs,
                                          pathval::Options options, bool fetch, bool required,
                                          revocation_check* check);

// What the gathered sources say of the certificate under its issuer at
// `at`, as the viewer shows it: "good", "revoked on ... (reason)" or
// "unknown: no current answer".
pathval::RevocationFinding path_revocation_status(const x509::Certificate& cert,
                                                  const x509::Certificate& issuer,
                                                  const revocation_check& check, std::int64_t at);
std::string revocation_status_text(const pathval::RevocationFinding& finding);
