/*
 * Builds and checks certification paths. validate turns away a missing target, then a Validator
 * pools the anchors and untrusted certificates without duplicates. If the target is itself one of
 * the anchors, that ends the work; otherwise a depth-first search climbs from the target toward
 * anchors. Each step takes issuers that match by name and key identifier, skips loops, checks the
 * signature (cached per pair and counted against a limit), and recurses; reaching an anchor runs
 * check_path over the whole chain. The first trusted verdict stops the search; otherwise note
 * keeps the most telling failure, and run reports it or the search limit, with the work counters.
 */
#include "pathval/validate.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "der/der_element.h"
#include "der/der_tags.h"
#include "der/oids.h"
#include "pathval/describe.h"
#include "pathval/policies.h"
#include "pathval/result_codes.h"
#include "x509/read/name_constraints.h"
#include "x509/read/result_codes.h"
#include "x509/read/verify_signature.h"

namespace pathval {

namespace {

using x509::Certificate;
using x509::ExtensionId;

// Byte equality including length, so spans of different sizes are never equal and two empty spans
// are.
bool same(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Identity of whole encodings; this is what makes two inputs one candidate and spots a target that
// is also an anchor.
bool same_der(const Certificate& a, const Certificate& b) {
    return a.der.size() == b.der.size() && same(a.der, b.der);
}

// A comparison of name bytes only; no key or signature is involved, so a certificate can be
// self-issued without being self-signed.
bool self_issued(const Certificate& c) {
    return same(c.bytes(c.subject.der), c.bytes(c.issuer.der));
}

// RFC 4158: a path that meets the same subject and key twice is a loop,
// whatever certificates carry them.
bool same_subject_and_key(const Certificate& a, const Certificate& b) {
    return same(a.bytes(a.subject.der), b.bytes(b.subject.der)) &&
           same(a.bytes(a.key.spki), b.bytes(b.key.spki));
}

// Both bounds are inclusive: a time equal to not_after is still valid.
bool valid_at(const Certificate& c, std::int64_t at) {
    return c.not_before <= at && at <= c.not_after;
}

// The key usages a TLS key needs: signing the handshake, or key transport or
// agreement for a server.
bool key_usage_allows(const Certificate& c, Purpose purpose) {
    // Any purpose, or no keyUsage extension, passes. Otherwise one needed bit is enough: a server
    // certificate with only keyEncipherment passes, while a client certificate with only
    // keyEncipherment fails, since its mask is digitalSignature or keyAgreement.
    const x509::KeyUsage& ku = c.extensions.key_usage;
    if (purpose == Purpose::any || !ku.present)
        return true;
    const std::uint16_t needed =
        purpose == Purpose::server
            ? static_cast<std::uint16_t>(x509::kDigitalSignature | x509::kKeyEncipherment |
                                         x509::kKeyAgreement)
            : static_cast<std::uint16_t>(x509::kDigitalSignature | x509::kKeyAgreement);
    return (ku.bits & needed) != 0;
}

// The algorithm's name in the table, else the OID of the certificate's
// AlgorithmIdentifier.
std::string algorithm_text(const Certificate& cert) {
    // A known algorithm with a display name is shown by name; otherwise the stored
    // AlgorithmIdentifier is parsed as a SEQUENCE whose first OID is printed, and "?" is returned
    // if that parse fails.
    const std::string_view display = x509::sig_alg_details(cert.signature_algorithm).display;
    if (cert.signature_algorithm != x509::SigAlg::unknown && !display.empty())
        return std::string(display);
    const auto identifier = cert.bytes(cert.signature_algorithm_der);
    const CertView view{identifier.data(), identifier.size()};
    DerElement sequence, oid;
    if (der_get(view, 0, der::kSequence, &sequence) && der_first(sequence, der::kOid, &oid) &&
        oid.whole())
        return oid_text(identifier.subspan(oid.content, oid.length));
    return "?";
}

// Turns the codes produced by signature() into text; any nonzero code other than the two
// unsupported cases reads "signature invalid".
std::string signature_reason(std::int32_t code, const Certificate& cert,
                             const Certificate& issuer) {
    if (code == kPathSignatureUnsupported)
        return "unsupported signature algorithm " + algorithm_text(cert);
    if (code == kPathKeyUnsupported)
        return "unsupported issuer key (" + std::to_string(issuer.key.bits) + " bits) for " +
               algorithm_text(cert);
    return "signature invalid";
}

// A pooled certificate with the list it came from and its position there; cert points into the
// Inputs spans, so those must outlive the Validator.
struct Candidate {
    const Certificate* cert = nullptr;
    Source source = Source::untrusted;
    std::size_t index = 0;
};

// A failed verdict plus whether its path ended at an anchor, the first key note uses to rank
// failures.
struct Failure {
    bool reached_anchor = false;
    Verdict verdict;
};

// Used once per validate call; it borrows inputs and options by reference and keeps all search
// state in its members.
class Validator {
  public:
    Validator(const Inputs& inputs, const Options& options) : in_(inputs), options_(options) {}
    Verdict run();

  private:
    void collect();
    std::vector<Candidate> issuers_of(const Certificate& cert) const;
    bool in_chain(const Certificate& cert) const;
    bool search();
    std::int32_t signature(const Certificate& cert, const Certificate& issuer);
    Verdict check_path();
    void note(Verdict verdict, bool reached_anchor);
    std::vector<PathEntry> entries(const std::vector<Candidate>& nodes) const;
    // An index past the end of system_anchors, as with an empty list, counts as not a system root.
    bool system_anchor(const Candidate& c) const {
        return c.source == Source::anchor && c.index < in_.system_anchors.size() &&
               in_.system_anchors[c.index] != 0;
    }

    const Inputs& in_;
    const Options& options_;
    // Deduplicated by collect, so each distinct encoding has one Candidate and one pointer.
    std::vector<Candidate> pool_;
    // The path being tried, target at index 0 and the newest issuer at the back; search keeps
    // every push paired with a pop.
    std::vector<Candidate> chain_;
    // Keyed by certificate pointers: as the pool holds each encoding once, a pair of pointers
    // stands for one subject and issuer pair and is verified at most once.
    std::map<std::pair<const Certificate*, const Certificate*>, std::int32_t> signatures_;
    Work work_;
    // Once set, search and check_path unwind at their next check, and run reports the limit
    // instead of a result.
    bool gave_up_ = false;
    std::optional<Verdict> found_;
    std::optional<Failure> best_;
};

// Quadratic in the number of inputs, as each certificate is compared with all already pooled.
void Validator::collect() {
    // Each certificate once, anchors first: an intermediate that is also an
    // anchor is the anchor, and one given twice is one candidate.
    for (std::size_t i = 0; i < in_.anchors.size(); ++i) {
        const Certificate& c = in_.anchors[i];
        if (std::none_of(pool_.begin(), pool_.end(),
                         [&](const Candidate& p) { return same_der(*p.cert, c); }))
            pool_.push_back({&c, Source::anchor, i});
    }
    for (std::size_t i = 0; i < in_.untrusted.size(); ++i) {
        const Certificate& c = in_.untrusted[i];
        // The target is left out of the pool so it cannot be offered as its own issuer.
        if (!same_der(c, *in_.target) &&
            std::none_of(pool_.begin(), pool_.end(),
                         [&](const Candidate& p) { return same_der(*p.cert, c); }))
            pool_.push_back({&c, Source::untrusted, i});
    }
}

// A candidate must carry the certificate's issuer name as its subject. The key identifiers only
// filter when both the certificate's AKID keyIdentifier and the candidate's SKID are present; if
// either is missing, the name match alone admits it.
std::vector<Candidate> Validator::issuers_of(const Certificate& cert) const {
    std::vector<Candidate> out;
    const auto issuer = cert.bytes(cert.issuer.der);
    const x509::AuthorityKeyId& akid = cert.extensions.authority_key_id;
    for (const Candidate& c : pool_) {
        if (!same(c.cert->bytes(c.cert->subject.der), issuer))
            continue;
        const x509::Span skid = c.cert->extensions.subject_key_id;
        if (akid.present && !akid.key_id.empty() && !skid.empty() &&
            !same(cert.bytes(akid.key_id), c.cert->bytes(skid)))
            continue;
        out.push_back(c);
    }
    // Anchors first (the shortest paths), then those valid at the time.
    std::stable_sort(out.begin(), out.end(), [&](const Candidate& a, const Candidate& b) {
        const int ra =
            (a.source == Source::anchor ? 0 : 2) + (valid_at(*a.cert, options_.at) ? 0 : 1);
        const int rb =
            (b.source == Source::anchor ? 0 : 2) + (valid_at(*b.cert, options_.at) ? 0 : 1);
        return ra < rb;
    });
    return out;
}

// Compared against every entry, the target included, by subject and key rather than by encoding.
bool Validator::in_chain(const Certificate& cert) const {
    return std::any_of(chain_.begin(), chain_.end(),
                       [&](const Candidate& c) { return same_subject_and_key(*c.cert, cert); });
}

// Cached results are returned without counting. A new pair is refused once kMaxSignatureChecks
// pairs have been verified, so with a limit of 100 the 101st distinct pair gives up; that refusal
// is not cached.
std::int32_t Validator::signature(const Certificate& cert, const Certificate& issuer) {
    const auto key = std::make_pair(&cert, &issuer);
    const auto known = signatures_.find(key);
    if (known != signatures_.end())
        return known->second;
    if (work_.signature_checks >= kMaxSignatureChecks) {
        gave_up_ = true;
        return kPathSearchLimit;
    }
    ++work_.signature_checks;
    // An algorithm or key the verifier does not compute with is not a
    // wrong signature, and is told apart.
    const std::int32_t code = x509::verify_certificate_signature(cert, issuer);
    // Maps the verifier's result onto path codes: 0 stays 0, the two unsupported cases keep their
    // meaning, and every other failure becomes an invalid signature.
    const std::int32_t result = code == 0                              ? 0
                                : code == kVerifyAlgorithmNotSupported ? kPathSignatureUnsupported
                                : code == kVerifyKeyNotSupported       ? kPathKeyUnsupported
                                                                       : kPathSignatureInvalid;
    signatures_.emplace(key, result);
    return result;
}

// Each entry starts with code 0 and "not checked"; callers overwrite the ones they actually judge.
std::vector<PathEntry> Validator::entries(const std::vector<Candidate>& nodes) const {
    std::vector<PathEntry> out;
    for (const Candidate& c : nodes)
        out.push_back({c.source, c.index, c.cert, 0, "not checked"});
    return out;
}

// For example, a two-certificate failure that reached an anchor beats a five-certificate one that
// did not; between two that reached anchors, only a strictly longer path replaces the one kept.
void Validator::note(Verdict verdict, bool reached_anchor) {
    // The best failure to tell: one of a path that reached an anchor, else
    // of the longest path tried; the first of equals.
    if (best_) {
        const bool better = reached_anchor != best_->reached_anchor
                                ? reached_anchor
                                : verdict.path.size() > best_->verdict.path.size();
        if (!better)
            return;
    }
    best_ = Failure{reached_anchor, std::move(verdict)};
}

// Returns true to stop the whole search, either because a trusted path was found or because a
// limit was hit; false means every branch from the current top was tried and failed.
bool Validator::search() {
    const Candidate top = chain_.back();
    bool any = false;
    for (const Candidate& candidate : issuers_of(*top.cert)) {
        // Counted before any other test, so skipped loop candidates also use up the budget.
        if (++work_.candidate_steps > kMaxCandidateSteps) {
            gave_up_ = true;
            return true;
        }
        // An anchor ends the path, so it cannot start a loop; it may even
        // be the same subject and key as the target (a root issued again).
        if (candidate.source != Source::anchor && in_chain(*candidate.cert))
            continue;
        any = true;
        // An anchor is not verified here; check_path verifies the top certificate's signature by
        // the anchor along with all other checks of the path.
        if (candidate.source == Source::anchor) {
            chain_.push_back(candidate);
            Verdict verdict = check_path();
            chain_.pop_back();
            if (gave_up_)
                return true;
            if (verdict.trusted()) {
                found_ = std::move(verdict);
                return true;
            }
            note(std::move(verdict), true);
            continue;
        }
        // The path including the refused candidate, kept only for the failure report.
        std::vector<Candidate> nodes = chain_;
        nodes.push_back(candidate);
        // chain_ holds the target plus the intermediates so far. With max_depth 1: at [target] the
        // size 1 lets an intermediate in; at [target, I] the size 2 refuses another, so at most
        // max_depth intermediates appear.
        if (chain_.size() > options_.max_depth) {
            Verdict v;
            v.code = kPathTooLong;
            v.reason = "path longer than " + std::to_string(options_.max_depth) +
                       " intermediates at " + name_text(*candidate.cert, candidate.cert->subject);
            v.path = entries(nodes);
            v.path.back().code = kPathTooLong;
            v.path.back().verdict = "beyond the depth allowed";
            note(std::move(v), false);
            continue;
        }
        // Verifying before descending prunes a wrong issuer early; the result is cached, so
        // check_path's later check of the same pair costs nothing.
        const std::int32_t sig = signature(*top.cert, *candidate.cert);
        if (gave_up_)
            return true;
        if (sig != 0) {
            Verdict v;
            v.code = sig;
            v.path = entries(nodes);
            // Index chain_.size() - 1 is the top certificate in nodes; the fault is placed on the
            // certificate whose signature failed, not on the candidate.
            v.path[chain_.size() - 1].code = sig;
            v.path[chain_.size() - 1].verdict = signature_reason(sig, *top.cert, *candidate.cert);
            v.reason = v.path[chain_.size() - 1].verdict + " (" +
                       name_text(*top.cert, top.cert->subject) + ")";
            note(std::move(v), false);
            continue;
        }
        chain_.push_back(candidate);
        const bool done = search();
        chain_.pop_back();
        if (done)
            return true;
    }
    // Only when no candidate was considered: none matched, or all were loops. Branches stopped by
    // depth or by signatures have already been noted.
    if (!any) {
        Verdict v;
        v.code = kPathIssuerNotFound;
        v.reason = "issuer not found: " + name_text(*top.cert, top.cert->issuer);
        // A lone self-issued target that is not an anchor gets a hint, since it has no issuer to
        // find.
        if (chain_.size() == 1 && self_issued(*top.cert))
            v.reason += " (the certificate is self-issued and not a trust anchor)";
        v.path = entries(chain_);
        v.path.back().code = kPathIssuerNotFound;
        v.path.back().verdict = "issuer not found";
        note(std::move(v), false);
    }
    return false;
}

// Why a certificate cannot be read as the profile requires, or empty.
std::string malformed(const Certificate& c, bool ca) {
    const auto serial = c.bytes(c.serial);
    if (serial.empty())
        return "empty serial number";
    // A DER INTEGER whose first content byte has its top bit set is negative.
    if ((serial[0] & 0x80) != 0)
        return "negative serial number";
    if (std::all_of(serial.begin(), serial.end(), [](std::uint8_t b) { return b == 0; }))
        return "serial number 0";
    // At most 20 octets; a 20-octet value whose top bit is set needs a
    // leading zero byte in its encoding.
    if (serial.size() > 21 || (serial.size() == 21 && serial[0] != 0))
        return "serial number longer than 20 octets";
    if (c.issuer.empty())
        return "empty issuer name";
    // An empty subject is refused for a CA; a leaf needs a non-empty subjectAltName in an
    // extension marked critical.
    if (c.subject.empty()) {
        if (ca)
            return "CA certificate with an empty subject";
        const x509::Extension* san = c.extensions.find(ExtensionId::subject_alt_name);
        if (san == nullptr || c.extensions.subject_alt_name.empty())
            return "empty subject without subjectAltName";
        if (!san->critical)
            return "empty subject with a subjectAltName that is not critical";
    }
    const x509::BasicConstraints& bc = c.extensions.basic_constraints;
    if (bc.present && !bc.ca && bc.path_len.has_value())
        return "pathLenConstraint in a certificate that is not a CA";
    if (c.extensions.key_usage.present && (c.extensions.key_usage.bits & x509::kKeyCertSign) != 0 &&
        !(bc.present && bc.ca))
        return "keyCertSign in a certificate that is not a CA";
    return {};
}

// Checks every certificate below the anchor and records each failure rather than stopping at the
// first; only the search limit returns early, with a partial verdict.
Verdict Validator::check_path() {
    ++work_.paths_checked;
    Verdict v;
    v.path = entries(chain_);
    // chain_ holds at least the target and an anchor here, so n is at least 1.
    const std::size_t n = chain_.size() - 1; // certificates below the anchor
    const Certificate& anchor = *chain_[n].cert;
    v.path[n].verdict = "trust anchor";

    // The first failure of each certificate is its verdict; the path's
    // reason is the first failure from the anchor down, as RFC 5280 walks it.
    const auto fail = [&](std::size_t k, std::int32_t code, std::string verdict,
                          std::string reason) {
        PathEntry& e = v.path[k];
        // An entry keeps its first fault and the verdict keeps the first overall; as the walk goes
        // from the anchor down, the path's reason is the highest failing certificate's first
        // fault.
        if (e.code == 0) {
            e.code = code;
            e.verdict = std::move(verdict);
        }
        if (v.code == 0) {
            v.code = code;
            v.reason = std::move(reason);
        }
    };

    // The anchor itself, in both profiles: its validity at the time, that
    // it is a CA, and the rules of the profile for an anchor. The validators
    // people run check their anchors, so a verdict that skipped them would
    // not answer whether a client accepts the path.
    const std::string tag = " (" + std::string(profile_text(options_.profile)) + ")";
    const std::string anchor_name = name_text(anchor, anchor.subject);
    const auto fail_anchor = [&](std::int32_t code, const std::string& text) {
        fail(n, code, text, text + " (" + anchor_name + ")");
    };
    if (options_.at < anchor.not_before)
        fail_anchor(kPathNotYetValid,
                    "anchor not valid before " + time_text(anchor.not_before) + tag);
    if (options_.at > anchor.not_after)
        fail_anchor(kPathExpired, "anchor expired on " + time_text(anchor.not_after) + tag);
    ProfileQuestion question;
    question.profile = options_.profile;
    question.purpose = options_.purpose;
    // Only the anchor is asked about as a system root; the flag is cleared so intermediates and
    // the leaf are never treated as one.
    question.system_anchor = system_anchor(chain_[n]);
    for (const ProfileFault& f : profile_faults(anchor, Role::anchor, question))
        fail_anchor(f.code, f.text);
    question.system_anchor = false;

    // The anchor's constraints on the path beneath it (RFC 5937): its path
    // length and its name constraints.
    std::uint32_t max_path_length = static_cast<std::uint32_t>(n);
    if (anchor.extensions.basic_constraints.present &&
        anchor.extensions.basic_constraints.path_len.has_value())
        max_path_length = std::min(max_path_length, *anchor.extensions.basic_constraints.path_len);
    // Given n, the number of certificates below the anchor, each passed to process once, in order
    // from the anchor down.
    PolicyState policy(static_cast<std::uint32_t>(n));

    for (std::size_t step = 0; step < n; ++step) {
        // k runs from n - 1, the certificate just below the anchor, down to 0, the target.
        const std::size_t k = n - 1 - step;
        const Certificate& c = *chain_[k].cert;
        const Certificate& issuer = *chain_[k + 1].cert;
        const bool last = k == 0;
        const bool self = self_issued(c);
        const std::string subject = name_text(c, c.subject);
        // A certificate is named by its subject; one without is named by
        // the reason itself (an empty subject is its fault).
        const auto fail_here = [&](std::int32_t code, const std::string& text) {
            fail(k, code, text, c.subject.empty() ? text : text + " (" + subject + ")");
        };

        if (const std::string fault = malformed(c, !last); !fault.empty())
            fail_here(kPathMalformed, "malformed certificate: " + fault);
        // A CA asked about as a server is told so before the rules of a
        // leaf it was never meant to meet.
        if (last && options_.purpose == Purpose::server && c.extensions.basic_constraints.ca)
            fail_here(kPathLeafIsCa, "a CA certificate cannot serve a host");
        // The issuer changes with each step, while profile and purpose stay as they were set for
        // the anchor.
        question.issuer = &issuer;
        for (const ProfileFault& f :
             profile_faults(c, last ? Role::leaf : Role::intermediate, question))
            fail_here(f.code, f.text);
        // Usually a cache hit from search; if the limit is reached here, the partial verdict is
        // returned and run reports the limit.
        const std::int32_t sig = signature(c, issuer);
        if (gave_up_)
            return v;
        if (sig != 0)
            fail_here(sig, signature_reason(sig, c, issuer));
        if (options_.at < c.not_before)
            fail_here(kPathNotYetValid, "not valid before " + time_text(c.not_before));
        if (options_.at > c.not_after)
            fail_here(kPathExpired, "expired on " + time_text(c.not_after));
        // Only the first unprocessed critical extension is reported.
        for (const x509::Extension& e : c.extensions.all)
            if (e.critical && !extension_processed(e.id)) {
                fail_here(kPathUnknownCritical,
                          "unknown critical extension " + oid_text(c.bytes(e.oid)));
                break;
            }

        // Names below every constrained CA above, the anchor included; a
        // self-issued intermediate is exempt (RFC 5280 6.1.3 (b)).
        if (!self || last) {
            for (std::size_t j = k + 1; j <= n; ++j) {
                const Certificate& ca = *chain_[j].cert;
                if (!ca.extensions.name_constraints.present)
                    continue;
                const auto check = [&](x509::GeneralNameKind kind,
                                       std::span<const std::uint8_t> name,
                                       const std::string& shown) {
                    const x509::ConstraintResult r = x509::check_name_constraints(ca, kind, name);
                    if (r.verdict == x509::ConstraintVerdict::allowed)
                        return;
                    const std::string why =
                        r.verdict == x509::ConstraintVerdict::malformed
                            ? " (a subtree with a minimum, maximum or bad address)"
                        : r.verdict == x509::ConstraintVerdict::unsupported
                            ? " (a name form that is not checked)"
                        : r.verdict == x509::ConstraintVerdict::excluded
                            ? " (excluded " + general_name_text(ca, r.subtree->base) + ")"
                            : "";
                    const std::string text = "not allowed by name constraints of " +
                                             name_text(ca, ca.subject) + ": " + shown + why;
                    fail(k, kPathNameConstraints, text, text);
                };
                if (!c.subject.empty())
                    check(x509::GeneralNameKind::directory, c.bytes(c.subject.der),
                          "DirName:" + subject);
                for (const x509::NameAttribute& a : c.subject.attributes)
                    if (oid::equals(c.bytes(a.type), oid::kEmailAddress))
                        check(x509::GeneralNameKind::rfc822, c.bytes(a.value), "email:" + a.text);
                for (const x509::GeneralName& name : c.extensions.subject_alt_name)
                    check(name.kind, c.bytes(name.value), general_name_text(c, name));
            }
        }

        // If the policy extensions cannot be read, that certificate is reported malformed and
        // policy.process is not run for it.
        PolicyExtensions policies;
        if (!read_policy_extensions(c, &policies))
            fail_here(kPathMalformed, "malformed certificate: a policy extension");
        else if (!policy.process(c, policies, self, last))
            fail_here(kPathPolicy, "no certificate policy valid for the path");

        // Checks for every certificate above the leaf; the continue at the end skips the leaf's
        // checks.
        if (!last) {
            const x509::BasicConstraints& bc = c.extensions.basic_constraints;
            if (c.version != 3 || !bc.present || !bc.ca)
                fail_here(kPathIssuerNotCa, "not a CA: an issuer needs basicConstraints CA:TRUE");
            if (!self) {
                if (max_path_length == 0)
                    fail(k, kPathLengthExceeded, "path length constraint exceeded",
                         "path length constraint exceeded at " + subject);
                else
                    --max_path_length;
            }
            // A certificate's own pathLen applies after the decrement for itself, so it limits
            // only the certificates below it.
            if (bc.path_len.has_value())
                max_path_length = std::min(max_path_length, *bc.path_len);
            if (c.extensions.key_usage.present &&
                (c.extensions.key_usage.bits & x509::kKeyCertSign) == 0)
                fail_here(kPathNoKeyCertSign, "key usage without keyCertSign");
            // The third argument is true only for intermediates under the webpki profile; the
            // leaf's check always passes false.
            if (!eku_serves(c, options_.purpose, options_.profile == Profile::webpki))
                fail_here(kPathWrongPurpose, "extended key usage does not allow " +
                                                 std::string(purpose_text(options_.purpose)) +
                                                 " authentication");
            continue;
        }
        // Key usage is checked only when the EKU passes, so a leaf gets at most one purpose fault.
        if (!eku_serves(c, options_.purpose, false))
            fail_here(kPathWrongPurpose, "extended key usage does not allow " +
                                             std::string(purpose_text(options_.purpose)) +
                                             " authentication");
        else if (!key_usage_allows(c, options_.purpose))
            fail_here(kPathWrongPurpose, "key usage does not allow " +
                                             std::string(purpose_text(options_.purpose)) +
                                             " authentication");
        // The host is matched against the leaf only.
        if (options_.check_host && !host_matches(c, options_.host)) {
            const std::string text =
                "name mismatch: " + options_.host.text + " not in " + alt_names_text(c);
            fail(k, kPathNameMismatch, text, text);
        }
    }
    // The anchor's entry is left alone, so it keeps "trust anchor" or its own fault.
    for (std::size_t k = 0; k < n; ++k)
        if (v.path[k].code == 0)
            v.path[k].verdict = "ok";
    return v;
}

// collect must run before anything reads pool_; found_, gave_up_ and best_ are read only after
// search returns.
Verdict Validator::run() {
    collect();
    const Certificate& target = *in_.target;
    // A trust anchor asked about is trusted as it is, whatever it is (the
    // self-signed certificate someone chose to trust); only the host asked
    // for is still checked.
    for (const Candidate& c : pool_) {
        if (c.source != Source::anchor || !same_der(*c.cert, target))
            continue;
        Verdict v;
        v.profile = options_.profile;
        v.path = entries({c});
        v.path[0].verdict = "trust anchor";
        if (options_.check_host && !host_matches(target, options_.host)) {
            v.code = kPathNameMismatch;
            v.reason = "name mismatch: " + options_.host.text + " not in " + alt_names_text(target);
            v.path[0].code = v.code;
            v.path[0].verdict = v.reason;
        }
        return v;
    }
    chain_.push_back({&target, Source::target, 0});
    search();
    Verdict v;
    if (found_) {
        v = std::move(*found_);
    } else if (gave_up_) {
        v.code = kPathSearchLimit;
        v.reason = "gave up after " + std::to_string(work_.signature_checks) +
                   " signature checks and " + std::to_string(work_.candidate_steps) +
                   " candidate issuers: too many look-alike certificates";
        if (best_)
            v.path = std::move(best_->verdict.path);
    } else if (best_) {
        v = std::move(best_->verdict);
    } else {
        v.code = kPathIssuerNotFound;
        v.reason = "issuer not found: " + name_text(target, target.issuer);
    }
    v.work = work_;
    v.profile = options_.profile;
    return v;
}

} // namespace

// The return after the switch covers values outside the three enumerators.
std::string_view purpose_text(Purpose purpose) {
    switch (purpose) {
    case Purpose::server:
        return "server";
    case Purpose::client:
        return "client";
    case Purpose::any:
        return "any";
    }
    return "any";
}

// A missing target gives a verdict with an empty path. Each call builds its own Validator, so
// calls share no state.
Verdict validate(const Inputs& inputs, const Options& options) {
    if (inputs.target == nullptr) {
        Verdict v;
        v.code = kPathNoCertificate;
        v.reason = "no certificate to validate";
        return v;
    }
    return Validator(inputs, options).run();
}

} // namespace pathval
