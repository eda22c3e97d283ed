#pragma once
// Will TLS clients accept this certificate as a server certificate, or as
// a CA certificate when it is one? The rules that browsers and other
// clients apply to a leaf or a CA, the web PKI profile's among them, each judged from
// the record with pass, warn or fail and the clients that enforce it. The
// window's acceptance panel and `certivane-cli lint` both show this list.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "x509/read/cert_record.h"

namespace inspect {

enum class RuleVerdict : std::uint8_t { pass, warn, fail };

struct AcceptanceRule {
    std::string_view id;          // "subject_alt_name": stable, for scripts
    std::string_view title;       // what the rule asks
    std::string_view enforced_by; // who refuses a certificate that breaks it
};

struct RuleResult {
    const AcceptanceRule* rule = nullptr;
    RuleVerdict verdict = RuleVerdict::pass;
    std::string detail; // why, for this certificate
};

// Every rule for a server certificate, in the order they are shown.
std::span<const AcceptanceRule> acceptance_rules();
// Every rule for a CA certificate.
std::span<const AcceptanceRule> ca_acceptance_rules();

// Each server rule judged for the certificate at `now` (seconds since 1970,
// UTC).
std::vector<RuleResult> check_acceptance(const x509::Certificate& cert, std::int64_t now);
// Each CA rule judged for the certificate.
std::vector<RuleResult> check_ca_acceptance(const x509::Certificate& cert, std::int64_t now);

// A certificate whose basicConstraints says CA:TRUE is judged as a CA.
bool judged_as_ca(const x509::Certificate& cert);
// The CA rules for a CA, else the server rules: what lint and the window show.
std::vector<RuleResult> check_certificate(const x509::Certificate& cert, std::int64_t now);

// "pass", "warn", "fail".
std::string_view verdict_name(RuleVerdict verdict);

// How many results have this verdict.
std::size_t count_verdicts(const std::vector<RuleResult>& results, RuleVerdict verdict);

// One line for the whole list: "Clients will accept it as a TLS server
// certificate" (or "as a CA certificate"), or which rules fail or warn.
std::string acceptance_summary(const std::vector<RuleResult>& results);

} // namespace inspect
