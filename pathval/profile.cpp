/*
 * Checks one certificate against the rules of the two profiles, and holds the helpers that path
 * validation shares with them. profile_faults checks the anchor's own fields first, then the key
 * identifiers, basicConstraints and nameConstraints under both profiles. It returns early under
 * rfc5280, so the purpose, subjectAltName, key and signature-algorithm rules apply only under
 * webpki. Every fault goes through one local add closure, which drops the rules in kSystemYields
 * for system-store anchors and appends the profile name to each text.
 */
#include "pathval/profile.h"

#include <algorithm>

#include "der/oids.h"
#include "pathval/describe.h"
#include "pathval/result_codes.h"

namespace pathval {

namespace {

using x509::Certificate;
using x509::ExtensionId;

// Matched by eku_serves only when its caller sets any_serves; profile_faults does so for the
// anchor.
constexpr std::uint8_t kAnyExtendedKeyUsage[] = {0x55, 0x1D, 0x25, 0x00};
constexpr std::uint8_t kP192[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x01};

// Old roots of the system store that break a rule because they predate it;
// browsers keep them by vetting their stores, not by these rules.
constexpr YieldingRule kSystemYields[] = {
    {"ski_present", "roots issued before RFC 3280 made subjectKeyIdentifier a MUST for CAs "
                    "(TWCA Global Root CA, Hongkong Post Root CA 1)"},
    {"aki_anchor", "roots whose authorityKeyIdentifier names their issuer and serial, as was "
                   "usual before the Baseline Requirements (Go Daddy and Starfield Class 2, "
                   "QuoVadis Root CA 2 and 3, Certigna)"},
    {"bc_critical", "roots of 2004 with a basicConstraints that is not critical (Go Daddy and "
                    "Starfield Class 2, ePKI Root Certification Authority)"},
};

std::string_view role_text(Role role) {
    switch (role) {
    case Role::leaf:
        return "leaf";
    case Role::intermediate:
        return "intermediate";
    case Role::anchor:
        return "anchor";
    }
    return "";
}

// True when any purpose listed in the extension has exactly the bytes of oid; an extension listing
// no purposes gives false.
bool contains(const Certificate& c, const x509::ExtKeyUsage& eku,
              std::span<const std::uint8_t> oid) {
    return std::any_of(eku.purposes.begin(), eku.purposes.end(),
                       [&](x509::Span s) { return oid::equals(c.bytes(s), oid); });
}

// Any value other than server maps to the client-auth OID, Purpose::any included; eku_serves
// returns before calling this with any.
std::span<const std::uint8_t> purpose_oid(Purpose purpose) {
    return purpose == Purpose::server ? std::span<const std::uint8_t>(oid::kServerAuth)
                                      : std::span<const std::uint8_t>(oid::kClientAuth);
}

// An absent extension counts as not critical, so a check that demands criticality must first test
// presence, as the bc_critical and nc_critical checks do.
bool critical(const Certificate& c, ExtensionId id) {
    const x509::Extension* e = c.extensions.find(id);
    return e != nullptr && e->critical;
}

bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// The key's name when the web PKI does not take it, else empty: RSA of
// 2048 bits or more, ECDSA on P-256, P-384 or P-521 (Baseline Requirements
// 6.1.5, Chrome's and Mozilla's root store policies).
std::string key_refused(const Certificate& c) {
    // Returns text rather than a bool so the fault can name the key: RSA of 1024 bits gives "RSA
    // of 1024 bits", while RSA of 2048 or more gives the empty string that means accepted.
    const x509::PublicKey& k = c.key;
    switch (k.algorithm) {
    case x509::KeyAlgorithm::rsa:
        return k.bits >= 2048 ? "" : "RSA of " + std::to_string(k.bits) + " bits";
    case x509::KeyAlgorithm::ec:
        if (k.curve == x509::NamedCurve::p256 || k.curve == x509::NamedCurve::p384 ||
            k.curve == x509::NamedCurve::p521)
            return "";
        if (k.curve == x509::NamedCurve::p224)
            return "EC on P-224";
        if (k.curve == x509::NamedCurve::secp256k1)
            return "EC on secp256k1";
        if (oid::equals(c.bytes(k.curve_oid), kP192))
            return "EC on P-192";
        return "EC on curve " + oid_text(c.bytes(k.curve_oid));
    case x509::KeyAlgorithm::rsa_pss:
        return "RSA-PSS key";
    case x509::KeyAlgorithm::dsa:
        return "DSA";
    case x509::KeyAlgorithm::ed25519:
        return "Ed25519";
    case x509::KeyAlgorithm::ed448:
        return "Ed448";
    case x509::KeyAlgorithm::unknown:
        break;
    }
    return "key algorithm " + oid_text(c.bytes(k.oid));
}

// Baseline Requirements 7.1.3.2: PKCS#1 v1.5 or PSS with SHA-256, 384 or
// 512, and ECDSA with the same hashes.
bool signature_allowed(x509::SigAlg alg) {
    // Only the nine listed algorithms pass; every other SigAlg value falls to default and is
    // refused.
    switch (alg) {
    case x509::SigAlg::rsa_pkcs1_sha256:
    case x509::SigAlg::rsa_pkcs1_sha384:
    case x509::SigAlg::rsa_pkcs1_sha512:
    case x509::SigAlg::rsa_pss_sha256:
    case x509::SigAlg::rsa_pss_sha384:
    case x509::SigAlg::rsa_pss_sha512:
    case x509::SigAlg::ecdsa_sha256:
    case x509::SigAlg::ecdsa_sha384:
    case x509::SigAlg::ecdsa_sha512:
        return true;
    default:
        return false;
    }
}

// Exact, case-sensitive match of the rule id against kSystemYields; add uses it to drop a fault
// for a system-store anchor.
bool yields(std::string_view rule) {
    return std::any_of(std::begin(kSystemYields), std::end(kSystemYields),
                       [&](const YieldingRule& y) { return y.rule == rule; });
}

} // namespace

std::string_view profile_text(Profile profile) {
    return profile == Profile::webpki ? "webpki" : "rfc5280";
}

// Accepts only the exact lowercase names; on false *profile is left untouched, so a caller can
// preset a default.
bool profile_from_text(std::string_view text, Profile* profile) {
    if (text == "webpki")
        *profile = Profile::webpki;
    else if (text == "rfc5280")
        *profile = Profile::rfc5280;
    else
        return false;
    return true;
}

// profile_faults uses this list to find an anchor's unknown critical extension: a critical
// extension whose id is not listed here becomes an anchor_critical fault.
bool extension_processed(ExtensionId id) {
    switch (id) {
    case ExtensionId::basic_constraints:
    case ExtensionId::key_usage:
    case ExtensionId::ext_key_usage:
    case ExtensionId::subject_alt_name:
    case ExtensionId::name_constraints:
    case ExtensionId::certificate_policies:
    case ExtensionId::policy_mappings:
    case ExtensionId::policy_constraints:
    case ExtensionId::inhibit_any_policy:
        return true;
    default:
        return false;
    }
}

// An absent extension or Purpose::any passes at once; otherwise the purpose's own OID must appear,
// or anyExtendedKeyUsage when any_serves is set. Example: a CA listing only anyExtendedKeyUsage
// serves Purpose::server with any_serves true and fails with it false.
bool eku_serves(const Certificate& c, Purpose purpose, bool any_serves) {
    const x509::ExtKeyUsage& eku = c.extensions.ext_key_usage;
    if (purpose == Purpose::any || !eku.present)
        return true;
    return contains(c, eku, purpose_oid(purpose)) ||
           (any_serves && contains(c, eku, kAnyExtendedKeyUsage));
}

std::vector<YieldingRule> system_anchor_yields() {
    return {std::begin(kSystemYields), std::end(kSystemYields)};
}

std::vector<ProfileFault> profile_faults(const Certificate& c, Role role,
                                         const ProfileQuestion& q) {
    std::vector<ProfileFault> out;
    const bool web = q.profile == Profile::webpki;
    const bool anchor = role == Role::anchor;
    const bool ca = role != Role::leaf;
    const std::string who(role_text(role));
    const std::string tag = " (" + std::string(profile_text(q.profile)) + ")";
    // Every fault passes through here; a yielding rule is dropped only for the anchor of a
    // system-store question, so the same rule still fires for intermediates and other anchors.
    const auto add = [&](std::string_view rule, std::int32_t code, const std::string& text) {
        if (anchor && q.system_anchor && yields(rule))
            return;
        out.push_back({rule, code, text + tag});
    };
    const x509::Extensions& ext = c.extensions;
    const x509::BasicConstraints& bc = ext.basic_constraints;

    // The anchor's own fields, in both profiles (RFC 5280 6.1.1 (d) takes
    // only its name and key; RFC 5937 and the validators people run also
    // apply what the anchor certificate says about itself).
    if (anchor) {
        // Version and CA:TRUE are required together: a version 1 root fails here just as one whose
        // basicConstraints says CA:FALSE does.
        if (c.version != 3 || !bc.present || !bc.ca)
            add("anchor_ca", kPathIssuerNotCa,
                "anchor is not a CA: it needs version 3 and basicConstraints CA:TRUE");
        // An anchor without keyUsage passes; only a keyUsage that is present but lacks keyCertSign
        // is a fault.
        if (ext.key_usage.present && (ext.key_usage.bits & x509::kKeyCertSign) == 0)
            add("anchor_key_usage", kPathNoKeyCertSign, "anchor's keyUsage lacks keyCertSign");
        // The break reports only the first unknown critical extension, so the rule id appears at
        // most once.
        for (const x509::Extension& e : ext.all)
            if (e.critical && !extension_processed(e.id)) {
                add("anchor_critical", kPathUnknownCritical,
                    "anchor has an unknown critical extension " + oid_text(c.bytes(e.oid)));
                break;
            }
    }

    // RFC 5280 4.2.1.1: every certificate below the anchor names its
    // issuer's key, except one signed by its own key; never critical.
    const x509::AuthorityKeyId& aki = ext.authority_key_id;
    if (!anchor) {
        if (critical(c, ExtensionId::authority_key_id))
            add("aki_critical", kPathProfile, "critical authorityKeyIdentifier");
        // A certificate whose SPKI bytes equal its issuer's need not carry the identifier; with no
        // issuer given this is false, and the identifier is required.
        const bool own_key = q.issuer != nullptr &&
                             same_bytes(c.bytes(c.key.spki), q.issuer->bytes(q.issuer->key.spki));
        if (!aki.present && !own_key)
            add("aki_present", kPathProfile, who + " has no authorityKeyIdentifier");
        // Baseline Requirements 7.1.2.11.1: keyIdentifier alone.
        if (web && aki.present &&
            (aki.key_id.empty() || !aki.issuer.empty() || !aki.serial.empty()))
            add("aki_key_id", kPathProfile, "authorityKeyIdentifier is not a keyIdentifier alone");
    } else if (web && aki.present &&
               (!aki.issuer.empty() || !aki.serial.empty() ||
                !same_bytes(c.bytes(aki.key_id), c.bytes(ext.subject_key_id)))) {
        // The anchor's identifier must carry no issuer name or serial, and its keyIdentifier must
        // equal the anchor's own subjectKeyIdentifier byte for byte.
        add("aki_anchor", kPathProfile,
            "anchor's authorityKeyIdentifier is not its subjectKeyIdentifier alone");
    }
    // RFC 5280 4.2.1.2: a MUST in every CA certificate; the web PKI asks it
    // of the anchor too (Baseline Requirements 7.1.2.1.2).
    if ((role == Role::intermediate || (anchor && web)) && ext.subject_key_id.empty())
        add("ski_present", kPathProfile, who + " has no subjectKeyIdentifier");
    // RFC 5280 4.2.1.9: a CA's basicConstraints MUST be critical.
    if ((role == Role::intermediate || (anchor && web)) && bc.present &&
        !critical(c, ExtensionId::basic_constraints))
        add("bc_critical", kPathProfile, who + "'s basicConstraints is not critical");
    // RFC 5280 4.2.1.10: only in a CA certificate, and critical.
    if (ext.name_constraints.present && (!anchor || web)) {
        // Reached for the anchor only under webpki; under rfc5280 an anchor's nameConstraints is
        // not judged.
        if (!ca)
            add("nc_in_leaf", kPathProfile, "nameConstraints in a certificate that is not a CA");
        if (!critical(c, ExtensionId::name_constraints))
            add("nc_critical", kPathProfile, who + "'s nameConstraints is not critical");
        if (web && ext.name_constraints.permitted.empty() && ext.name_constraints.excluded.empty())
            add("nc_subtrees", kPathProfile, who + "'s nameConstraints holds no subtree");
    }
    // Everything below is a web PKI rule; rfc5280 ends with the faults gathered so far.
    if (!web)
        return out;

    // The web PKI's purposes (Baseline Requirements 7.1.2.7.10, 7.1.2.10.6).
    const x509::ExtKeyUsage& eku = ext.ext_key_usage;
    if (q.purpose != Purpose::any) {
        if (role == Role::leaf && !eku.present)
            add("eku_present", kPathWrongPurpose, "leaf has no extendedKeyUsage");
        // any_serves is true here, so an anchor with no extendedKeyUsage or with
        // anyExtendedKeyUsage passes for either purpose.
        if (anchor && !eku_serves(c, q.purpose, true))
            add("eku_anchor", kPathWrongPurpose,
                "anchor's extendedKeyUsage does not allow " +
                    std::string(q.purpose == Purpose::server ? "server" : "client") +
                    " authentication");
    }
    // The anchor is exempt; a critical extendedKeyUsage in a leaf or intermediate is a fault
    // whatever the purpose.
    if (!anchor && critical(c, ExtensionId::ext_key_usage))
        add("eku_critical", kPathProfile, who + "'s extendedKeyUsage is critical");
    // Baseline Requirements 7.1.2.7.12: the names are in subjectAltName,
    // critical exactly when the subject is empty.
    if (role == Role::leaf && q.purpose == Purpose::server) {
        if (!ext.has_subject_alt_name)
            add("san_present", kPathProfile, "leaf has no subjectAltName");
        else if (critical(c, ExtensionId::subject_alt_name) && !c.subject.empty())
            add("san_critical", kPathProfile,
                "leaf's subjectAltName is critical while its subject is not empty");
    }
    if (const std::string key = key_refused(c); !key.empty())
        add("key_allowed", kPathKeyNotAllowed, "key not allowed: " + key);
    // Anchors are skipped; an algorithm with no display text is reported as unknown.
    if (!anchor && !signature_allowed(c.signature_algorithm)) {
        const std::string_view display = x509::sig_alg_details(c.signature_algorithm).display;
        add("signature_allowed", kPathAlgorithmNotAllowed,
            "signature algorithm not allowed: " +
                (display.empty() ? std::string("unknown") : std::string(display)));
    }
    return out;
}

} // namespace pathval
