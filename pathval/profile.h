#pragma once
// The two profiles a path is judged by, and the rules each one sets for a
// certificate by where it stands in the path. webpki is what browsers and
// the CA/Browser Forum's Baseline Requirements enforce; rfc5280 is RFC 5280
// as written. Both check their trust anchors, since the validators people
// run do. Path validation and the inspector's acceptance list ask the same
// function, so a rule is written once.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "x509/read/cert_record.h"

namespace pathval {

enum class Profile : std::uint8_t { webpki, rfc5280 };

enum class Purpose : std::uint8_t { server, client, any };

// "webpki", "rfc5280".
std::string_view profile_text(Profile profile);
bool profile_from_text(std::string_view text, Profile* profile);

// The question decides when none is named: a server or a host is the web's
// question, anything else RFC 5280's.
inline Profile default_profile(Purpose purpose, bool host_given) {
    return purpose == Purpose::server || host_given ? Profile::webpki : Profile::rfc5280;
}

// Where a certificate stands: the one asked about, a CA below the anchor,
// or the trust anchor itself.
enum class Role : std::uint8_t { leaf, intermediate, anchor };

struct ProfileQuestion {
    Profile profile = Profile::rfc5280;
    Purpose purpose = Purpose::any;
    // An anchor of the system's store: the rules that its roots' age breaks
    // yield, since browsers vet their root stores instead.
    bool system_anchor = false;
    // The issuer's key, for the rule that a certificate below the anchor
    // that is signed by its own key needs no authorityKeyIdentifier; null
    // when unknown.
    const x509::Certificate* issuer = nullptr;
};

struct ProfileFault {
    std::string_view rule; // stable id: "aki_present", "key_allowed", ...
    std::int32_t code = 0; // a kPath... code
    std::string text;      // "leaf has no extendedKeyUsage (webpki)"
};

// The faults the profile finds in the certificate itself in this role: its
// fields and extensions, its key, and below the anchor its signature
// algorithm. Not its validity, signature, names against constraints or
// host, which depend on the path and the time.
std::vector<ProfileFault> profile_faults(const x509::Certificate& cert, Role role,
                                         const ProfileQuestion& question);

// The extensions path validation acts on; any other one marked critical
// refuses the certificate (RFC 5280 4.2).
bool extension_processed(x509::ExtensionId id);

// Whether the certificate's extendedKeyUsage allows the purpose: an absent
// one allows any. `any_serves`: anyExtendedKeyUsage passes a purpose on, as
// the web PKI takes it in a CA; it never serves a leaf for a TLS purpose,
// as the strict validators do not take it.
bool eku_serves(const x509::Certificate& cert, Purpose purpose, bool any_serves);

// The rules of the system store's roots that yield (ids of profile_faults),
// each with the reason the roots break it.
struct YieldingRule {
    std::string_view rule;
    std::string_view why;
};
std::vector<YieldingRule> system_anchor_yields();

} // namespace pathval
