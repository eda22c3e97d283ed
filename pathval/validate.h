#pragma once
// Path validation: is a certificate trusted, for a purpose and a host, at a
// time, by a profile? RFC 5280 section 6 over the certificate records, with
// the rules of the profile asked (pathval/profile.h) and the checks of the
// trust anchor itself, and the path built from candidate issuers with
// backtracking, no loops, a depth limit and a bound on the work any input
// can cause.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pathval/host_name.h"
#include "pathval/profile.h"
#include "x509/read/cert_record.h"

namespace pathval {

// The defaults, shared by both front ends.
inline constexpr std::uint32_t kDefaultMaxDepth = 10;
// No real chain comes near these; a crafted pile of look-alike certificates
// stops here with a verdict instead of trying every order of them.
inline constexpr std::uint32_t kMaxSignatureChecks = 100;
inline constexpr std::uint32_t kMaxCandidateSteps = 2000;

struct Options {
    std::int64_t at = 0; // seconds since 1970, UTC
    Purpose purpose = Purpose::server;
    Profile profile = Profile::rfc5280;
    bool check_host = false;
    HostName host;
    std::uint32_t max_depth = kDefaultMaxDepth; // intermediates between the target and an anchor
};

// What validation may use: the certificate asked about, certificates that
// may be intermediates (not trusted themselves), and the trust anchors.
struct Inputs {
    const x509::Certificate* target = nullptr;
    std::span<const x509::Certificate> untrusted;
    std::span<const x509::Certificate> anchors;
    // Parallel to anchors (or empty): non-zero for a root of the system's
    // store, for which the rules its old roots break yield.
    std::span<const std::uint8_t> system_anchors{};
};

enum class Source : std::uint8_t { target, untrusted, anchor };

// One certificate of a path, target first.
struct PathEntry {
    Source source = Source::target;
    std::size_t index = 0; // in its list (untrusted or anchors); 0 for the target
    const x509::Certificate* cert = nullptr;
    std::int32_t code = 0; // 0, or why this certificate fails
    std::string verdict;   // "ok", the reason, or "not checked"
};

struct Work {
    std::uint32_t signature_checks = 0; // each certificate and issuer pair at most once
    std::uint32_t candidate_steps = 0;  // issuer candidates considered
    std::uint32_t paths_checked = 0;    // complete paths put through the checks
};

struct Verdict {
    std::int32_t code = 0;              // 0: trusted; else a kPath... code
    std::string reason;                 // one line; empty when trusted
    Profile profile = Profile::rfc5280; // the profile that decided
    std::vector<PathEntry> path;        // the valid path, or the best candidate when none is
    Work work;
    bool trusted() const { return code == 0; }
};

Verdict validate(const Inputs& inputs, const Options& options);

// "server", "client", "any".
std::string_view purpose_text(Purpose purpose);

// The purpose when none is named: a host name asks about a server; without
// one, the question is whether the certificate is trusted for any use.
inline Purpose default_purpose(bool host_given) {
    return host_given ? Purpose::server : Purpose::any;
}

} // namespace pathval
