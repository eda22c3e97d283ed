// The name-constraint rules of each name form, and the verdict over a CA's
// permitted and excluded subtrees.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "x509/read/name_constraints.h"

namespace {

// One name, one subtree base, and whether the name should fall inside it.
struct TextCase {
    std::string_view name;
    std::string_view base;
    bool inside;
};

// Matching is case-insensitive and needs a label boundary, so "badexample.com" and "notmyapp.test"
// fail. A trailing dot on the name is accepted. A base with a leading dot needs at least one extra
// label, and an empty base accepts every non-empty name here. "*.x" sits inside x but not inside a
// host below x.
TEST(NameConstraints, DnsNames) {
    const TextCase cases[] = {
        {"example.com", "example.com", true},
        {"WWW.Example.COM", "example.com", true},
        {"a.b.example.com", "example.com", true},
        {"badexample.com", "example.com", false},
        {"example.com", "www.example.com", false},
        {"example.com.", "example.com", true},
        {"example.com", ".example.com", false},
        {"www.example.com", ".example.com", true},
        {"anything.test", "", true},
        {"", "example.com", false},
        {"*.example.com", "example.com", true},
        {"*.example.com", "www.example.com", false},
        {"com", "example.com", false},
        {"myapp.test", "myapp.test", true},
        {"api.myapp.test", "myapp.test", true},
        {"a.b.myapp.test", "myapp.test", true},
        {"API.MyApp.Test", "myapp.test", true},
        {"*.myapp.test", "myapp.test", true},
        {"*.myapp.test", "api.myapp.test", false},
        {"notmyapp.test", "myapp.test", false},
        {"myapp.test.evil", "myapp.test", false},
        {"test", "myapp.test", false},
        {"myapp.test", ".myapp.test", false},
        {"api.myapp.test", ".myapp.test", true},
        {"anything.at.all", "", true},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(x509::dns_name_in_subtree(c.name, c.base), c.inside) << c.name << " / " << c.base;
}

// True only when the base lies strictly below the wildcard's parent domain, with or without a
// leading dot. The parent itself, unrelated domains, names without a wildcard, and a suffix
// without a label boundary all give false.
TEST(NameConstraints, WildcardsReachExcludedHosts) {
    const TextCase cases[] = {
        {"*.example.com", "www.example.com", true}, {"*.example.com", ".www.example.com", true},
        {"*.example.com", "a.b.example.com", true}, {"*.example.com", "example.com", false},
        {"*.example.com", "other.org", false},      {"www.example.com", "a.www.example.com", false},
        {"*.example.com", "wwwexample.com", false},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(x509::wildcard_may_reach_subtree(c.name, c.base), c.inside)
            << c.name << " / " << c.base;
}

// The domain compares case-insensitively but the local part does not. A full address base needs
// the whole address to match. A host base needs exactly that host, and a leading-dot base needs a
// subdomain. A missing or empty local part fails, and an @ inside a quoted local part does not
// split the address.
TEST(NameConstraints, EmailAddresses) {
    const TextCase cases[] = {
        {"alice@example.com", "alice@example.com", true},
        {"alice@EXAMPLE.com", "alice@example.com", true},
        {"Alice@example.com", "alice@example.com", false},
        {"bob@example.com", "alice@example.com", false},
        {"alice@example.com", "example.com", true},
        {"alice@mail.example.com", "example.com", false},
        {"alice@mail.example.com", ".example.com", true},
        {"alice@example.com", ".example.com", false},
        {"no-at-sign.example.com", "example.com", false},
        {"@example.com", "example.com", false},
        {"\"a@b\"@example.com", "example.com", true},
        {"dev@myapp.test", "dev@myapp.test", true},
        {"dev@MYAPP.test", "dev@myapp.test", true},
        {"Dev@myapp.test", "dev@myapp.test", false},
        {"dev@myapp.test", "myapp.test", true},
        {"dev@mail.myapp.test", "myapp.test", false},
        {"dev@mail.myapp.test", ".myapp.test", true},
        {"dev@myapp.test", ".myapp.test", false},
        {"no-at-sign", "myapp.test", false},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(x509::email_in_subtree(c.name, c.base), c.inside) << c.name << " / " << c.base;
}

// The host is taken from the authority after "//", skipping user info and port, and compared like
// a DNS name. URIs with no authority, an IPv6 literal host, or an empty host are outside every
// base, even an empty one.
TEST(NameConstraints, UriHosts) {
    const TextCase cases[] = {
        {"https://host.example.com/path", "host.example.com", true},
        {"https://user@HOST.example.com:8443/x", "host.example.com", true},
        {"https://my.host.example.com/", ".example.com", true},
        {"https://example.com/", ".example.com", false},
        {"https://sub.host.example.com/", "host.example.com", false},
        {"urn:isbn:0451450523", "example.com", false},
        {"https://[2001:db8::1]/", "example.com", false},
        {"https:///nohost", "", false},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(x509::uri_in_subtree(c.name, c.base), c.inside) << c.name << " / " << c.base;
}

TEST(NameConstraints, IpAddresses) {
    const std::vector<std::uint8_t> net10 = {10, 0, 0, 0, 255, 0, 0, 0};
    const std::vector<std::uint8_t> host = {192, 168, 1, 7, 255, 255, 255, 255};
    std::vector<std::uint8_t> v6(32, 0);
    v6[0] = 0x20;
    v6[1] = 0x01;
    v6[2] = 0x0d;
    v6[3] = 0xb8;
    // Mask bytes start at offset 16; setting the first four to FF gives a /32 prefix.
    for (int i = 16; i < 20; ++i)
        v6[static_cast<std::size_t>(i)] = 0xFF; // 2001:db8::/32
    const std::vector<std::uint8_t> in10 = {10, 200, 3, 4};
    const std::vector<std::uint8_t> out10 = {11, 0, 0, 1};
    const std::vector<std::uint8_t> exact = {192, 168, 1, 7};
    std::vector<std::uint8_t> in6(16, 0);
    in6[0] = 0x20;
    in6[1] = 0x01;
    in6[2] = 0x0d;
    in6[3] = 0xb8;
    in6[15] = 1;
    std::vector<std::uint8_t> out6 = in6;
    out6[3] = 0xb9;
    EXPECT_TRUE(x509::ip_address_in_subtree(in10, net10));
    EXPECT_FALSE(x509::ip_address_in_subtree(out10, net10));
    EXPECT_TRUE(x509::ip_address_in_subtree(exact, host));
    EXPECT_FALSE(x509::ip_address_in_subtree(in10, host));
    EXPECT_TRUE(x509::ip_address_in_subtree(in6, v6));
    EXPECT_FALSE(x509::ip_address_in_subtree(out6, v6));
    EXPECT_FALSE(x509::ip_address_in_subtree(in10, v6)); // no family crosses over
    EXPECT_FALSE(x509::ip_address_in_subtree(in6, net10));
    EXPECT_FALSE(x509::ip_address_in_subtree(std::vector<std::uint8_t>{10, 0, 0}, net10));
    // An all-zero mask accepts every 4-byte address but still rejects a name of the wrong length.
    const std::vector<std::uint8_t> all = {0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(x509::ip_address_in_subtree(out10, all));
    EXPECT_FALSE(x509::ip_address_in_subtree(std::vector<std::uint8_t>{1, 2, 3}, all));
}

// A Name of one-attribute RDNs (CN, O or C as PrintableString), DER.
std::vector<std::uint8_t> name_der(const std::vector<std::pair<std::uint8_t, std::string>>& rdns) {
    // Every length here is a single byte, so each value and the whole Name must stay under 128
    // bytes.
    std::string body;
    for (const auto& [type, value] : rdns) {
        // OID TLV 55 04 followed by the type byte, then a PrintableString (tag 0x13) of the value.
        const std::string atv = std::string{'\x06',
                                            '\x03',
                                            '\x55',
                                            '\x04',
                                            static_cast<char>(type),
                                            '\x13',
                                            static_cast<char>(value.size())} +
                                value;
        // Each attribute goes in a SEQUENCE inside its own SET. The SET's length adds the 2-byte
        // SEQUENCE header.
        body += std::string{'\x31', static_cast<char>(atv.size() + 2), '\x30',
                            static_cast<char>(atv.size())} +
                atv;
    }
    const std::string whole = std::string{'\x30', static_cast<char>(body.size())} + body;
    return std::vector<std::uint8_t>(whole.begin(), whole.end());
}

// The base's RDNs must open the name in the same order: equal names match, while shorter or
// reordered names fail. An empty base Name contains every name, and DER cut short fails.
TEST(NameConstraints, DirectoryNames) {
    const auto base = name_der({{6, "DE"}, {10, "Example"}});
    EXPECT_TRUE(
        x509::directory_in_subtree(name_der({{6, "DE"}, {10, "Example"}, {3, "leaf"}}), base));
    EXPECT_TRUE(x509::directory_in_subtree(name_der({{6, "DE"}, {10, "Example"}}), base));
    EXPECT_FALSE(
        x509::directory_in_subtree(name_der({{6, "DE"}, {10, "Other"}, {3, "leaf"}}), base));
    EXPECT_FALSE(x509::directory_in_subtree(name_der({{6, "DE"}}), base));
    EXPECT_FALSE(x509::directory_in_subtree(name_der({{10, "Example"}, {6, "DE"}}), base));
    EXPECT_TRUE(x509::directory_in_subtree(name_der({{3, "x"}}), name_der({})));
    auto truncated = name_der({{6, "DE"}, {10, "Example"}, {3, "leaf"}});
    truncated.pop_back();
    EXPECT_FALSE(x509::directory_in_subtree(truncated, base));
}

// A CA record whose subtrees point into its own bytes: each base's text is
// appended to der.
struct ConstrainedCa {
    // The test owns the whole record; the only fields set are der and the name-constraint
    // extension.
    x509::Certificate ca;
    // The base's bytes are appended to der, and the subtree records their offset and length there.
    // The checker therefore reads every base out of the certificate's own DER. Adding any subtree
    // marks the extension present, and a nonzero minimum is kept so it can be reported as
    // malformed.
    void add(bool permitted, x509::GeneralNameKind kind, const std::vector<std::uint8_t>& base,
             std::uint32_t minimum = 0) {
        x509::GeneralSubtree subtree;
        subtree.base.kind = kind;
        subtree.base.value = {static_cast<std::uint32_t>(ca.der.size()),
                              static_cast<std::uint32_t>(base.size())};
        subtree.minimum = minimum;
        ca.der.insert(ca.der.end(), base.begin(), base.end());
        (permitted ? ca.extensions.name_constraints.permitted
                   : ca.extensions.name_constraints.excluded)
            .push_back(subtree);
        ca.extensions.name_constraints.present = true;
    }
    void add(bool permitted, x509::GeneralNameKind kind, std::string_view base) {
        add(permitted, kind, std::vector<std::uint8_t>(base.begin(), base.end()));
    }
    // Wraps the name's characters as a byte span and keeps only the verdict.
    x509::ConstraintVerdict check(x509::GeneralNameKind kind, std::string_view name) const {
        return x509::check_name_constraints(
                   ca, kind, {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()})
            .verdict;
    }
};

TEST(NameConstraints, VerdictOverPermittedAndExcluded) {
    using Kind = x509::GeneralNameKind;
    using V = x509::ConstraintVerdict;
    ConstrainedCa c;
    // A record with no subtrees added has present false, so any name is allowed.
    EXPECT_EQ(c.check(Kind::dns, "anything.test"), V::allowed); // no extension
    c.add(true, Kind::dns, "example.com");
    c.add(true, Kind::dns, "example.org");
    c.add(false, Kind::dns, "secret.example.com");
    c.add(true, Kind::rfc822, "example.com");
    EXPECT_EQ(c.check(Kind::dns, "www.example.org"), V::allowed);
    // DNS subtrees are permitted but none matches, so the verdict is not_permitted rather than
    // allowed.
    EXPECT_EQ(c.check(Kind::dns, "www.example.net"), V::not_permitted);
    // An excluded match wins over the permitted example.com.
    EXPECT_EQ(c.check(Kind::dns, "a.secret.example.com"), V::excluded);
    EXPECT_EQ(c.check(Kind::dns, "*.example.com"), V::excluded); // could cover secret.example.com
    EXPECT_EQ(c.check(Kind::rfc822, "a@example.com"), V::allowed);
    EXPECT_EQ(c.check(Kind::rfc822, "a@example.org"), V::not_permitted);
    // Only kinds that have subtrees are constrained, so a URI passes here.
    EXPECT_EQ(c.check(Kind::uri, "https://x.example.net/"), V::allowed); // no URI subtree
    c.add(true, Kind::other_name, "x");
    EXPECT_EQ(c.check(Kind::other_name, "anything"), V::unsupported);
    // The unsupported other_name subtree affects only names of that kind.
    EXPECT_EQ(c.check(Kind::dns, "www.example.org"), V::allowed);

    ConstrainedCa bad;
    bad.add(true, Kind::dns, std::vector<std::uint8_t>{'a', '.', 'b'}, 1);
    // A subtree with a nonzero minimum is reported as malformed.
    EXPECT_EQ(bad.check(Kind::dns, "a.b"), V::malformed);
    ConstrainedCa short_ip;
    // An IP base of 4 bytes has no mask, which makes the constraint malformed rather than a miss.
    short_ip.add(false, Kind::ip, std::vector<std::uint8_t>{10, 0, 0, 0});
    const std::vector<std::uint8_t> address = {10, 0, 0, 1};
    EXPECT_EQ(x509::check_name_constraints(short_ip.ca, Kind::ip, address).verdict, V::malformed);
}

// The local CA's question, on a record made by hand: only the constraints
// matter here.
TEST(NameConstraints, PermittedAndExcludedOfACertificate) {
    x509::Certificate ca;
    // The two bases are packed end to end in der: "myapp.test" at offset 0, length 10, and
    // "bad.myapp.test" at 10, length 14. The network therefore starts at offset 24.
    const std::string texts = "myapp.testbad.myapp.test";
    ca.der.assign(texts.begin(), texts.end());
    const std::uint8_t net[] = {10, 0, 0, 0, 255, 0, 0, 0};
    const auto net_at = static_cast<std::uint32_t>(ca.der.size());
    ca.der.insert(ca.der.end(), std::begin(net), std::end(net));
    using Kind = x509::GeneralNameKind;
    auto subtree = [](Kind kind, std::uint32_t offset, std::uint32_t length) {
        x509::GeneralSubtree s;
        s.base.kind = kind;
        s.base.value = x509::Span{offset, length};
        return s;
    };
    auto allowed = [&ca](Kind kind, std::string_view value) {
        return x509::name_within_constraints(
            ca, kind, {reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
    };
    // present is still false, so nothing is constrained yet.
    EXPECT_TRUE(allowed(Kind::dns, "anything.test")) << "no constraints at all";
    ca.extensions.name_constraints.present = true;
    ca.extensions.name_constraints.permitted = {subtree(Kind::dns, 0, 10),
                                                subtree(Kind::ip, net_at, 8)};
    ca.extensions.name_constraints.excluded = {subtree(Kind::dns, 10, 14)};
    EXPECT_TRUE(allowed(Kind::dns, "api.myapp.test"));
    EXPECT_FALSE(allowed(Kind::dns, "bad.myapp.test")) << "excluded";
    EXPECT_FALSE(allowed(Kind::dns, "x.bad.myapp.test")) << "excluded";
    // The wildcard could reach bad.myapp.test, which is excluded, so it is refused.
    EXPECT_FALSE(allowed(Kind::dns, "*.myapp.test")) << "a wildcard that covers an excluded host";
    // No excluded host lies under api.myapp.test, so this wildcard stays allowed.
    EXPECT_TRUE(allowed(Kind::dns, "*.api.myapp.test"));
    EXPECT_FALSE(allowed(Kind::dns, "other.test"));
    const std::uint8_t in[] = {10, 9, 8, 7}, out[] = {11, 0, 0, 1};
    EXPECT_TRUE(x509::name_within_constraints(ca, Kind::ip, in));
    EXPECT_FALSE(x509::name_within_constraints(ca, Kind::ip, out));
    // No rfc822Name subtree: e-mail addresses are not constrained.
    EXPECT_TRUE(allowed(Kind::rfc822, "dev@other.test"));
}

} // namespace
