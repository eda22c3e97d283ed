#pragma once
// Will TLS clients accept this certificate as a server certificate? The
// rules that browsers and other clients apply to a leaf, each judged from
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

// Every rule, in the order they are shown.
std::span<const AcceptanceRule> acceptance_rules();

// Each rule judged for the certificate at `now` (seconds since 1970, UTC).
std::vector<RuleResult> check_acceptance(const x509::Certificate& cert, std::int64_t now);

// "pass", "warn", "fail".
std::string_view verdict_name(RuleVerdict verdict);

// How many results have this verdict.
std::size_t count_verdicts(const std::vector<RuleResult>& results, RuleVerdict verdict);

// One line for the whole list: "Clients will accept it as a TLS server
// certificate", or which rules fail or warn.
std::string acceptance_summary(const std::vector<RuleResult>& results);

} // namespace inspect
