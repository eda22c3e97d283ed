// Whether a name lies in a CA's permitted and excluded subtrees.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "x509/read/name_constraints.h"

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(NameConstraints, DnsSubtrees) {
    struct Case {
        const char* name;
        const char* base;
        bool inside;
    };
    const Case cases[] = {
        {"myapp.test", "myapp.test", true},      {"api.myapp.test", "myapp.test", true},
        {"a.b.myapp.test", "myapp.test", true},  {"API.MyApp.Test", "myapp.test", true},
        {"*.myapp.test", "myapp.test", true},    {"*.myapp.test", "api.myapp.test", false},
        {"notmyapp.test", "myapp.test", false},  {"myapp.test.evil", "myapp.test", false},
        {"test", "myapp.test", false},           {"myapp.test", ".myapp.test", false},
        {"api.myapp.test", ".myapp.test", true}, {"anything.at.all", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(x509::dns_name_in_subtree(c.name, c.base), c.inside)
            << c.name << " in " << c.base;
}

TEST(NameConstraints, AddressSubtrees) {
    const std::vector<std::uint8_t> net16 = {192, 168, 0, 0, 255, 255, 0, 0};
    const std::vector<std::uint8_t> inside = {192, 168, 77, 1}, outside = {192, 169, 0, 1};
    EXPECT_TRUE(x509::ip_address_in_subtree(inside, net16));
    EXPECT_FALSE(x509::ip_address_in_subtree(outside, net16));
    std::vector<std::uint8_t> v6(16, 0), v6net(32, 0);
    v6[0] = 0xFD, v6[15] = 1, v6net[0] = 0xFD, v6net[16] = 0xFF;
    EXPECT_TRUE(x509::ip_address_in_subtree(v6, v6net));
    EXPECT_FALSE(x509::ip_address_in_subtree(inside, v6net)) << "another family";
    EXPECT_FALSE(x509::ip_address_in_subtree(v6, net16)) << "another family";
    const std::vector<std::uint8_t> all = {0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(x509::ip_address_in_subtree(outside, all));
    EXPECT_FALSE(x509::ip_address_in_subtree(std::vector<std::uint8_t>{1, 2, 3}, all));
}

TEST(NameConstraints, EmailSubtrees) {
    struct Case {
        const char* address;
        const char* base;
        bool inside;
    };
    const Case cases[] = {
        {"dev@myapp.test", "dev@myapp.test", true},   {"dev@MYAPP.test", "dev@myapp.test", true},
        {"Dev@myapp.test", "dev@myapp.test", false},  {"dev@myapp.test", "myapp.test", true},
        {"dev@mail.myapp.test", "myapp.test", false}, {"dev@mail.myapp.test", ".myapp.test", true},
        {"dev@myapp.test", ".myapp.test", false},     {"no-at-sign", "myapp.test", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(x509::email_in_subtree(c.address, c.base), c.inside)
            << c.address << " in " << c.base;
}

// A certificate record made by hand: only the constraints matter here.
TEST(NameConstraints, PermittedAndExcludedOfACertificate) {
    x509::Certificate ca;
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
        return x509::name_within_constraints(ca, kind, bytes_of(value));
    };
    EXPECT_TRUE(allowed(Kind::dns, "anything.test")) << "no constraints at all";
    ca.extensions.name_constraints.present = true;
    ca.extensions.name_constraints.permitted = {subtree(Kind::dns, 0, 10),
                                                subtree(Kind::ip, net_at, 8)};
    ca.extensions.name_constraints.excluded = {subtree(Kind::dns, 10, 14)};
    EXPECT_TRUE(allowed(Kind::dns, "api.myapp.test"));
    EXPECT_FALSE(allowed(Kind::dns, "bad.myapp.test")) << "excluded";
    EXPECT_FALSE(allowed(Kind::dns, "x.bad.myapp.test")) << "excluded";
    EXPECT_FALSE(allowed(Kind::dns, "other.test"));
    const std::uint8_t in[] = {10, 9, 8, 7}, out[] = {11, 0, 0, 1};
    EXPECT_TRUE(x509::name_within_constraints(ca, Kind::ip, in));
    EXPECT_FALSE(x509::name_within_constraints(ca, Kind::ip, out));
    // No rfc822Name subtree: e-mail addresses are not constrained.
    EXPECT_TRUE(allowed(Kind::rfc822, "dev@other.test"));
}

} // namespace
