// Chains made with openssl, one per kind of fault, judged by our validator
// in a profile: in rfc5280 by `openssl verify -x509_strict` and `certtool
// --verify`, in webpki by python3-cryptography's verifier. Each row says our
// verdict; the oracles must agree with it unless the row says why one of
// them does not (the rule and the RFC's or the Baseline Requirements' words).

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "der/sig_algs.h"
#include "pathval/chain_kit.h"
#include "pathval/inputs.h"
#include "pathval/validate.h"

namespace {

// Paths of one case's inputs as both our validator and every oracle take them: the target file, a
// list of untrusted PEM files, and one anchors bundle.
struct Chain {
    std::string target;
    std::vector<std::string> untrusted;
    std::string anchors;
};

// root -> CA 1 -> ... -> CA n -> leaf, every part replaceable by a row.
struct Ladder {
    // The chain_key kind for every key of the ladder. The root takes slot 0, CA i takes slot i and
    // the leaf slot 5, so a ladder of up to four intermediates gives each certificate its own key.
    std::string kind = "rsa";
    std::string md = "sha256";
    bool pss = false;
    // CAs between the root and the leaf; 0 makes the root issue the leaf directly. A row named
    // "depth n" has n-1 of them.
    int intermediates = 1;
    std::string root_ext = ::root_ext();
    // A row's entry replaces the preset for that CA whole, and is not merged with it.
    std::map<int, std::string> ca_ext; // CA i (1: the one below the root) instead of ca_ext()
    // Validity of CA i as (start, end) in days from now; a CA with no entry keeps the CertPlan
    // default of -30 to 365.
    std::map<int, std::pair<int, int>> ca_days;
    // The root's window of -400 to 3650 days encloses the default windows of everything below it,
    // so only a row that sets it makes the anchor's dates the fault.
    std::pair<int, int> root_days{-400, 3650};
    std::string leaf_subject = "/CN=www.example.test";
    std::string leaf_ext = ::leaf_ext("DNS:www.example.test");
    std::pair<int, int> leaf_days{-30, 365};
    // An empty slot picks kind + ":5" in build; a row sets it to test a leaf key of another kind
    // or size.
    std::string leaf_key{}; // chain_key slot; default: the chain's kind, slot 5
};

// Keeps every certificate build made, so a case can swap parts of the chain (such as the target)
// afterwards and still reach the issuers' PEMs and keys.
struct Made {
    Chain chain;
    std::vector<KitCert> cas; // root first
    KitCert leaf;
};

// Fills only subject, key, issuer and extensions. Validity, digest, PSS and serial keep the
// CertPlan defaults (-30 to 365 days, sha256, no PSS, a fresh serial) unless the caller sets them
// afterwards.
CertPlan plan(const std::string& subject, const std::string& key, const KitCert* issuer,
              const std::string& ext) {
    CertPlan s;
    s.subject = subject;
    s.key = key;
    s.issuer = issuer;
    s.ext = ext;
    return s;
}

// Makes the root, then CA 1 to CA n, each signed by the one before, then the leaf under the last
// CA (the root itself when intermediates is 0); every certificate shares the ladder's digest and
// PSS choice. For the default ladder: root with key rsa:0, CA 1 with rsa:1, leaf with rsa:5.
Made build(const std::string& folder, const Ladder& l) {
    Made m;
    CertPlan root = plan("/O=Kit/CN=Kit Root", l.kind + ":0", nullptr, l.root_ext);
    root.start_days = l.root_days.first;
    root.end_days = l.root_days.second;
    root.md = l.md;
    root.pss = l.pss;
    // Index 0 of m.cas is always the root; the loop and the leaf below both take their issuer from
    // m.cas.back().
    m.cas.push_back(kit_cert(folder, "root", root));
    for (int i = 1; i <= l.intermediates; ++i) {
        // A ca_ext entry for index i is used as is; indexes with no entry get the ca_ext() preset.
        const auto ext = l.ca_ext.find(i);
        // The issuer pointer is &m.cas.back(), and the next push_back may move the vector's
        // storage. kit_cert therefore has to run, as it does here, before this CA is appended.
        CertPlan ca =
            plan("/O=Kit/CN=Kit CA " + std::to_string(i), l.kind + ":" + std::to_string(i),
                 &m.cas.back(), ext == l.ca_ext.end() ? ::ca_ext() : ext->second);
        // Days are overridden only for CAs listed in ca_days; the others keep the CertPlan
        // defaults.
        const auto days = l.ca_days.find(i);
        if (days != l.ca_days.end()) {
            ca.start_days = days->second.first;
            ca.end_days = days->second.second;
        }
        ca.md = l.md;
        ca.pss = l.pss;
        m.cas.push_back(kit_cert(folder, "ca" + std::to_string(i), ca));
    }
    // The leaf's issuer is the last CA made, which is the root when there are no intermediates.
    CertPlan leaf = plan(l.leaf_subject, l.leaf_key.empty() ? l.kind + ":5" : l.leaf_key,
                         &m.cas.back(), l.leaf_ext);
    leaf.start_days = l.leaf_days.first;
    leaf.end_days = l.leaf_days.second;
    leaf.md = l.md;
    leaf.pss = l.pss;
    m.leaf = kit_cert(folder, "leaf", leaf);
    m.chain.target = m.leaf.pem;
    // The bundle lists intermediates nearest the leaf first: with two intermediates it holds CA 2,
    // then CA 1. The loop stops before index 0, so the root appears only as the anchor. With no
    // intermediates, i starts at 0 and the loop does not run.
    std::vector<std::string> cas;
    for (std::size_t i = m.cas.size() - 1; i >= 1; --i)
        cas.push_back(m.cas[i].pem);
    // With no intermediates the untrusted list stays empty rather than naming an empty file.
    if (!cas.empty())
        m.chain.untrusted.push_back(kit_bundle(folder, "intermediates.pem", cas));
    // The anchors bundle is the root's own PEM file, holding that one certificate.
    m.chain.anchors = m.cas[0].pem;
    return m;
}

// Takes the Ladder by value and captures a copy. The maker stays valid after rows() returns, and
// each call builds a fresh chain in whatever folder judge hands it.
std::function<Chain(const std::string&)> ladder(Ladder l) {
    return [l](const std::string& folder) { return build(folder, l).chain; };
}

// CA extension lines with the given basicConstraints value and key identifiers. No keyUsage is
// added unless `extra` carries one. For example, ca_with("critical,CA:FALSE") yields
// "basicConstraints=critical,CA:FALSE\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always\n".
std::string ca_with(const std::string& basic, const std::string& extra = {}) {
    return "basicConstraints=" + basic +
           "\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always\n" + extra;
}

// The intermediate preset plus one critical nameConstraints line in openssl syntax, e.g.
// constrained("permitted;DNS:example.test").
std::string constrained(const std::string& constraints) {
    return ca_ext("nameConstraints=critical," + constraints + "\n");
}

// Two CAs with the same name and key, one under the anchor and one under a
// root nobody trusts, offered dead end first: only backtracking finds the path.
Chain cross_signed(const std::string& folder, bool dead_end_first) {
    // Both "Kit CA" certificates carry the same subject and key slot rsa:2, so the leaf's
    // signature checks against either. Only ca-by-root leads to the anchor; ca-by-other leads to
    // Other Root, which is not among the anchors.
    const KitCert root =
        kit_cert(folder, "root", plan("/CN=Kit Root", "rsa:0", nullptr, root_ext()));
    const KitCert other =
        kit_cert(folder, "other", plan("/CN=Other Root", "rsa:1", nullptr, root_ext()));
    const KitCert by_other =
        kit_cert(folder, "ca-by-other", plan("/CN=Kit CA", "rsa:2", &other, ca_ext()));
    const KitCert by_root =
        kit_cert(folder, "ca-by-root", plan("/CN=Kit CA", "rsa:2", &root, ca_ext()));
    const KitCert leaf =
        kit_cert(folder, "leaf",
                 plan("/CN=www.example.test", "rsa:5", &by_root, leaf_ext("DNS:www.example.test")));
    // The bundle's order decides which issuer candidate is met first; the rows expect trusted in
    // both orders.
    const std::vector<std::string> untrusted =
        dead_end_first ? std::vector<std::string>{by_other.pem, other.pem, by_root.pem}
                       : std::vector<std::string>{by_root.pem, by_other.pem, other.pem};
    // Braced in Chain's field order: target, one untrusted bundle, anchors.
    return {leaf.pem, {kit_bundle(folder, "untrusted.pem", untrusted)}, root.pem};
}

// CA A certified by CA B and B by A; the leaf is under A. With `way_out`,
// A is also certified by the anchor.
Chain loop(const std::string& folder, bool way_out) {
    // Only Kit Root is an anchor. The self-signed Loop A and Loop B certificates exist only to
    // sign each other's CA certificates and are never offered.
    const KitCert root =
        kit_cert(folder, "root", plan("/CN=Kit Root", "rsa:0", nullptr, root_ext()));
    const KitCert a_self =
        kit_cert(folder, "a-self", plan("/CN=Loop A", "rsa:1", nullptr, root_ext()));
    const KitCert b_self =
        kit_cert(folder, "b-self", plan("/CN=Loop B", "rsa:2", nullptr, root_ext()));
    const KitCert a_by_b =
        kit_cert(folder, "a-by-b", plan("/CN=Loop A", "rsa:1", &b_self, ca_ext()));
    const KitCert b_by_a =
        kit_cert(folder, "b-by-a", plan("/CN=Loop B", "rsa:2", &a_self, ca_ext()));
    // The leaf's issuer is Loop A through a-by-b. A is certified by B and B by A, so without
    // a-by-root every step upward returns to a name already met, and no path reaches Kit Root.
    const KitCert leaf =
        kit_cert(folder, "leaf",
                 plan("/CN=www.example.test", "rsa:5", &a_by_b, leaf_ext("DNS:www.example.test")));
    std::vector<std::string> untrusted = {a_by_b.pem, b_by_a.pem};
    // The way out is a third certificate for Loop A, with the same key rsa:1, issued by Kit Root.
    // It gives the path leaf -> A -> root.
    if (way_out)
        untrusted.push_back(
            kit_cert(folder, "a-by-root", plan("/CN=Loop A", "rsa:1", &root, ca_ext())).pem);
    return {leaf.pem, {kit_bundle(folder, "untrusted.pem", untrusted)}, root.pem};
}

Chain twice(const std::string& folder) {
    // Built on the default ladder, so cas[1] is CA 1, the leaf's only issuer; the row expects the
    // extra copies to leave the verdict trusted.
    Made m = build(folder, Ladder{});
    // In the target's file after the leaf, and twice in the untrusted file.
    m.chain.target = kit_bundle(folder, "leaf-and-ca.pem", {m.leaf.pem, m.cas[1].pem});
    m.chain.untrusted = {kit_bundle(folder, "twice.pem", {m.cas[1].pem, m.cas[1].pem})};
    return m.chain;
}

Chain altered(const std::string& folder) {
    Made m = build(folder, Ladder{});
    // Only the target changes; the untrusted bundle and the anchor are untouched, so the leaf's
    // signature is the one fault.
    m.chain.target = kit_altered_signature(folder, m.leaf.pem);
    return m.chain;
}

Chain self_signed(const std::string& folder) {
    // The anchor is unrelated to the leaf; it is there so the anchors argument names a real file.
    const KitCert root =
        kit_cert(folder, "root", plan("/CN=Kit Root", "rsa:0", nullptr, root_ext()));
    // A leaf with leaf extensions and the row's host name, but self-signed with key rsa:5. It is
    // offered with no intermediates, and the row expects "self-issued and not a trust anchor".
    const KitCert self =
        kit_cert(folder, "self",
                 plan("/CN=www.example.test", "rsa:5", nullptr, leaf_ext("DNS:www.example.test")));
    return {self.pem, {}, root.pem};
}

Chain missing_intermediate(const std::string& folder) {
    Made m = build(folder, Ladder{});
    // With the bundle dropped, nothing names the leaf's issuer, CA 1, so the row expects "issuer
    // not found: O=Kit, CN=Kit CA 1".
    m.chain.untrusted.clear();
    return m.chain;
}

// The leaf under the root, changed and signed again by the root.
std::function<Chain(const std::string&)>
surgery(Ladder l, std::function<void(std::vector<Der>& tbs, Der& outer)> change) {
    // Forces a ladder without intermediates, so the root issues the leaf and m.cas[0].key is the
    // right key to sign the changed copy. The by-value copy keeps the caller's other settings,
    // such as the leaf's extensions.
    l.intermediates = 0;
    return [l, change](const std::string& folder) {
        Made m = build(folder, l);
        // Only the target is replaced; the unchanged leaf stays in the folder as leaf.pem.
        m.chain.target = kit_resigned(folder, "changed", m.leaf.pem, m.cas[0].key, change);
        return m.chain;
    };
}

void negative_serial(std::vector<Der>& tbs, Der&) {
    // tbs[1] is the serial's INTEGER TLV. With a one-byte length, index 2 is its first content
    // byte, and setting its top bit makes the two's-complement value negative (a first byte of
    // 0x3A becomes 0xBA).
    tbs[1][2] |= 0x80;
}

void serial_of(std::vector<Der>& tbs, const Der& value) {
    // The serial becomes an INTEGER (tag 0x02) whose content octets are exactly `value`, so the
    // caller chooses both the sign byte and the length.
    tbs[1] = der_tlv(0x02, value);
}

void extension_twice(std::vector<Der>& tbs, Der&) {
    // tbs[7] is the [3] wrapper (tag 0xA3). Its first child is the SEQUENCE of extensions, and
    // that SEQUENCE's children are the single extensions. The first one is appended again and both
    // layers are rebuilt, so one OID appears twice.
    std::vector<Der> extensions = der_children(der_children(tbs[7])[0]);
    extensions.push_back(extensions[0]);
    Der body;
    for (const Der& e : extensions)
        body.insert(body.end(), e.begin(), e.end());
    tbs[7] = der_tlv(0xA3, der_tlv(0x30, body));
}

void outer_sha384(std::vector<Der>&, Der& outer) {
    // The outer AlgorithmIdentifier is overwritten with fixed encoded bytes while the TBS
    // signature field keeps its own value. The two then no longer match, and the row expects
    // "signature algorithm differs".
    outer = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
             0xF7, 0x0D, 0x01, 0x01, 0x0C, 0x05, 0x00};
}

void empty_subject(std::vector<Der>& tbs, Der&) {
    // The subject becomes an empty SEQUENCE (tag 0x30, length 0). Whether this is allowed then
    // rests on the leaf's subjectAltName, which each row sets through the Ladder it passes to
    // surgery.
    tbs[5] = {0x30, 0x00};
}

// One case of a table. make builds its chain in the given folder, and trusted is the verdict
// expected from us and from each oracle whose *_differs text is empty. The designated initializers
// in the tables must name fields in this declaration order.
struct Row {
    std::string name;
    std::function<Chain(const std::string&)> make;
    bool trusted;
    // Searched for as a substring of our reason, and only when trusted is false; an empty reason
    // matches any text.
    std::string reason{}; // part of our reason when not trusted
    // Checked against the leaf's names. An empty host turns the check off, both in our options and
    // in the OracleCall.
    std::string host = "www.example.test";
    std::string purpose = "server";
    // Reaches only our options; openssl gets a matching limit only when openssl_extra carries one.
    std::uint32_t max_depth = pathval::kDefaultMaxDepth;
    // Why an oracle gives the other verdict; empty: it must agree.
    std::string openssl_differs{};
    std::string certtool_differs{};
    // Passed through OracleCall to openssl verify only.
    std::vector<std::string> openssl_extra{};
    bool certtool_applies = true; // false: certtool has no such setting
    // The signature algorithm the chain needs; until the verifier has it,
    // the verdict is "unsupported signature algorithm" and the oracles are
    // not asked.
    x509::SigAlg needs = x509::SigAlg::rsa_pkcs1_sha256;
    std::string profile = "rfc5280"; // webpki rows ask python3-cryptography alone
    // Like openssl_differs, but for the python3-cryptography verdict on webpki rows.
    std::string python_differs{};
};

// judge reads these texts only to see whether a *_differs field is empty, and then expects the
// opposite verdict from that oracle. The words only record why.
const std::string kNoCnFallback =
    "RFC 6125 6.4.4: a client MUST NOT seek a match for a reference identifier of CN-ID if the "
    "presented identifiers include a DNS-ID, SRV-ID, URI-ID ...; CA/Browser Forum and browsers "
    "never use the CN; the oracle falls back to the CN when there is no DNS-ID";

const std::string kCaAsLeaf =
    "CA/Browser Forum Baseline Requirements 7.1.2.7.6: a subscriber certificate's cA MUST be "
    "false; Firefox refuses a CA as the end entity (CA_CERT_USED_AS_END_ENTITY); the oracle "
    "accepts it";
const std::string kNoPolicies =
    "RFC 5280 6.1.3 (f) and 6.1.5: when explicit_policy reaches 0 the valid_policy_tree must not "
    "be NULL, and requireExplicitPolicy 0 brings it to 0; GnuTLS does no policy processing";
const std::string kNoMappings =
    "RFC 5280 4.2.1.5 and 6.1.4 (a), (b): policy mappings are processed; GnuTLS does not "
    "understand policyMappings and refuses it when critical (as RFC 5280 says a CA SHOULD mark "
    "it) as an unknown critical extension";
const std::string kNoBacktracking =
    "RFC 5280 6: 'this section ... does not assume that the path is built in any particular way'; "
    "RFC 4158 2.4: a builder tries the other candidates when one leads nowhere; the oracle "
    "follows the first candidate issuer only, so the dead end offered first hides the anchor";

const std::string kSerial =
    "RFC 5280 4.1.2.2: 'The serial number MUST be a positive integer ... Conforming CAs MUST NOT "
    "use serialNumber values longer than 20 octets'; refused here as by the strictest "
    "validators; the oracle accepts it";
const std::string kKeySize =
    "RFC 5280 6.1.3 (a)(1) needs the signature verified with the working public key; this RSA "
    "engine computes with 1024, 2048, 3072 and 4096-bit moduli, so a 1536-bit issuer key "
    "leaves the signature unchecked and the path untrusted (said as unsupported, not invalid); "
    "the oracle verifies it";
const std::string kEmptySubject =
    "RFC 5280 4.1.2.6 and 4.2.1.6: 'If the subject field contains an empty sequence, then the "
    "issuing CA MUST include a subjectAltName extension that is marked as critical'; GnuTLS does "
    "not check it";

std::vector<Row> rows() {
    Ladder d1;
    d1.intermediates = 0;
    Ladder d2;
    Ladder d3;
    d3.intermediates = 2;
    Ladder d4;
    d4.intermediates = 3;
    // Copies a depth ladder and switches the key kind and digest; ec(d3, "p256", "sha256") gives a
    // P-256 ladder with two intermediates.
    const auto ec = [](Ladder l, const std::string& kind, const std::string& md) {
        l.kind = kind;
        l.md = md;
        return l;
    };
    Ladder pss;
    // Every certificate of the ladder is signed with RSA-PSS; pss384 changes only the digest.
    pss.pss = true;
    Ladder pss384 = pss;
    pss384.md = "sha384";

    Ladder expired_leaf;
    // notAfter is one day before options.at, which ours sets to the current time, so the leaf has
    // just expired.
    expired_leaf.leaf_days = {-60, -1};
    Ladder expired_ca;
    // Only CA 1 is out of date; the root and the leaf keep their windows, so the reason comes from
    // the intermediate.
    expired_ca.ca_days[1] = {-400, -2};
    Ladder future_leaf;
    // notBefore lies five days after now, so the leaf is not yet valid.
    future_leaf.leaf_days = {5, 400};
    Ladder client_only;
    // A complete leaf list whose only extended key usage is clientAuth. It fails the server
    // purpose in one row and passes the "client purpose" row.
    client_only.leaf_ext = "basicConstraints=critical,CA:FALSE\n"
                           "keyUsage=critical,digitalSignature\nextendedKeyUsage=clientAuth\n"
                           "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always\n"
                           "subjectAltName=DNS:www.example.test\n";
    Ladder ca_false;
    // CA 1 is marked as no CA but still signs the leaf.
    ca_false.ca_ext[1] = ca_with("critical,CA:FALSE");
    Ladder no_cert_sign;
    // keyUsage is present and critical, but without keyCertSign.
    no_cert_sign.ca_ext[1] =
        ca_with("critical,CA:TRUE", "keyUsage=critical,cRLSign,digitalSignature\n");
    Ladder path_len;
    // CA 1 allows no CA below it, yet CA 2 follows, so the expected error names CA 2.
    path_len.intermediates = 2;
    path_len.ca_ext[1] = ca_with("critical,CA:TRUE,pathlen:0", "keyUsage=critical,keyCertSign\n");
    Ladder anchor_path_len;
    // The anchor itself carries pathlen 0 and the default ladder puts CA 1 under it, so the row
    // expects the anchor's constraint to be applied and the error to name CA 1.
    anchor_path_len.root_ext =
        "basicConstraints=critical,CA:TRUE,pathlen:0\nkeyUsage=critical,keyCertSign\n"
        "subjectKeyIdentifier=hash\n";
    // CA 1 gets the constraints and the leaf the given names. The first name in each row matches
    // the host, so only the constraint can fail.
    const auto nc = [](const std::string& constraints, const std::string& san) {
        Ladder l;
        l.ca_ext[1] = constrained(constraints);
        l.leaf_ext = leaf_ext(san);
        return l;
    };
    Ladder root_nc;
    root_nc.root_ext = root_ext("nameConstraints=critical,permitted;DNS:example.test\n");
    root_nc.leaf_ext = leaf_ext("DNS:www.other.test");
    // The subject defaults to "/CN=Kit Leaf", which no row's host matches, so matching rests on
    // the alternative names. The no-fallback row puts the host in the CN and leaves the list
    // empty.
    const auto san = [](const std::string& names, const std::string& subject = "/CN=Kit Leaf") {
        Ladder l;
        l.leaf_subject = subject;
        l.leaf_ext = leaf_ext(names);
        return l;
    };
    Ladder unknown_critical;
    // A critical extension with a private OID and a NULL value, which the row expects to be
    // refused as unknown.
    unknown_critical.leaf_ext =
        leaf_ext("DNS:www.example.test", "1.3.6.1.4.1.55555.1=critical,ASN1:NULL\n");
    Ladder leaf_ca;
    // A leaf with cA TRUE and keyCertSign but otherwise fit for the host.
    leaf_ca.leaf_ext = "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,digitalSignature,"
                       "keyCertSign\nextendedKeyUsage=serverAuth\nsubjectKeyIdentifier=hash\n"
                       "authorityKeyIdentifier=keyid:always\nsubjectAltName=DNS:www.example.test\n";
    Ladder expired_root;
    expired_root.root_days = {-400, -1};
    Ladder ca_client_eku;
    // CA 1's extended key usage allows only clientAuth, so the server purpose fails at the
    // intermediate rather than the leaf.
    ca_client_eku.ca_ext[1] = ca_ext("extendedKeyUsage=clientAuth\n");
    // Four intermediates, one more than the row's max_depth of 3.
    Ladder deep = d4;
    deep.intermediates = 4;
    Ladder explicit_policy;
    // CA 1 asserts a policy and requires an explicit policy from there on. The leaf here asserts
    // none, so the row expects "no certificate policy".
    explicit_policy.ca_ext[1] =
        ca_ext("certificatePolicies=2.23.140.1.2.1\npolicyConstraints=requireExplicitPolicy:0\n");
    Ladder explicit_policy_met = explicit_policy;
    // The same chain with the leaf asserting CA 1's policy.
    explicit_policy_met.leaf_ext =
        leaf_ext("DNS:www.example.test", "certificatePolicies=2.23.140.1.2.1\n");
    Ladder mapped;
    // CA 1 asserts the private policy and maps it to the other OID. The leaf must assert the
    // mapped-to policy (mapped_met); asserting the private one (mapped_unmet) leaves none valid.
    mapped.ca_ext[1] = ca_ext("certificatePolicies=1.3.6.1.4.1.55555.7\n"
                              "policyMappings=critical,1.3.6.1.4.1.55555.7:2.23.140.1.2.1\n"
                              "policyConstraints=requireExplicitPolicy:0\n");
    Ladder mapped_met = mapped;
    mapped_met.leaf_ext = leaf_ext("DNS:www.example.test", "certificatePolicies=2.23.140.1.2.1\n");
    Ladder mapped_unmet = mapped;
    mapped_unmet.leaf_ext =
        leaf_ext("DNS:www.example.test", "certificatePolicies=1.3.6.1.4.1.55555.7\n");
    Ladder email_only;
    // The leaf's only extended key usage is emailProtection and its only name a mailbox; only the
    // "any" purpose with no host accepts it.
    email_only.leaf_ext =
        "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
        "extendedKeyUsage=emailProtection\nsubjectKeyIdentifier=hash\n"
        "authorityKeyIdentifier=keyid:always\nsubjectAltName=email:a@example.test\n";

    Ladder no_san;
    // Used with the empty-subject surgery, where the row expects "empty subject without
    // subjectAltName".
    no_san.leaf_ext = leaf_ext("");
    Ladder critical_san;
    // The "critical," prefix inside the name string is openssl's way to mark the extension
    // critical.
    critical_san.leaf_ext = leaf_ext("critical,DNS:www.example.test");
    // Twenty content octets of 0xA5 have their top bit set, so a leading 0x00 keeps the value
    // positive. The encoding has 21 octets while the number itself has 20, which the row expects
    // to pass, unlike the 21 octets of 0x7F.
    Der twenty_octets(20, 0xA5);
    twenty_octets.insert(twenty_octets.begin(), 0x00);

    // Each row's chain is made only when judge calls make, in that row's own folder.
    return {
        {.name = "rsa depth 1", .make = ladder(d1), .trusted = true},
        {.name = "rsa depth 2", .make = ladder(d2), .trusted = true},
        {.name = "rsa depth 3", .make = ladder(d3), .trusted = true},
        {.name = "rsa depth 4", .make = ladder(d4), .trusted = true},
        {.name = "rsa-pss sha256 depth 2", .make = ladder(pss), .trusted = true},
        {.name = "rsa-pss sha384 depth 2",
         .make = ladder(pss384),
         .trusted = true,
         .needs = x509::SigAlg::rsa_pss_sha384},
        {.name = "p256 depth 1",
         .make = ladder(ec(d1, "p256", "sha256")),
         .trusted = true,
         .needs = x509::SigAlg::ecdsa_sha256},
        {.name = "p384 depth 2 sha384",
         .make = ladder(ec(d2, "p384", "sha384")),
         .trusted = true,
         .needs = x509::SigAlg::ecdsa_sha384},
        {.name = "p256 depth 3",
         .make = ladder(ec(d3, "p256", "sha256")),
         .trusted = true,
         .needs = x509::SigAlg::ecdsa_sha256},
        {.name = "p384 depth 4 sha384",
         .make = ladder(ec(d4, "p384", "sha384")),
         .trusted = true,
         .needs = x509::SigAlg::ecdsa_sha384},
        {.name = "expired leaf",
         .make = ladder(expired_leaf),
         .trusted = false,
         .reason = "expired on"},
        {.name = "expired intermediate",
         .make = ladder(expired_ca),
         .trusted = false,
         .reason = "expired on"},
        {.name = "leaf not yet valid",
         .make = ladder(future_leaf),
         .trusted = false,
         .reason = "not valid before"},
        {.name = "leaf without serverAuth",
         .make = ladder(client_only),
         .trusted = false,
         .reason = "extended key usage"},
        {.name = "intermediate CA:FALSE",
         .make = ladder(ca_false),
         .trusted = false,
         .reason = "not a CA"},
        {.name = "intermediate without keyCertSign",
         .make = ladder(no_cert_sign),
         .trusted = false,
         .reason = "keyCertSign"},
        {.name = "pathLen 0 then another CA",
         .make = ladder(path_len),
         .trusted = false,
         .reason = "path length constraint exceeded at O=Kit, CN=Kit CA 2"},
        {.name = "anchor pathLen 0 then a CA",
         .make = ladder(anchor_path_len),
         .trusted = false,
         .reason = "path length constraint exceeded at O=Kit, CN=Kit CA 1"},
        {.name = "permitted DNS holds the name",
         .make = ladder(nc("permitted;DNS:example.test", "DNS:www.example.test")),
         .trusted = true},
        {.name = "outside permitted DNS",
         .make =
             ladder(nc("permitted;DNS:example.test", "DNS:www.example.test,DNS:www.other.test")),
         .trusted = false,
         .reason = "not allowed by name constraints of O=Kit, CN=Kit CA 1: DNS:www.other.test"},
        {.name = "inside excluded DNS",
         .make = ladder(
             nc("excluded;DNS:bad.example.test", "DNS:www.example.test,DNS:www.bad.example.test")),
         .trusted = false,
         .reason = "DNS:www.bad.example.test (excluded DNS:bad.example.test)"},
        {.name = "permitted IP holds the address",
         .make = ladder(nc("permitted;IP:10.0.0.0/255.0.0.0", "IP:10.1.2.3")),
         .trusted = true,
         .host = "10.1.2.3"},
        {.name = "outside permitted IP",
         .make = ladder(nc("permitted;IP:10.0.0.0/255.0.0.0", "IP:10.1.2.3,IP:192.168.1.1")),
         .trusted = false,
         .reason = "IP:192.168.1.1",
         .host = "10.1.2.3"},
        {.name = "inside excluded IPv6",
         .make = ladder(nc("excluded;IP:2001:db8::/ffff:ffff::", "IP:10.1.2.3,IP:2001:db8::5")),
         .trusted = false,
         .reason = "IP:2001:db8::5",
         .host = "10.1.2.3"},
        {.name = "permitted e-mail holds the mailbox",
         .make = ladder(
             nc("permitted;email:example.test", "DNS:www.example.test,email:a@example.test")),
         .trusted = true},
        {.name = "outside permitted e-mail",
         .make =
             ladder(nc("permitted;email:example.test", "DNS:www.example.test,email:a@other.test")),
         .trusted = false,
         .reason = "email:a@other.test"},
        {.name = "inside excluded e-mail",
         .make = ladder(nc("excluded;email:.bad.test", "DNS:www.example.test,email:a@mx.bad.test")),
         .trusted = false,
         .reason = "email:a@mx.bad.test"},
        {.name = "anchor's name constraints",
         .make = ladder(root_nc),
         .trusted = false,
         .reason = "not allowed by name constraints of O=Kit, CN=Kit Root",
         .host = "www.other.test"},
        {.name = "wildcard for one label",
         .make = ladder(san("DNS:*.example.test")),
         .trusted = true},
        {.name = "wildcard not for the parent",
         .make = ladder(san("DNS:*.example.test")),
         .trusted = false,
         .reason = "name mismatch: example.test not in [DNS:*.example.test]",
         .host = "example.test"},
        {.name = "wildcard not for two labels",
         .make = ladder(san("DNS:*.example.test")),
         .trusted = false,
         .reason = "name mismatch",
         .host = "a.b.example.test"},
        {.name = "partial-label wildcard",
         .make = ladder(san("DNS:w*.example.test")),
         .trusted = false,
         .reason = "name mismatch",
         .openssl_differs =
             "RFC 6125 6.4.3 lets a client match a wildcard that is only part of a label; the "
             "CA/Browser "
             "Forum Baseline Requirements 7.1.4.2.1 allow only \"*\" as the whole leftmost label "
             "and "
             "browsers refuse others; openssl accepts partial wildcards unless told not to"},
        {.name = "wildcard over a public suffix",
         .make = ladder(san("DNS:*.test")),
         .trusted = false,
         .reason = "name mismatch",
         .host = "foo.test"},
        {.name = "case of the name ignored",
         .make = ladder(san("DNS:WWW.Example.TEST")),
         .trusted = true},
        {.name = "IP literal against iPAddress",
         .make = ladder(san("DNS:www.example.test,IP:127.0.0.1")),
         .trusted = true,
         .host = "127.0.0.1"},
        {.name = "IPv6 literal against iPAddress",
         .make = ladder(san("IP:::1")),
         .trusted = true,
         .host = "::1"},
        {.name = "IP literal never against dNSName",
         .make = ladder(san("DNS:127.0.0.1")),
         .trusted = false,
         .reason = "name mismatch: 127.0.0.1 not in [DNS:127.0.0.1]",
         .host = "127.0.0.1"},
        {.name = "no common-name fallback",
         .make = ladder(san("", "/CN=www.example.test")),
         .trusted = false,
         .reason = "name mismatch: www.example.test not in []",
         .openssl_differs = kNoCnFallback,
         .certtool_differs = kNoCnFallback},
        {.name = "unknown critical extension",
         .make = ladder(unknown_critical),
         .trusted = false,
         .reason = "unknown critical extension 1.3.6.1.4.1.55555.1"},
        {.name = "signature altered",
         .make = altered,
         .trusted = false,
         .reason = "signature invalid"},
        {.name = "cross-signed, dead end offered first",
         .make = [](const std::string& f) { return cross_signed(f, true); },
         .trusted = true,
         .openssl_differs = kNoBacktracking,
         .certtool_differs = kNoBacktracking},
        {.name = "cross-signed, anchor's way offered first",
         .make = [](const std::string& f) { return cross_signed(f, false); },
         .trusted = true},
        {.name = "loop of two cross-signed CAs",
         .make = [](const std::string& f) { return loop(f, false); },
         .trusted = false,
         .reason = "issuer not found"},
        {.name = "loop with a way out",
         .make = [](const std::string& f) { return loop(f, true); },
         .trusted = true},
        {.name = "intermediate supplied twice", .make = twice, .trusted = true},
        {.name = "missing intermediate",
         .make = missing_intermediate,
         .trusted = false,
         .reason = "issuer not found: O=Kit, CN=Kit CA 1"},
        {.name = "self-signed leaf",
         .make = self_signed,
         .trusted = false,
         .reason = "self-issued and not a trust anchor"},
        {.name = "leaf is a CA",
         .make = ladder(leaf_ca),
         .trusted = false,
         .reason = "a CA certificate cannot serve a host",
         .openssl_differs = kCaAsLeaf,
         .certtool_differs = kCaAsLeaf},
        {.name = "intermediate only for clients",
         .make = ladder(ca_client_eku),
         .trusted = false,
         .reason = "extended key usage does not allow server"},
        {.name = "deeper than --max-depth",
         .make = ladder(deep),
         .trusted = false,
         .reason = "path longer than 3 intermediates",
         .max_depth = 3,
         .openssl_extra = {"-verify_depth", "3"},
         .certtool_applies = false},
        {.name = "explicit policy required, none",
         .make = ladder(explicit_policy),
         .trusted = false,
         .reason = "no certificate policy",
         .certtool_differs = kNoPolicies,
         .openssl_extra = {"-policy_check", "-policy", "2.5.29.32.0"}},
        {.name = "explicit policy required and met",
         .make = ladder(explicit_policy_met),
         .trusted = true,
         .openssl_extra = {"-policy_check", "-policy", "2.5.29.32.0"}},
        {.name = "policy mapped to the leaf's policy",
         .make = ladder(mapped_met),
         .trusted = true,
         .certtool_differs = kNoMappings,
         .openssl_extra = {"-policy_check", "-policy", "2.5.29.32.0"}},
        {.name = "policy not mapped to the leaf's",
         .make = ladder(mapped_unmet),
         .trusted = false,
         .reason = "no certificate policy",
         .openssl_extra = {"-policy_check", "-policy", "2.5.29.32.0"}},
        {.name = "client purpose",
         .make = ladder(client_only),
         .trusted = true,
         .purpose = "client"},
        {.name = "any purpose",
         .make = ladder(email_only),
         .trusted = true,
         .host = "",
         .purpose = "any"},
        {.name = "negative serial number",
         .make = surgery(Ladder{}, negative_serial),
         .trusted = false,
         .reason = "malformed certificate: negative serial number",
         .openssl_differs = kSerial,
         .certtool_differs = kSerial},
        {.name = "serial number of 21 octets",
         .make =
             surgery(Ladder{}, [](std::vector<Der>& tbs, Der&) { serial_of(tbs, Der(21, 0x7F)); }),
         .trusted = false,
         .reason = "malformed certificate: serial number longer than 20 octets",
         .openssl_differs = kSerial,
         .certtool_differs = kSerial},
        {.name = "serial number of 20 octets with its sign byte",
         .make = surgery(Ladder{}, [twenty_octets](std::vector<Der>& tbs,
                                                   Der&) { serial_of(tbs, twenty_octets); }),
         .trusted = true},
        {.name = "extension twice",
         .make = surgery(Ladder{}, extension_twice),
         .trusted = false,
         .reason = "malformed certificate: duplicate extension"},
        {.name = "outer signature algorithm differs",
         .make = surgery(Ladder{}, outer_sha384),
         .trusted = false,
         .reason = "malformed certificate: signature algorithm differs"},
        {.name = "empty subject without subjectAltName",
         .make = surgery(no_san, empty_subject),
         .trusted = false,
         .reason = "malformed certificate: empty subject without subjectAltName",
         .host = "",
         .certtool_differs = kEmptySubject},
        {.name = "empty subject, subjectAltName not critical",
         .make = surgery(Ladder{}, empty_subject),
         .trusted = false,
         .reason =
             "malformed certificate: empty subject with a subjectAltName that is not critical",
         .certtool_differs = kEmptySubject},
        {.name = "empty subject, critical subjectAltName",
         .make = surgery(critical_san, empty_subject),
         .trusted = true},
        {.name = "issuer key of a size not computed with",
         .make =
             [](const std::string& folder) {
                 // The intermediate's key is 1536 bits.
                 const KitCert root =
                     kit_cert(folder, "root", plan("/CN=Kit Root", "rsa:0", nullptr, root_ext()));
                 // The intermediate takes the rsa1536 key of slot 0; the leaf's own key is the
                 // default rsa:5.
                 const KitCert ca =
                     kit_cert(folder, "ca", plan("/CN=Kit Small CA", "rsa1536:0", &root, ca_ext()));
                 const KitCert leaf = kit_cert(
                     folder, "leaf",
                     plan("/CN=www.example.test", "rsa:5", &ca, leaf_ext("DNS:www.example.test")));
                 // Here the untrusted list names the CA's PEM file directly, with no bundle.
                 return Chain{leaf.pem, {ca.pem}, root.pem};
             },
         .trusted = false,
         .reason = "unsupported issuer key (1536 bits) for RSA",
         .openssl_differs = kKeySize,
         .certtool_differs = kKeySize},
        {.name = "expired anchor",
         .make = ladder(expired_root),
         .trusted = false,
         .reason = "anchor expired on "},
    };
}

// Replaces one line of an extension list ("authorityKeyIdentifier=...");
// an empty `line` drops it.
std::string with_line(std::string ext, const std::string& name, const std::string& line) {
    // For ext "a=1\nb=2\n", name "b" and line "b=3", the text "b=2\n" becomes "b=3\n"; an empty
    // line removes it. Only the first match of name + "=" is replaced.
    const std::size_t at = ext.find(name + "=");
    // A name not present is appended as a new line; an empty line then leaves the list unchanged.
    if (at == std::string::npos)
        return ext + line + (line.empty() ? "" : "\n");
    // The replaced span runs from the name to its newline inclusive, so the following lines keep
    // their place.
    const std::size_t end = ext.find('\n', at);
    return ext.replace(at, end - at + 1, line.empty() ? "" : line + "\n");
}

// One row per rule of the profiles, in the profile each rule belongs to
// (and in the other where the verdict differs).
std::vector<Row> profile_rows() {
    // The default leaf list, which leaf_with edits one line at a time.
    const std::string good_leaf = leaf_ext("DNS:www.example.test");
    // Captures good_leaf by reference but returns ladder(l), which copies the Ladder, so the maker
    // does not depend on this function's locals.
    const auto leaf_with = [&](const std::string& name, const std::string& line) {
        Ladder l;
        l.leaf_ext = with_line(good_leaf, name, line);
        return ladder(l);
    };
    const auto ca_with_line = [&](const std::string& name, const std::string& line) {
        Ladder l;
        // The edit applies to CA 1's preset; the root and the leaf keep theirs.
        l.ca_ext[1] = with_line(ca_ext(), name, line);
        // openssl names an issuer's key only from its subjectKeyIdentifier:
        // without one, the leaf names none.
        if (name == "subjectKeyIdentifier")
            l.leaf_ext =
                with_line(good_leaf, "authorityKeyIdentifier", "authorityKeyIdentifier=none");
        return ladder(l);
    };
    // Edits one line of the root preset; an empty line drops that extension from the anchor.
    const auto root_with = [](const std::string& name, const std::string& line) {
        Ladder l;
        l.root_ext = with_line(root_ext(), name, line);
        return ladder(l);
    };
    // Changes only the leaf's key; the CAs keep their RSA keys, so their signatures stay checkable
    // by every oracle.
    const auto leaf_key = [](const std::string& key) {
        Ladder l;
        l.leaf_key = key;
        return ladder(l);
    };
    Ladder expired_root;
    // The anchor's notAfter was one day ago.
    expired_root.root_days = {-400, -1};
    Ladder future_root;
    // The anchor's notBefore is three days ahead.
    future_root.root_days = {3, 400};
    Ladder critical_san;
    critical_san.leaf_ext = leaf_ext("critical,DNS:www.example.test");
    Ladder nc_leaf;
    // The leaf carries a critical nameConstraints although it is not a CA.
    nc_leaf.leaf_ext =
        leaf_ext("DNS:www.example.test", "nameConstraints=critical,permitted;DNS:example.test\n");
    Ladder nc_not_critical;
    // Name constraints on CA 1 without the critical mark.
    nc_not_critical.ca_ext[1] = ca_ext("nameConstraints=permitted;DNS:example.test\n");
    Ladder no_san;
    no_san.leaf_ext = leaf_ext("");
    // The CN matches the host and there are no alternative names, so only the webpki rule can
    // refuse it.
    no_san.leaf_subject = "/CN=www.example.test";
    Ladder ca_any_eku;
    // CA 1's extended key usage is anyExtendedKeyUsage alone; the webpki row expects it to pass.
    ca_any_eku.ca_ext[1] = ca_ext("extendedKeyUsage=anyExtendedKeyUsage\n");
    Ladder root_client_eku;
    // The anchor's extended key usage allows only clientAuth.
    root_client_eku.root_ext = root_ext("extendedKeyUsage=clientAuth\n");
    Ladder sha1;
    // One RSA SHA-1 signature from root to leaf.
    sha1.intermediates = 0;
    sha1.md = "sha1";
    // These strings must equal what profile_text gives for the verdict's profile, since judge
    // compares them.
    const std::string web = "webpki";
    const std::string rfc = "rfc5280";
    // Quoted in python_differs for the leaf-key rows, where the oracle accepts the key and we
    // refuse it.
    const std::string kLeafKey =
        "Baseline Requirements 6.1.5 and 7.1.3.1 (RSA of 2048 bits or more, ECDSA on P-256, P-384 "
        "or P-521) and Mozilla's Root Store Policy 5.1 apply to every certificate's key; the "
        "oracle checks only the keys it verifies signatures with, not the leaf's own";
    // Most rules appear twice, once per profile. Rows in rfc5280 set certtool_applies false where
    // certtool has no matching setting, and their openssl and certtool cells then stay "n/a" in
    // the table.
    return {
        // The anchor, in both profiles.
        {.name = "expired anchor (webpki)",
         .make = ladder(expired_root),
         .trusted = false,
         .reason = "anchor expired on ",
         .profile = web},
        {.name = "anchor not yet valid",
         .make = ladder(future_root),
         .trusted = false,
         .reason = "anchor not valid before ",
         .certtool_applies = false},
        {.name = "anchor without basicConstraints",
         .make = root_with("basicConstraints", ""),
         .trusted = false,
         .reason = "anchor is not a CA: it needs version 3 and basicConstraints CA:TRUE (rfc5280)",
         .certtool_applies = false},
        {.name = "anchor without basicConstraints (webpki)",
         .make = root_with("basicConstraints", ""),
         .trusted = false,
         .reason = "anchor is not a CA",
         .profile = web},
        {.name = "anchor's keyUsage without keyCertSign",
         .make = root_with("keyUsage", "keyUsage=critical,cRLSign,digitalSignature"),
         .trusted = false,
         .reason = "anchor's keyUsage lacks keyCertSign (rfc5280)",
         .certtool_applies = false},
        {.name = "anchor with an unknown critical extension",
         .make = root_with("1.3.6.1.4.1.55555.1", "1.3.6.1.4.1.55555.1=critical,ASN1:NULL"),
         .trusted = false,
         .reason = "anchor has an unknown critical extension 1.3.6.1.4.1.55555.1 (rfc5280)",
         .certtool_applies = false},
        {.name = "anchor with an unknown critical extension (webpki)",
         .make = root_with("1.3.6.1.4.1.55555.1", "1.3.6.1.4.1.55555.1=critical,ASN1:NULL"),
         .trusted = false,
         .reason = "anchor has an unknown critical extension",
         .profile = web},
        {.name = "anchor only for clients (webpki)",
         .make = ladder(root_client_eku),
         .trusted = false,
         .reason = "anchor's extendedKeyUsage does not allow server authentication (webpki)",
         .profile = web},
        // Extended key usage.
        {.name = "leaf without extendedKeyUsage",
         .make = leaf_with("extendedKeyUsage", ""),
         .trusted = true,
         .certtool_applies = false},
        {.name = "leaf without extendedKeyUsage (webpki)",
         .make = leaf_with("extendedKeyUsage", ""),
         .trusted = false,
         .reason = "leaf has no extendedKeyUsage (webpki)",
         .profile = web,
         .python_differs = "Baseline Requirements 7.1.2.7.10: a subscriber certificate's "
                           "extKeyUsage MUST be present with id-kp-serverAuth; the oracle takes "
                           "an absent extendedKeyUsage as RFC 5280 4.2.1.12 does"},
        {.name = "leaf with anyExtendedKeyUsage alone (webpki)",
         .make = leaf_with("extendedKeyUsage", "extendedKeyUsage=anyExtendedKeyUsage"),
         .trusted = false,
         .reason = "extended key usage does not allow server authentication",
         .profile = web},
        {.name = "leaf with a critical extendedKeyUsage (webpki)",
         .make = leaf_with("extendedKeyUsage", "extendedKeyUsage=critical,serverAuth"),
         .trusted = false,
         .reason = "leaf's extendedKeyUsage is critical (webpki)",
         .profile = web},
        {.name = "intermediate with anyExtendedKeyUsage (webpki)",
         .make = ladder(ca_any_eku),
         .trusted = true,
         .profile = web},
        // Key identifiers.
        {.name = "leaf without authorityKeyIdentifier",
         .make = leaf_with("authorityKeyIdentifier", "authorityKeyIdentifier=none"),
         .trusted = false,
         .reason = "leaf has no authorityKeyIdentifier (rfc5280)",
         .certtool_applies = false},
        {.name = "leaf without authorityKeyIdentifier (webpki)",
         .make = leaf_with("authorityKeyIdentifier", "authorityKeyIdentifier=none"),
         .trusted = false,
         .reason = "leaf has no authorityKeyIdentifier (webpki)",
         .profile = web},
        {.name = "authorityKeyIdentifier with issuer and serial",
         .make = leaf_with("authorityKeyIdentifier",
                           "authorityKeyIdentifier=keyid:always,issuer:always"),
         .trusted = true,
         .certtool_applies = false},
        {.name = "authorityKeyIdentifier with issuer and serial (webpki)",
         .make = leaf_with("authorityKeyIdentifier",
                           "authorityKeyIdentifier=keyid:always,issuer:always"),
         .trusted = false,
         .reason = "authorityKeyIdentifier is not a keyIdentifier alone (webpki)",
         .profile = web,
         .python_differs = "Baseline Requirements 7.1.2.11.1: authorityCertIssuer and "
                           "authorityCertSerialNumber MUST NOT be present; the oracle does not "
                           "check them in a leaf"},
        {.name = "intermediate without subjectKeyIdentifier",
         .make = ca_with_line("subjectKeyIdentifier", "subjectKeyIdentifier=none"),
         .trusted = false,
         .reason = "intermediate has no subjectKeyIdentifier (rfc5280)",
         .certtool_applies = false},
        {.name = "intermediate without subjectKeyIdentifier (webpki)",
         .make = ca_with_line("subjectKeyIdentifier", "subjectKeyIdentifier=none"),
         .trusted = false,
         .reason = "intermediate has no subjectKeyIdentifier (webpki)",
         .profile = web},
        // Basic and name constraints.
        {.name = "intermediate's basicConstraints not critical",
         .make = ca_with_line("basicConstraints", "basicConstraints=CA:TRUE"),
         .trusted = false,
         .reason = "intermediate's basicConstraints is not critical (rfc5280)",
         .certtool_applies = false},
        {.name = "intermediate's basicConstraints not critical (webpki)",
         .make = ca_with_line("basicConstraints", "basicConstraints=CA:TRUE"),
         .trusted = false,
         .reason = "intermediate's basicConstraints is not critical (webpki)",
         .profile = web},
        {.name = "nameConstraints in the leaf",
         .make = ladder(nc_leaf),
         .trusted = false,
         .reason = "nameConstraints in a certificate that is not a CA (rfc5280)",
         .openssl_differs = "RFC 5280 4.2.1.10: 'The name constraints extension, which MUST be "
                            "used only in a CA certificate'; openssl does not check it",
         .certtool_applies = false},
        {.name = "nameConstraints in the leaf (webpki)",
         .make = ladder(nc_leaf),
         .trusted = false,
         .reason = "nameConstraints in a certificate that is not a CA (webpki)",
         .profile = web},
        {.name = "nameConstraints not critical",
         .make = ladder(nc_not_critical),
         .trusted = false,
         .reason = "intermediate's nameConstraints is not critical (rfc5280)",
         .openssl_differs = "RFC 5280 4.2.1.10: 'Conforming CAs MUST mark this extension as "
                            "critical'; openssl does not check it",
         .certtool_applies = false},
        {.name = "nameConstraints not critical (webpki)",
         .make = ladder(nc_not_critical),
         .trusted = false,
         .reason = "intermediate's nameConstraints is not critical (webpki)",
         .profile = web,
         .python_differs = "RFC 5280 4.2.1.10: 'Conforming CAs MUST mark this extension as "
                           "critical'; the oracle takes it either way"},
        // Alternative names.
        {.name = "leaf without subjectAltName (webpki)",
         .make = ladder(no_san),
         .trusted = false,
         .reason = "leaf has no subjectAltName (webpki)",
         .profile = web},
        {.name = "critical subjectAltName with a subject (webpki)",
         .make = ladder(critical_san),
         .trusted = false,
         .reason = "leaf's subjectAltName is critical while its subject is not empty (webpki)",
         .profile = web},
        {.name = "critical subjectAltName with a subject",
         .make = ladder(critical_san),
         .trusted = true,
         .certtool_applies = false},
        // Serial numbers.
        {.name = "serial number 0",
         .make = surgery(Ladder{}, [](std::vector<Der>& tbs, Der&) { serial_of(tbs, Der{0}); }),
         .trusted = false,
         .reason = "malformed certificate: serial number 0",
         .openssl_differs = kSerial,
         .certtool_applies = false},
        {.name = "serial number 0 (webpki)",
         .make = surgery(Ladder{}, [](std::vector<Der>& tbs, Der&) { serial_of(tbs, Der{0}); }),
         .trusted = false,
         .reason = "malformed certificate: serial number 0",
         .profile = web,
         .python_differs =
             "RFC 5280 4.1.2.2: 'The serial number MUST be a positive integer'; Baseline "
             "Requirements 7.1.2.7: greater than zero; the oracle does not check serial numbers"},
        // Keys and signature algorithms.
        {.name = "DSA leaf key",
         .make = leaf_key("dsa:0"),
         .trusted = true,
         .certtool_applies = false},
        {.name = "DSA leaf key (webpki)",
         .make = leaf_key("dsa:0"),
         .trusted = false,
         .reason = "key not allowed: DSA (webpki)",
         .profile = web,
         .python_differs = kLeafKey},
        {.name = "P-192 leaf key",
         .make = leaf_key("p192:0"),
         .trusted = true,
         .certtool_applies = false},
        {.name = "P-192 leaf key (webpki)",
         .make = leaf_key("p192:0"),
         .trusted = false,
         .reason = "key not allowed: EC on P-192 (webpki)",
         .profile = web,
         .python_differs = kLeafKey},
        {.name = "RSA 1536 leaf key (webpki)",
         .make = leaf_key("rsa1536:1"),
         .trusted = false,
         .reason = "key not allowed: RSA of 1536 bits (webpki)",
         .profile = web,
         .python_differs = kLeafKey},
        {.name = "SHA-1 signatures (webpki)",
         .make = ladder(sha1),
         .trusted = false,
         .reason = "signature algorithm not allowed",
         .profile = web},
        // The good chains pass the web PKI's profile too.
        {.name = "rsa depth 2 (webpki)", .make = ladder(Ladder{}), .trusted = true, .profile = web},
        {.name = "p256 depth 3 (webpki)",
         .make =
             [] {
                 // An immediately invoked lambda builds a P-256 ladder with two intermediates
                 // (depth 3) right inside the initializer.
                 Ladder l;
                 l.kind = "p256";
                 l.intermediates = 2;
                 return ladder(l);
             }(),
         .trusted = true,
         .profile = web},
        {.name = "client purpose (webpki)",
         .make = ladder(Ladder{}),
         .trusted = true,
         .host = "",
         .purpose = "client",
         .profile = web},
    };
}

// Loads the chain's files and validates them at the current time, with the row's purpose, depth,
// profile and host.
pathval::Verdict ours(const Chain& chain, const Row& row) {
    pathval::InputPaths paths;
    paths.target = chain.target;
    paths.untrusted = chain.untrusted;
    // The anchors bundle is the only roots file.
    paths.roots = {chain.anchors};
    pathval::LoadedInputs inputs;
    std::string fault;
    // load_inputs returns 0 on success, and the fault text is shown otherwise. EXPECT, not ASSERT,
    // lets validation still run so the table gets a line.
    const std::int32_t rc = pathval::load_inputs(paths, &inputs, &fault);
    EXPECT_EQ(rc, 0) << fault;
    // Every certificate in the files has to be accepted by the loader, so a row's verdict never
    // comes from a certificate dropped at load time.
    EXPECT_TRUE(inputs.refused.empty());
    pathval::Options options;
    // Kit certificates are dated relative to their creation, so validating at now turns a plan of
    // {-60, -1} days into an expired leaf.
    options.at = std::time(nullptr);
    // "client" and "any" pick those purposes; any other text, "server" included, picks server.
    options.purpose = row.purpose == "client" ? pathval::Purpose::client
                      : row.purpose == "any"  ? pathval::Purpose::any
                                              : pathval::Purpose::server;
    options.max_depth = row.max_depth;
    // Any profile text other than "webpki" runs rfc5280; judge's profile check catches a misspelt
    // row.
    options.profile =
        row.profile == "webpki" ? pathval::Profile::webpki : pathval::Profile::rfc5280;
    // Host checking is on only when the row names a host, and a host that fails to parse fails the
    // row.
    if (!row.host.empty()) {
        EXPECT_EQ(pathval::parse_host(row.host, &options.host), 0);
        options.check_host = true;
    }
    return pathval::validate_loaded(inputs, options);
}

const char* verdict_word(bool trusted) {
    return trusted ? "trusted" : "not trusted";
}

// The rows of a table through our validator and the oracles of its
// profile; prints the table that the README's oracle table comes from.
void judge(const std::vector<Row>& table_rows, const std::string& prefix) {
    // Header of the printed table; the rows append one line each in the same column order.
    std::string table = "| case | profile | ours | openssl verify -x509_strict | certtool --verify "
                        "| python3-cryptography |\n";
    int number = 0;
    for (const Row& row : table_rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own folder under kit_root, numbered from 1, e.g. "case1" or "rule1",
        // so files of different rows never collide.
        const std::string folder = kit_folder(prefix + std::to_string(++number));
        const Chain chain = row.make(folder);
        const pathval::Verdict v = ours(chain, row);
        // The verdict names the profile it ran under; a row whose profile string is not the exact
        // text fails here.
        EXPECT_EQ(pathval::profile_text(v.profile), row.profile);
        // While the signature algorithm the row needs cannot be verified, the only expectation is
        // the "unsupported" reason, and the oracles are skipped; the table line shows our reason
        // and dashes.
        if (!x509::sig_alg_details(row.needs).verifiable) {
            EXPECT_NE(v.reason.find("unsupported signature algorithm"), std::string::npos)
                << v.reason;
            table +=
                "| " + row.name + " | " + row.profile + " | (" + v.reason + ") | - | - | - |\n";
            continue;
        }
        // For a row with a *_differs text, our verdict is still the one in trusted; only that
        // oracle's expectation flips.
        EXPECT_EQ(v.trusted(), row.trusted) << v.reason;
        if (!row.trusted) {
            // An untrusted verdict must carry the row's reason as a substring; trusted verdicts
            // are not checked for a reason.
            EXPECT_NE(v.reason.find(row.reason), std::string::npos) << v.reason;
        }
        // A trusted path must end in a certificate that came from the anchors file.
        if (v.trusted()) {
            EXPECT_EQ(v.path.back().source, pathval::Source::anchor);
        }

        // Aggregate initialization in OracleCall's field order: target, untrusted, anchors, host,
        // purpose, openssl_extra.
        OracleCall call{chain.target, chain.untrusted, chain.anchors,
                        row.host,     row.purpose,     row.openssl_extra};
        std::string said;
        // A cell stays "n/a" for every oracle the row's profile does not ask, and for certtool
        // when it does not apply.
        std::string openssl_cell = "n/a", certtool_cell = "n/a", python_cell = "n/a";
        // Without a python3 that has the verifier, webpki rows check only our verdict and say so
        // in the table.
        if (row.profile == "webpki" && webpki_python().empty()) {
            python_cell = "n/a (no cryptography.x509.verification)";
        } else if (row.profile == "webpki") {
            const bool python = python_webpki_trusts(call, &said);
            // The oracle must give the row's verdict, or its opposite when python_differs is not
            // empty.
            EXPECT_EQ(python, row.python_differs.empty() ? row.trusted : !row.trusted)
                << "python3-cryptography: " << said;
            python_cell = verdict_word(python);
        } else {
            // Rows in rfc5280 always ask openssl; certtool is asked only when the row allows it,
            // and python3 never.
            const bool openssl = openssl_trusts(call, &said);
            EXPECT_EQ(openssl, row.openssl_differs.empty() ? row.trusted : !row.trusted)
                << "openssl: " << said;
            openssl_cell = verdict_word(openssl);
            if (row.certtool_applies) {
                // certtool's output is kept apart from openssl's, so a failure message shows only
                // what certtool printed.
                std::string certtool_said;
                const bool certtool = certtool_trusts(call, &certtool_said);
                EXPECT_EQ(certtool, row.certtool_differs.empty() ? row.trusted : !row.trusted)
                    << "certtool: " << certtool_said;
                certtool_cell = verdict_word(certtool);
            }
        }
        // Our cell adds the reason only when the chain was not trusted.
        table += "| " + row.name + " | " + row.profile + " | " + verdict_word(v.trusted()) +
                 (v.trusted() ? "" : ": " + v.reason) + " | " + openssl_cell + " | " +
                 certtool_cell + " | " + python_cell + " |\n";
    }
    // The whole table is printed once, after every row, so any failed expectations appear above
    // it.
    std::printf("%s", table.c_str());
}

// The default chains, in folders named case1, case2, and so on.
TEST(PathOracles, EveryChainAsTheOraclesJudgeIt) {
    judge(rows(), "case");
}

// The per-profile rules, in folders named rule1, rule2, and so on, kept apart from the chains'
// folders.
TEST(PathOracles, EveryProfileRuleAsTheOraclesJudgeIt) {
    judge(profile_rows(), "rule");
}

} // namespace
