#pragma once
// Certificate policy processing of RFC 5280 6.1 with the policy graph of
// RFC 9618, for a relying party that accepts any policy (the initial policy
// set is anyPolicy and nothing is required at the start): a path fails only
// when a certificate requires an explicit policy and none is valid for the
// whole path. Only the deepest level of the graph is kept, which is all the
// verdict depends on; its size is bounded by the policies and mappings of
// one certificate, so no input makes it grow beyond them.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "x509/read/cert_record.h"

namespace pathval {

using Oid = std::span<const std::uint8_t>;

// The policy extensions the record keeps as bytes, decoded.
struct PolicyMapping {
    Oid issuer_domain;
    Oid subject_domain;
};

struct PolicyExtensions {
    std::vector<PolicyMapping> mappings;
    std::optional<std::uint32_t> require_explicit_policy;
    std::optional<std::uint32_t> inhibit_policy_mapping;
    std::optional<std::uint32_t> inhibit_any_policy;
};

// Decodes policyMappings, policyConstraints and inhibitAnyPolicy strictly.
// False when one of them is malformed (or a policyConstraints is empty).
bool read_policy_extensions(const x509::Certificate& cert, PolicyExtensions* out);

class PolicyState {
  public:
    // For a path of n certificates below the trust anchor.
    explicit PolicyState(std::uint32_t n);

    // One certificate, from the one below the anchor (first) to the target
    // (last). False when the path fails here: no valid policy while an
    // explicit one is required, or a mapping to or from anyPolicy.
    bool process(const x509::Certificate& cert, const PolicyExtensions& policies, bool self_issued,
                 bool last);

  private:
    struct Node {
        Oid valid;
        std::vector<Oid> expected;
    };
    bool has_node(Oid policy) const;

    std::uint32_t explicit_policy_;
    std::uint32_t inhibit_any_;
    std::uint32_t policy_mapping_;
    bool null_ = false;
    std::vector<Node> level_;
};

} // namespace pathval
