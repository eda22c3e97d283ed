/*
 * Validates a path in one or two passes. The first pass runs without revocation data, only to
 * learn the path. Then each certificate on it is fetched for, with the next one as its issuer. The
 * second pass validates again with the given and fetched CRLs and OCSP responses. The file also
 * reports one certificate's status and its text.
 */
#include "jobs/revocation_check.h"

#include "server/revocation_fetch.h"

pathval::Verdict validate_with_revocation(const pathval::LoadedInputs& inputs,
                                          pathval::Options options, bool fetch, bool required,
                                          revocation_check* check) {
    // The first pass must ignore revocation, whatever the caller put in options.
    options.revocation = nullptr;
    // Nothing is fetched when the target itself failed to load (nonzero target_code).
    if (fetch && inputs.target_code == 0) {
        // Which URLs to ask depends on the path, so it is found first.
        const pathval::Verdict first = pathval::validate_loaded(inputs, options);
        server::RevocationFetcher fetcher(server::FetchLimits{});
        // Pairs each certificate with the next as its issuer: a path of leaf, intermediate and
        // root gives two pairs, and an empty path gives none.
        for (std::size_t k = 0; k + 1 < first.path.size(); ++k)
            fetcher.fetch(*first.path[k].cert, *first.path[k + 1].cert, &check->crls,
                          &check->responses);
        check->notes = fetcher.notes();
    }
    // Points into this frame, so it is only used by the validation on the next lines.
    const pathval::RevocationInputs revocation{check->crls, check->responses, required};
    options.revocation = &revocation;
    return pathval::validate_loaded(inputs, options);
}

pathval::RevocationFinding path_revocation_status(const x509::Certificate& cert,
                                                  const x509::Certificate& issuer,
                                                  const revocation_check& check, std::int64_t at) {
    const pathval::RevocationInputs revocation{check.crls, check.responses, false};
    return pathval::revocation_status(cert, issuer, revocation, at);
}

std::string revocation_status_text(const pathval::RevocationFinding& finding) {
    switch (finding.state) {
    case pathval::RevocationState::good:
        return finding.from_ocsp ? "good (OCSP)" : "good (CRL)";
    case pathval::RevocationState::revoked:
        return pathval::revoked_text(finding);
    case pathval::RevocationState::unknown:
        break;
    }
    return "unknown: no current answer";
}
