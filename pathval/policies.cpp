/*
 * Tracks certificate policies along a path, one certificate at a time. read_policy_extensions
 * decodes policyMappings, policyConstraints and inhibitAnyPolicy into PolicyExtensions.
 * PolicyState::process then takes each certificate, with last set for the final one, rebuilds the
 * current level of valid policies and updates three skip counters. The state keeps only the newest
 * level; each node holds its valid policy and the set of policies it expects in the next
 * certificate. A false return from either function ends the path.
 */
#include "pathval/policies.h"

#include <algorithm>

#include "der/der_element.h"
#include "der/der_tags.h"

namespace pathval {

namespace {

constexpr std::uint8_t kAnyPolicyBytes[] = {0x55, 0x1D, 0x20, 0x00}; // 2.5.29.32.0
const Oid kAnyPolicy{kAnyPolicyBytes};

// Compares the encoded OIDs byte for byte, so no decoding is needed.
bool same(Oid a, Oid b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool contains(const std::vector<Oid>& set, Oid oid) {
    return std::any_of(set.begin(), set.end(), [&](Oid o) { return same(o, oid); });
}

// SkipCerts ::= INTEGER (0..MAX), minimal and non-negative; values past
// 2^31 mean "never" here as they would for any real path.
bool skip_certs(CertView view, const DerElement& element, std::uint32_t* out) {
    // A non-negative INTEGER fits in 8 value bytes plus one leading zero, hence at most 9 bytes.
    if (element.length == 0 || element.length > 9)
        return false;
    const std::uint8_t* p = view.data + element.content;
    // A set top bit in the first byte would make the value negative. A leading zero followed by a
    // byte without its top bit is a non-minimal encoding.
    if ((p[0] & 0x80) != 0 || (element.length > 1 && p[0] == 0 && (p[1] & 0x80) == 0))
        return false;
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < element.length; ++i)
        value = value > 0x7FFFFFFF ? value : (value << 8) | p[i];
    *out = value > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<std::uint32_t>(value);
    return true;
}

CertView value_view(const x509::Certificate& cert, const x509::Extension& e) {
    const auto bytes = cert.bytes(e.value);
    return CertView{bytes.data(), bytes.size()};
}

bool read_mappings(const x509::Certificate& cert, const x509::Extension& e,
                   std::vector<PolicyMapping>* out) {
    const CertView view = value_view(cert, e);
    DerElement list;
    // The value must be exactly one non-empty SEQUENCE with nothing after it.
    if (!der_get(view, 0, der::kSequence, &list) || list.end() != view.size || list.length == 0)
        return false;
    const auto bytes = cert.bytes(e.value);
    for (std::uint64_t p = list.content; p < list.end();) {
        DerElement pair, issuer, subject;
        // Each pair must be exactly two non-empty OIDs. Anything more inside a pair makes the
        // whole extension unreadable.
        if (!der_get(list.inside, p, der::kSequence, &pair) ||
            !der_get(pair.inside, pair.content, der::kOid, &issuer) ||
            !der_get(pair.inside, issuer.end(), der::kOid, &subject) ||
            subject.end() != pair.end() || issuer.length == 0 || subject.length == 0)
            return false;
        out->push_back({bytes.subspan(issuer.content, issuer.length),
                        bytes.subspan(subject.content, subject.length)});
        p = pair.end();
    }
    return true;
}

bool read_constraints(const x509::Certificate& cert, const x509::Extension& e,
                      PolicyExtensions* out) {
    const CertView view = value_view(cert, e);
    DerElement sequence;
    // An empty SEQUENCE is refused here, even though both fields inside it are optional.
    if (!der_get(view, 0, der::kSequence, &sequence) || sequence.end() != view.size ||
        sequence.length == 0)
        return false;
    std::uint64_t p = sequence.content;
    DerElement field;
    // The two fields are optional but ordered, [0] before [1]. A field with any other tag, or [0]
    // after [1], is left unread and fails the final end check.
    if (p < sequence.end() && der_get(sequence.inside, p, &field) &&
        field.tag == der::context_primitive(0)) {
        std::uint32_t v = 0;
        if (!skip_certs(sequence.inside, field, &v))
            return false;
        out->require_explicit_policy = v;
        p = field.end();
    }
    if (p < sequence.end() && der_get(sequence.inside, p, &field) &&
        field.tag == der::context_primitive(1)) {
        std::uint32_t v = 0;
        if (!skip_certs(sequence.inside, field, &v))
            return false;
        out->inhibit_policy_mapping = v;
        p = field.end();
    }
    return p == sequence.end();
}

bool read_inhibit_any(const x509::Certificate& cert, const x509::Extension& e,
                      PolicyExtensions* out) {
    const CertView view = value_view(cert, e);
    DerElement integer;
    std::uint32_t v = 0;
    if (!der_get(view, 0, der::kInteger, &integer) || integer.end() != view.size ||
        !skip_certs(view, integer, &v))
        return false;
    out->inhibit_any_policy = v;
    return true;
}

} // namespace

bool read_policy_extensions(const x509::Certificate& cert, PolicyExtensions* out) {
    *out = PolicyExtensions{};
    // out is reset first, so absent extensions leave their fields at defaults. The first malformed
    // extension among these three makes the whole read false; all other extensions are ignored.
    for (const x509::Extension& e : cert.extensions.all) {
        bool ok = true;
        if (e.id == x509::ExtensionId::policy_mappings)
            ok = read_mappings(cert, e, &out->mappings);
        else if (e.id == x509::ExtensionId::policy_constraints)
            ok = read_constraints(cert, e, out);
        else if (e.id == x509::ExtensionId::inhibit_any_policy)
            ok = read_inhibit_any(cert, e, out);
        if (!ok)
            return false;
    }
    return true;
}

// The three counters start at path length plus one, so without constraints none reaches zero. With
// n = 3, explicit_policy_ goes from 4 to 3 and 2 over two intermediates, then to 1 at the target,
// so the path passes even with no policy left. The level starts as one anyPolicy node that expects
// anyPolicy.
PolicyState::PolicyState(std::uint32_t n)
    : explicit_policy_(n + 1), inhibit_any_(n + 1),
      policy_mapping_(n + 1), level_{Node{kAnyPolicy, {kAnyPolicy}}} {}

bool PolicyState::has_node(Oid policy) const {
    return std::any_of(level_.begin(), level_.end(),
                       [&](const Node& node) { return same(node.valid, policy); });
}

bool PolicyState::process(const x509::Certificate& cert, const PolicyExtensions& policies,
                          bool self_issued, bool last) {
    // 6.1.3 (d), (e): the next level of the graph from this certificate's
    // policies; without them, no policy is valid any more.
    const auto& certificate_policies = cert.extensions.certificate_policies;
    if (!null_ && cert.extensions.has_certificate_policies) {
        std::vector<Node> next;
        // An anyPolicy node in the previous level lets every policy of this certificate through,
        // even ones no parent expects.
        const bool any_parent = has_node(kAnyPolicy);
        bool any_in_cert = false;
        for (const x509::PolicyInformation& info : certificate_policies) {
            const Oid policy = cert.bytes(info.policy);
            if (same(policy, kAnyPolicy)) {
                any_in_cert = true;
                continue;
            }
            const bool expected = std::any_of(level_.begin(), level_.end(), [&](const Node& n) {
                return contains(n.expected, policy);
            });
            // present keeps each valid policy to a single node when a certificate lists it twice.
            const bool present = std::any_of(next.begin(), next.end(),
                                             [&](const Node& n) { return same(n.valid, policy); });
            if ((expected || any_parent) && !present)
                next.push_back(Node{policy, {policy}});
        }
        // anyPolicy in the certificate carries forward every policy the parents expect that is not
        // already present. This happens only while inhibit_any_ is positive, or for a self-issued
        // certificate that is not last. An anyPolicy parent therefore yields an anyPolicy node
        // again.
        if (any_in_cert && (inhibit_any_ > 0 || (!last && self_issued))) {
            for (const Node& parent : level_)
                for (const Oid value : parent.expected)
                    if (!std::any_of(next.begin(), next.end(),
                                     [&](const Node& n) { return same(n.valid, value); }))
                        next.push_back(Node{value, {value}});
        }
        level_ = std::move(next);
        // An empty level is final: once null_ is set, later certificates skip the rebuild and the
        // tree stays empty.
        null_ = level_.empty();
    } else {
        null_ = true;
        level_.clear();
    }
    // At the target the counter drops once more, and requireExplicitPolicy 0 in the target itself
    // forces it to 0. The path then passes only if a policy is left.
    if (last) {
        // 6.1.5 (a), (b).
        if (explicit_policy_ > 0)
            --explicit_policy_;
        if (policies.require_explicit_policy == 0u)
            explicit_policy_ = 0;
        return explicit_policy_ > 0 || !null_;
    }
    // 6.1.3 (f).
    if (explicit_policy_ == 0 && null_)
        return false;
    // 6.1.4 (a), (b): mappings.
    for (const PolicyMapping& m : policies.mappings)
        if (same(m.issuer_domain, kAnyPolicy) || same(m.subject_domain, kAnyPolicy))
            return false;
    // Mappings are grouped by issuer policy so that one node receives every subject policy mapped
    // from it. For example, A→B and A→C give A the expected set {B, C}.
    if (!null_ && !policies.mappings.empty()) {
        std::vector<Oid> issuers;
        for (const PolicyMapping& m : policies.mappings)
            if (!contains(issuers, m.issuer_domain))
                issuers.push_back(m.issuer_domain);
        for (const Oid issuer : issuers) {
            std::vector<Oid> subjects;
            for (const PolicyMapping& m : policies.mappings)
                if (same(m.issuer_domain, issuer) && !contains(subjects, m.subject_domain))
                    subjects.push_back(m.subject_domain);
            const auto node = std::find_if(level_.begin(), level_.end(),
                                           [&](const Node& n) { return same(n.valid, issuer); });
            // While mapping is allowed, the node's expected set is replaced, or a new node is
            // added when only anyPolicy covers the issuer policy. Once mapping is inhibited, the
            // node for a mapped policy is dropped instead.
            if (policy_mapping_ > 0) {
                if (node != level_.end())
                    node->expected = subjects;
                else if (has_node(kAnyPolicy))
                    level_.push_back(Node{issuer, subjects});
            } else if (node != level_.end()) {
                level_.erase(node);
            }
        }
        null_ = level_.empty();
    }
    // 6.1.4 (h), (i), (j).
    if (!self_issued) {
        // Self-issued certificates do not count toward the skip values, so the counters drop only
        // for other certificates.
        if (explicit_policy_ > 0)
            --explicit_policy_;
        if (policy_mapping_ > 0)
            --policy_mapping_;
        if (inhibit_any_ > 0)
            --inhibit_any_;
    }
    // This certificate's constraints apply after the decrement, so a value of 0 takes effect from
    // the next certificate on. A constraint can only lower a counter, never raise it.
    if (policies.require_explicit_policy)
        explicit_policy_ = std::min(explicit_policy_, *policies.require_explicit_policy);
    if (policies.inhibit_policy_mapping)
        policy_mapping_ = std::min(policy_mapping_, *policies.inhibit_policy_mapping);
    if (policies.inhibit_any_policy)
        inhibit_any_ = std::min(inhibit_any_, *policies.inhibit_any_policy);
    return true;
}

} // namespace pathval
