/*
 * Judges one parsed certificate against rules about what TLS clients accept. It uses the CA list
 * when basicConstraints says CA and the server list otherwise. Each check returns a RuleResult
 * that points at its row in a static table and carries a verdict and a detail string.
 * check_acceptance and check_ca_acceptance call the checks in table order, so the index each check
 * passes must match its row. Checks shared by both lists are written once against kRules and moved
 * to the CA row by as_ca. acceptance_summary turns a result list into one sentence naming the
 * failing, or else the warning, rule ids.
 */
#include "inspect/acceptance.h"

#include <algorithm>
#include <iterator>

#include "inspect/format.h"
#include "inspect/names.h"
#include "inspect/text.h"
#include "pathval/profile.h"

namespace inspect {

namespace {

using Bytes = std::span<const std::uint8_t>;

// The rules a server certificate and a CA certificate share.
constexpr AcceptanceRule kValidityNow = {
    "validity_now", "Valid now: not expired and not before its start", "Every client"};
// Shared rules are named constants so both tables hold the same text. as_ca finds the CA copy by
// comparing ids.
constexpr AcceptanceRule kRsaKeySize = {
    "rsa_key_size", "RSA key of at least 2048 bits",
    "Chrome, Firefox, Safari and Windows refuse shorter RSA keys"};
constexpr AcceptanceRule kSignatureHash = {
    "signature_hash", "Signed with neither SHA-1 nor MD5",
    "Every current browser and TLS library (SHA-1 refused since 2017)"};
constexpr AcceptanceRule kSerialNumber = {
    "serial_number", "Serial number positive and at most 20 bytes",
    "RFC 5280; Go's crypto/x509 refuses negative serials, strict clients long ones"};

// Row order is part of the contract. The checks reach rows by index, 0 for subject_alt_name
// through 11 for web_pki, and check_web_pki takes the last row. Inserting a row shifts every later
// index and must be matched in the checks and in check_acceptance.
constexpr AcceptanceRule kRules[] = {
    {"subject_alt_name",
     "subjectAltName present with valid host names (the common name is not used)",
     "Chrome, Firefox, Safari and every client following RFC 6125 ignore the common name"},
    {"validity_period", "Validity at most 398 days (public CAs), at most 825 days (Apple)",
     "Chrome, Firefox and Safari for publicly trusted CAs (398 days); Apple platforms for every "
     "CA, private ones too (825 days)"},
    kValidityNow,
    {"server_auth", "extendedKeyUsage present with serverAuth",
     "Apple platforms require it; Chrome and Firefox refuse an extendedKeyUsage without it"},
    {"key_usage",
     "keyUsage fits TLS (RSA: digitalSignature, keyEncipherment; EC: digitalSignature)",
     "Chrome refuses an RSA leaf whose keyUsage does not fit; TLS 1.3 needs digitalSignature"},
    kRsaKeySize,
    kSignatureHash,
    kSerialNumber,
    {"not_ca", "Not a CA certificate used as a server certificate",
     "Firefox refuses a CA certificate as a server certificate; the Baseline Requirements"},
    {"wildcard", "A wildcard only as the whole leftmost label, one level deep",
     "Chrome, Firefox and Safari (RFC 6125): '*' matches exactly one label"},
    {"version", "X.509 version 3", "Chrome, Firefox and Apple refuse v1 and v2 leaf certificates"},
    {"web_pki", "Meets the web PKI profile (the rules of verify --profile webpki)",
     "Chrome, Firefox, Safari and python-cryptography's verifier; the Baseline Requirements"},
};

// A CA certificate is judged as a CA: what an issuer needs, not what a
// server certificate needs.
constexpr AcceptanceRule kCaRules[] = {
    {"ca_basic_constraints", "basicConstraints present, critical, with CA:TRUE",
     "Every client refuses an issuer that is not a CA (RFC 5280 4.2.1.9)"},
    {"ca_key_usage", "keyUsage present with keyCertSign",
     "Every client refuses an issuer whose keyUsage lacks keyCertSign (RFC 5280 4.2.1.3); "
     "the Baseline Requirements require keyUsage in a CA"},
    {"ca_subject_key_id", "subjectKeyIdentifier present",
     "RFC 5280 4.2.1.2 (MUST in a CA); OpenSSL's strict mode and the Baseline Requirements"},
    kValidityNow,
    kRsaKeySize,
    kSignatureHash,
    kSerialNumber,
    {"version", "X.509 version 3", "Every client refuses an issuer that is not version 3"},
    {"web_pki", "Meets the web PKI profile for a CA (the rules of verify --profile webpki)",
     "Chrome, Firefox, Safari and python-cryptography's verifier; the Baseline Requirements"},
};

// Returns an empty span when the recorded offset or length falls outside der. The second test uses
// a subtraction so offset plus length cannot overflow. For example, with 100 bytes of der, offset
// 90 and length 20, the test 20 > 10 holds, so the span is empty.
Bytes sub(Bytes der, x509::Span s) {
    if (s.offset > der.size() || s.length > der.size() - s.offset)
        return {};
    return der.subspan(s.offset, s.length);
}

// index is a row of kRules. The pointer stays valid because the table is static.
RuleResult result(std::size_t index, RuleVerdict verdict, std::string detail) {
    return {&kRules[index], verdict, std::move(detail)};
}

// The same verdict under the CA list's rule of the same id.
RuleResult as_ca(RuleResult r) {
    // Points the result at the kCaRules row whose id compares equal and keeps the verdict and
    // detail. When no CA row matches, the server rule stays.
    for (const AcceptanceRule& rule : kCaRules)
        if (rule.id == r.rule->id)
            r.rule = &rule;
    return r;
}

// index is a row of kCaRules, which has its own order.
RuleResult ca_result(std::size_t index, RuleVerdict verdict, std::string detail) {
    return {&kCaRules[index], verdict, std::move(detail)};
}

bool self_issued(const x509::Certificate& cert) {
    // Compares the encoded subject and issuer names byte for byte. A name span out of range
    // becomes empty, so two such names compare equal.
    const Bytes subject = sub(cert.der, cert.subject.der);
    const Bytes issuer = sub(cert.der, cert.issuer.der);
    return std::equal(subject.begin(), subject.end(), issuer.begin(), issuer.end());
}

// The web PKI profile's faults, as verify --profile webpki finds them,
// less those another rule of the list already shows.
RuleResult check_web_pki(const x509::Certificate& cert, bool ca) {
    pathval::ProfileQuestion question;
    question.profile = pathval::Profile::webpki;
    // A CA is checked for any purpose and a leaf for server use.
    question.purpose = ca ? pathval::Purpose::any : pathval::Purpose::server;
    // A self-issued certificate may be its own issuer; lint has no other.
    question.issuer = self_issued(cert) ? &cert : nullptr;
    // A non-CA is a leaf, a self-issued CA is an anchor, and any other CA is an intermediate.
    const pathval::Role role = !ca                 ? pathval::Role::leaf
                               : self_issued(cert) ? pathval::Role::anchor
                                                   : pathval::Role::intermediate;
    const bool rsa = cert.key.algorithm == x509::KeyAlgorithm::rsa;
    const x509::HashAlg hash = x509::sig_alg_details(cert.signature_algorithm).hash;
    const bool weak_hash = hash == x509::HashAlg::md2 || hash == x509::HashAlg::md4 ||
                           hash == x509::HashAlg::md5 || hash == x509::HashAlg::sha1;
    std::string faults;
    for (const pathval::ProfileFault& f : pathval::profile_faults(cert, role, question)) {
        // Skips faults another row already reports, so one problem is not counted twice. EKU and
        // SAN presence are always skipped. A key fault is skipped for a plain RSA key, which
        // rsa_key_size covers, and a signature fault for a weak hash, which signature_hash covers.
        // For a CA, four more are skipped because the ca_ rows judge them.
        const bool shown_elsewhere =
            f.rule == "eku_present" || f.rule == "san_present" ||
            (f.rule == "key_allowed" && rsa) || (f.rule == "signature_allowed" && weak_hash) ||
            (ca && (f.rule == "ski_present" || f.rule == "bc_critical" || f.rule == "anchor_ca" ||
                    f.rule == "anchor_key_usage"));
        if (shown_elsewhere)
            continue;
        // The remaining faults are joined with "; " into one detail string.
        if (!faults.empty())
            faults += "; ";
        faults += f.text;
    }
    // web_pki is the last row of both tables. The server index is used here, and as_ca moves the
    // result to the CA row.
    const std::size_t index = std::size(kRules) - 1;
    if (faults.empty())
        return result(index, RuleVerdict::pass, "no rule broken");
    return result(index, RuleVerdict::fail, faults);
}

// Only ASCII letters, digits and '-' pass.
bool ldh(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// A DNS name's syntax, with '*' taken as a letter (the wildcard rule judges
// where it stands). Empty when it is fine, else why not; *underscore tells
// that the only fault is an underscore, which some clients still take.
std::string host_name_fault(const std::string& name, bool* underscore) {
    *underscore = false;
    if (name.empty())
        return "an empty DNS name";
    // Overlong names are turned away before any label is split.
    if (name.size() > 253)
        return "\"" + name + "\" is longer than 253 characters";
    std::size_t start = 0;
    bool saw_underscore = false;
    // Walks the labels between dots. A leading, doubled or trailing dot yields an empty label and
    // fails. For example, "a.b." finds labels "a" and "b", then start becomes 4, equal to the
    // size, so the loop runs once more and rejects the empty last label.
    while (start <= name.size()) {
        std::size_t end = name.find('.', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string label = name.substr(start, end - start);
        if (label.empty())
            return "\"" + name + "\" has an empty label";
        if (label.size() > 63)
            return "\"" + name + "\" has a label longer than 63 characters";
        if (label.front() == '-' || label.back() == '-')
            return "\"" + name + "\" has a label that starts or ends with '-'";
        // '*' passes so the wildcard check can judge where it stands. An underscore is only noted
        // and does not stop the scan, so a harder fault later in the name still wins.
        for (char c : label) {
            if (c == '_')
                saw_underscore = true;
            else if (!ldh(c) && c != '*')
                return "\"" + name + "\" holds a character not allowed in a host name";
        }
        start = end + 1;
        if (end == name.size())
            break;
    }
    // This is reached only when nothing else failed, so *underscore set to true means the
    // underscore is the sole problem.
    if (saw_underscore) {
        *underscore = true;
        return "\"" + name + "\" holds '_', which the Baseline Requirements forbid";
    }
    return {};
}

RuleResult check_alt_names(const x509::Certificate& cert) {
    const Bytes der = cert.der;
    const auto& exts = cert.extensions;
    // With no subjectAltName, the last CN in the subject is named in the detail only to explain
    // the failure.
    if (!exts.has_subject_alt_name) {
        std::string cn;
        for (const x509::NameAttribute& a : cert.subject.attributes)
            if (rfc4514_short_name(sub(der, a.type)) == "CN")
                cn = a.text;
        return result(0, RuleVerdict::fail,
                      cn.empty() ? "no subjectAltName"
                                 : cat({"no subjectAltName; the common name \"", cn,
                                        "\" is not used by browsers"}));
    }
    std::size_t hosts = 0;
    std::string warning;
    // IP and DNS entries count as hosts, and other kinds are skipped. A DNS name with a hard fault
    // fails at once. An underscore-only fault keeps the first such message as a warning, and a
    // later hard fault still fails.
    for (const x509::GeneralName& n : exts.subject_alt_name) {
        if (n.kind == x509::GeneralNameKind::ip) {
            ++hosts;
        } else if (n.kind == x509::GeneralNameKind::dns) {
            ++hosts;
            bool underscore = false;
            const std::string fault = host_name_fault(general_name_value(n, der), &underscore);
            if (!fault.empty() && !underscore)
                return result(0, RuleVerdict::fail, fault);
            if (!fault.empty() && warning.empty())
                warning = fault;
        }
    }
    // A subjectAltName that holds only other kinds, such as email addresses, has no host here.
    if (hosts == 0)
        return result(0, RuleVerdict::fail, "subjectAltName holds no DNS name or IP address");
    if (!warning.empty())
        return result(0, RuleVerdict::warn, warning);
    return result(0, RuleVerdict::pass,
                  std::to_string(hosts) + (hosts == 1 ? " host name" : " host names"));
}

// The limits compare seconds, while the day count shown comes from whole_days. Exactly 398 days,
// so notAfter minus notBefore equals 398*86400-1, gives 398*86400 seconds, which is not over the
// limit and passes. One more second warns.
RuleResult check_validity_period(const x509::Certificate& cert) {
    // The Baseline Requirements count both ends: notAfter - notBefore + 1 s.
    const std::int64_t seconds = cert.not_after - cert.not_before + 1;
    const std::int64_t days = whole_days(cert.not_before, cert.not_after);
    const std::string shown = std::to_string(days) + " days";
    // The 825-day test comes first so that longer periods fail instead of warning.
    if (seconds > 825 * 86400)
        return result(1, RuleVerdict::fail, shown + ": more than 825 days, refused everywhere");
    if (seconds > 398 * 86400)
        return result(1, RuleVerdict::warn,
                      shown + ": more than 398 days, refused when a public CA issued it");
    return result(1, RuleVerdict::pass, shown);
}

RuleResult check_validity_now(const x509::Certificate& cert, std::int64_t now) {
    // Both ends count as inside, so now equal to notBefore or notAfter passes. The detail text is
    // the same in either case.
    if (now < cert.not_before || now > cert.not_after)
        return result(2, RuleVerdict::fail, expiry_text(cert.not_before, cert.not_after, now));
    return result(2, RuleVerdict::pass, expiry_text(cert.not_before, cert.not_after, now));
}

RuleResult check_server_auth(const x509::Certificate& cert) {
    const auto& eku = cert.extensions.ext_key_usage;
    if (!eku.present)
        return result(3, RuleVerdict::fail, "no extendedKeyUsage");
    bool any = false;
    // Purposes are compared in dotted form. The serverAuth id passes at once wherever it stands,
    // while anyExtendedKeyUsage alone only warns.
    for (const x509::Span& p : eku.purposes) {
        const std::string dotted = oid_dotted(sub(cert.der, p));
        if (dotted == "1.3.6.1.5.5.7.3.1")
            return result(3, RuleVerdict::pass, "serverAuth");
        any = any || dotted == "2.5.29.37.0";
    }
    if (any)
        return result(3, RuleVerdict::warn, "only anyExtendedKeyUsage, which Apple does not take");
    return result(3, RuleVerdict::fail, "extendedKeyUsage without serverAuth");
}

RuleResult check_key_usage(const x509::Certificate& cert) {
    const auto& ku = cert.extensions.key_usage;
    // An absent keyUsage puts no limit on the key, so it passes.
    if (!ku.present)
        return result(4, RuleVerdict::pass, "no keyUsage: any use");
    const bool signature = (ku.bits & x509::kDigitalSignature) != 0;
    const bool encipherment = (ku.bits & x509::kKeyEncipherment) != 0;
    const auto algorithm = cert.key.algorithm;
    // RSA-PSS needs digitalSignature but is not asked for keyEncipherment. Plain RSA without
    // keyEncipherment only warns.
    if (algorithm == x509::KeyAlgorithm::rsa || algorithm == x509::KeyAlgorithm::rsa_pss) {
        if (!signature)
            return result(4, RuleVerdict::fail, "RSA key without digitalSignature");
        if (!encipherment && algorithm == x509::KeyAlgorithm::rsa)
            return result(4, RuleVerdict::warn,
                          "RSA key without keyEncipherment: no TLS 1.2 RSA key exchange");
        return result(4, RuleVerdict::pass, "digitalSignature for an RSA key");
    }
    if (algorithm == x509::KeyAlgorithm::ec) {
        if (!signature)
            return result(4, RuleVerdict::fail, "EC key without digitalSignature");
        if (encipherment)
            return result(4, RuleVerdict::warn, "keyEncipherment on an EC key (RFC 5480)");
        return result(4, RuleVerdict::pass, "digitalSignature for an EC key");
    }
    // Algorithms other than RSA and EC are judged by digitalSignature alone.
    return result(4, signature ? RuleVerdict::pass : RuleVerdict::fail,
                  signature ? "digitalSignature" : "no digitalSignature");
}

RuleResult check_rsa_size(const x509::Certificate& cert) {
    const auto algorithm = cert.key.algorithm;
    // A key that is not RSA passes, since the rule limits only RSA size. 2048 bits and more pass.
    if (algorithm != x509::KeyAlgorithm::rsa && algorithm != x509::KeyAlgorithm::rsa_pss)
        return result(5, RuleVerdict::pass,
                      std::string(key_algorithm_display(algorithm)) + " key, not RSA");
    const std::string bits = std::to_string(cert.key.bits) + "-bit RSA key";
    return result(5, cert.key.bits >= 2048 ? RuleVerdict::pass : RuleVerdict::fail, bits);
}

RuleResult check_signature_hash(const x509::Certificate& cert) {
    const x509::SigAlgDetails& row = x509::sig_alg_details(cert.signature_algorithm);
    const std::string_view name = signature_algorithm_name(cert.signature_algorithm);
    // Shows the known name when there is one, else the table's display text. The verdict rests
    // only on the hash in the table row.
    const std::string shown = name.empty() ? std::string(row.display) : std::string(name);
    switch (row.hash) {
    case x509::HashAlg::md2:
    case x509::HashAlg::md4:
    case x509::HashAlg::md5:
    case x509::HashAlg::sha1:
        return result(6, RuleVerdict::fail, shown);
    default:
        return result(6, RuleVerdict::pass, shown);
    }
}

RuleResult check_serial(const x509::Certificate& cert) {
    const Bytes serial = sub(cert.der, cert.serial);
    // A set top bit in the first content byte means negative in two's complement. This test comes
    // before the zero test, so the bytes 80 00 are reported as negative.
    if (!serial.empty() && (serial[0] & 0x80) != 0)
        return result(7, RuleVerdict::fail, "negative serial number");
    // An empty serial never enters the loop, so it counts as 0 and fails.
    bool zero = true;
    for (std::uint8_t b : serial)
        zero = zero && b == 0;
    if (zero)
        return result(7, RuleVerdict::fail, "serial number 0");
    if (serial.size() > 20)
        return result(7, RuleVerdict::fail,
                      cat({"serial number of ", std::to_string(serial.size()), " bytes"}));
    return result(7, RuleVerdict::pass, std::to_string(serial.size()) + " bytes");
}

RuleResult check_not_ca(const x509::Certificate& cert) {
    // Only the CA flag counts, so a basicConstraints without CA:TRUE passes.
    if (cert.extensions.basic_constraints.ca)
        return result(8, RuleVerdict::fail, "basicConstraints says CA:TRUE");
    return result(8, RuleVerdict::pass, "not a CA");
}

RuleResult check_wildcards(const x509::Certificate& cert) {
    std::size_t wildcards = 0;
    // Only DNS names that hold '*' are judged. The star must be the first character, the first dot
    // must follow it, and no second star may appear. For example, "*.example.org" has star 0, dot
    // 1 and another dot at 9, so it passes. "*.org" has no dot after 1 and fails, and
    // "w*.example.org" fails on star 1.
    for (const x509::GeneralName& n : cert.extensions.subject_alt_name) {
        if (n.kind != x509::GeneralNameKind::dns)
            continue;
        const std::string name = general_name_value(n, cert.der);
        const std::size_t star = name.find('*');
        if (star == std::string::npos)
            continue;
        ++wildcards;
        const std::size_t dot = name.find('.');
        if (star != 0 || dot != 1 || name.find('*', 1) != std::string::npos)
            return result(9, RuleVerdict::fail,
                          "\"" + name + "\": '*' only as the whole leftmost label");
        // "*.example.org" covers one label under a name of two or more.
        if (name.find('.', dot + 1) == std::string::npos)
            return result(9, RuleVerdict::fail, "\"" + name + "\" covers a whole top-level domain");
    }
    return result(9, RuleVerdict::pass,
                  wildcards == 0 ? "no wildcard names"
                                 : std::to_string(wildcards) + " wildcard name(s), each one label");
}

RuleResult check_version(const x509::Certificate& cert) {
    const std::string shown = cat({"version ", std::to_string(cert.version)});
    // Only version 3 passes, and any other number fails.
    return result(10, cert.version == 3 ? RuleVerdict::pass : RuleVerdict::fail, shown);
}

RuleResult check_ca_basic_constraints(const x509::Certificate& cert) {
    const x509::Extension* e = cert.extensions.find(x509::ExtensionId::basic_constraints);
    // Fails when the extension is absent or its CA flag is false, and then when it is not
    // critical. A path length, when present, goes into the detail.
    if (e == nullptr || !cert.extensions.basic_constraints.ca)
        return ca_result(0, RuleVerdict::fail, "no basicConstraints with CA:TRUE");
    if (!e->critical)
        return ca_result(0, RuleVerdict::fail, "basicConstraints is not critical");
    const auto& len = cert.extensions.basic_constraints.path_len;
    return ca_result(0, RuleVerdict::pass,
                     len ? "CA:TRUE, pathLenConstraint " + std::to_string(*len) : "CA:TRUE");
}

RuleResult check_ca_key_usage(const x509::Certificate& cert) {
    const auto& ku = cert.extensions.key_usage;
    // A CA without keyUsage only warns, because an absent keyUsage still allows keyCertSign.
    if (!ku.present)
        return ca_result(1, RuleVerdict::warn, "no keyUsage: any use, keyCertSign included");
    if ((ku.bits & x509::kKeyCertSign) == 0)
        return ca_result(1, RuleVerdict::fail, "keyUsage without keyCertSign");
    return ca_result(1, RuleVerdict::pass, "keyCertSign");
}

RuleResult check_ca_subject_key_id(const x509::Certificate& cert) {
    // Any non-empty subjectKeyIdentifier passes, and its length is shown.
    if (cert.extensions.subject_key_id.empty())
        return ca_result(2, RuleVerdict::fail, "no subjectKeyIdentifier");
    return ca_result(2, RuleVerdict::pass,
                     std::to_string(cert.extensions.subject_key_id.length) + " bytes");
}

} // namespace

// The spans point into the static tables, so they stay valid for the whole run.
std::span<const AcceptanceRule> acceptance_rules() {
    return kRules;
}

std::span<const AcceptanceRule> ca_acceptance_rules() {
    return kCaRules;
}

std::vector<RuleResult> check_acceptance(const x509::Certificate& cert, std::int64_t now) {
    // The element order matches kRules, so results[i] belongs to row i.
    return {check_alt_names(cert),      check_validity_period(cert), check_validity_now(cert, now),
            check_server_auth(cert),    check_key_usage(cert),       check_rsa_size(cert),
            check_signature_hash(cert), check_serial(cert),          check_not_ca(cert),
            check_wildcards(cert),      check_version(cert),         check_web_pki(cert, false)};
}

std::vector<RuleResult> check_ca_acceptance(const x509::Certificate& cert, std::int64_t now) {
    // Shared checks are computed with kRules indices and then moved by as_ca. The order matches
    // kCaRules.
    return {check_ca_basic_constraints(cert), check_ca_key_usage(cert),
            check_ca_subject_key_id(cert),    as_ca(check_validity_now(cert, now)),
            as_ca(check_rsa_size(cert)),      as_ca(check_signature_hash(cert)),
            as_ca(check_serial(cert)),        as_ca(check_version(cert)),
            as_ca(check_web_pki(cert, true))};
}

bool judged_as_ca(const x509::Certificate& cert) {
    // Needs both the extension and its CA flag. Anything else is judged as a server certificate.
    return cert.extensions.basic_constraints.present && cert.extensions.basic_constraints.ca;
}

std::vector<RuleResult> check_certificate(const x509::Certificate& cert, std::int64_t now) {
    return judged_as_ca(cert) ? check_ca_acceptance(cert, now) : check_acceptance(cert, now);
}

std::string_view verdict_name(RuleVerdict verdict) {
    switch (verdict) {
    case RuleVerdict::pass:
        return "pass";
    case RuleVerdict::warn:
        return "warn";
    case RuleVerdict::fail:
        return "fail";
    }
    // Returns an empty view for a value outside the enum.
    return "";
}

std::size_t count_verdicts(const std::vector<RuleResult>& results, RuleVerdict verdict) {
    std::size_t n = 0;
    for (const RuleResult& r : results)
        n += r.verdict == verdict ? 1 : 0;
    return n;
}

std::string acceptance_summary(const std::vector<RuleResult>& results) {
    const std::size_t failed = count_verdicts(results, RuleVerdict::fail);
    const std::size_t warned = count_verdicts(results, RuleVerdict::warn);
    // A CA list is told apart by whether the first result's rule lies inside kCaRules. An empty
    // list is taken as a server list.
    const bool ca = !results.empty() && results.front().rule >= std::begin(kCaRules) &&
                    results.front().rule < std::end(kCaRules);
    const std::string_view kind = ca ? "a CA certificate" : "a TLS server certificate";
    if (failed == 0 && warned == 0)
        return cat({"Clients will accept it as ", kind});
    std::string ids;
    for (const RuleResult& r : results) {
        // Failures take precedence: when any rule failed, only failing ids are listed and warnings
        // are left out. For example, failures on version and web_pki with a warning on
        // validity_period give "Clients will refuse it as a TLS server certificate: version,
        // web_pki".
        if (r.verdict == (failed != 0 ? RuleVerdict::fail : RuleVerdict::warn)) {
            if (!ids.empty())
                ids += ", ";
            ids += r.rule->id;
        }
    }
    if (failed != 0)
        return cat({"Clients will refuse it as ", kind, ": ", ids});
    return cat({"Clients may refuse it as ", kind, ": ", ids});
}

} // namespace inspect
