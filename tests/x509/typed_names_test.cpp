// The names the local CA issues for, read from what the user typed, and the
// permitted subtrees of a constrained CA.

#include <gtest/gtest.h>

#include <string>

#include "writer_test_support.h"
#include "x509/write/result_codes.h"
#include "x509/write/typed_names.h"

namespace {

TEST(TypedNames, EachTextIsOneTypeOrRefusedWithItsReason) {
    struct Case {
        const char* text;
        std::int32_t code;
        const char* der; // the GeneralName when accepted
    };
    const Case cases[] = {
        {"localhost", 0, "82 09 6C 6F 63 61 6C 68 6F 73 74"},
        {"api.myapp.test", 0, "82 0E 61 70 69 2E 6D 79 61 70 70 2E 74 65 73 74"},
        {"*.myapp.test", 0, "82 0C 2A 2E 6D 79 61 70 70 2E 74 65 73 74"},
        {"xn--bcher-kva.example", 0, nullptr},
        {"a-b.c1", 0, nullptr},
        {"192.168.1.20", 0, "87 04 C0 A8 01 14"},
        {"0.0.0.0", 0, "87 04 00 00 00 00"},
        {"::1", 0, "87 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"},
        {"fd00::1:2", 0, nullptr},
        {"dev@myapp.test", 0, "81 0E 64 65 76 40 6D 79 61 70 70 2E 74 65 73 74"},
        {"", kAltNameInvalid, nullptr},
        {"exa mple", kDnsNameInvalid, nullptr},
        {"a b@c.test", kEmailInvalid, nullptr},
        {"tab\there.test", kDnsNameInvalid, nullptr},
        {"b\xC3\xBC"
         "cher.de",
         kAltNameInvalid, nullptr},
        {"*.*.x", kWildcardInvalid, nullptr},
        {"*.test", kWildcardInvalid, nullptr},
        {"f*.a.test", kWildcardInvalid, nullptr},
        {"a.*.test", kWildcardInvalid, nullptr},
        {"*", kWildcardInvalid, nullptr},
        {"1.2.3.999", kIpv4Invalid, nullptr},
        {"1.2.3", kIpv4Invalid, nullptr},
        {"01.2.3.4", kIpv4Invalid, nullptr},
        {"1.2.3.4.5", kIpv4Invalid, nullptr},
        {"1.2.3.4:443", kIpv6Invalid, nullptr},
        {"fe80::1%eth0", kIpv6Invalid, nullptr},
        {"[::1]", kIpv6Invalid, nullptr},
        {"under_score.test", kDnsNameInvalid, nullptr},
        {"-lead.test", kDnsNameInvalid, nullptr},
        {"trail-.test", kDnsNameInvalid, nullptr},
        {"a..b", kDnsNameInvalid, nullptr},
        {"dot.end.", kDnsNameInvalid, nullptr},
        {"host.123", kDnsNameInvalid, nullptr},
        {"a@b@c.test", kEmailInvalid, nullptr},
        {"@c.test", kEmailInvalid, nullptr},
        {"a@", kEmailInvalid, nullptr},
        {"a@b_c.test", kEmailInvalid, nullptr},
        {"a<b>@c.test", kEmailInvalid, nullptr},
    };
    for (const Case& c : cases) {
        TypedName name;
        EXPECT_EQ(parse_typed_name(c.text, &name), c.code) << c.text;
        if (c.code == 0 && c.der != nullptr) {
            const TypedName one[] = {name};
            const der_builder der = general_names_der(one);
            // general_names_der wraps the name in a SEQUENCE. substr(6) drops its two header bytes
            // and the trailing space, which works only while the outer length fits one byte:
            // localhost gives 30 0B 82 09 ..., and that leaves 82 09 ....
            EXPECT_EQ(hex_of(der.bytes()).substr(6), c.der) << c.text;
        }
    }
    // Labels and names at and past their limits.
    TypedName name;
    // 63 characters is the longest label accepted; 64 is refused.
    EXPECT_EQ(parse_typed_name(std::string(63, 'a') + ".test", &name), 0);
    EXPECT_EQ(parse_typed_name(std::string(64, 'a') + ".test", &name), kDnsNameInvalid);
    std::string long_name;
    // Built from 10-character labels "abcdefghi." until it is at least 260 characters long.
    while (long_name.size() < 260)
        long_name += "abcdefghi.";
    // 253 = 25 * 10 + 3, so the name ends in the label "abc" with no trailing dot, and it is
    // accepted.
    EXPECT_EQ(parse_typed_name(long_name.substr(0, 253), &name), 0);
    // The first 249 characters end with "abcdefghi" just before a dot. Appending "abcde" makes a
    // 14-character last label and a total of 254, one more than the 253 accepted above.
    EXPECT_EQ(parse_typed_name(long_name.substr(0, 249) + "abcde", &name), kDnsNameInvalid);
}

TEST(TypedNames, NamesKeepTheirOrder) {
    TypedName a, b, c;
    ASSERT_EQ(parse_typed_name("b.test", &a), 0);
    ASSERT_EQ(parse_typed_name("10.0.0.1", &b), 0);
    ASSERT_EQ(parse_typed_name("a.test", &c), 0);
    const TypedName names[] = {a, b, c};
    EXPECT_EQ(hex_of(general_names_der(names).bytes()),
              "30 16 82 06 62 2E 74 65 73 74 87 04 0A 00 00 01 82 06 61 2E 74 65 73 74");
}

// The cases show a leading '*' becoming "_wildcard" and each ':' of an IPv6 address becoming '_'
// ("::1" gives "__1"). DNS names and email addresses stay as typed.
TEST(TypedNames, FileStems) {
    struct Case {
        const char* text;
        const char* stem;
    };
    for (const Case& c :
         {Case{"*.myapp.test", "_wildcard.myapp.test"}, Case{"localhost", "localhost"},
          Case{"::1", "__1"}, Case{"dev@a.test", "dev@a.test"}}) {
        TypedName name;
        ASSERT_EQ(parse_typed_name(c.text, &name), 0);
        EXPECT_EQ(file_stem_of(name), c.stem);
    }
}

TEST(TypedNames, PermittedSubtrees) {
    struct Case {
        const char* text;
        bool ok;
        const char* der; // the GeneralSubtree's base
    };
    const Case cases[] = {
        {"myapp.test", true, "82 0A 6D 79 61 70 70 2E 74 65 73 74"},
        {"192.168.0.0/16", true, "87 08 C0 A8 00 00 FF FF 00 00"},
        {"10.1.2.3", true, "87 08 0A 01 02 03 FF FF FF FF"},
        {"0.0.0.0/0", true, "87 08 00 00 00 00 00 00 00 00"},
        {"fd00::/8", true,
         "87 20 FD 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
         "FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"192.168.1.0/23", false, nullptr}, // host bits set
        {"192.168.0.0/33", false, nullptr},
        {"192.168.0.0/", false, nullptr},
        {"myapp.test/8", false, nullptr},
        {"*.myapp.test", false, nullptr},
        {"", false, nullptr},
        {"1.2.3.999/8", false, nullptr},
    };
    for (const Case& c : cases) {
        PermittedSubtree subtree;
        const std::int32_t rc = parse_permitted_subtree(c.text, &subtree);
        EXPECT_EQ(rc, c.ok ? 0 : kPermitInvalid) << c.text;
        if (c.ok) {
            const PermittedSubtree one[] = {subtree};
            // The base is found at the first 82 or 87 from character 17, which is past three
            // headers of two bytes each. The tag to look for comes from the expected DER's first
            // two characters.
            const std::string hex = hex_of(name_constraints_der(one).bytes());
            // 30 L A0 L 30 L <base>
            EXPECT_EQ(
                hex.substr(hex.find(c.der[0] == '8' && c.der[1] == '2' ? "82" : "87", 3 * 6 - 1)),
                c.der)
                << c.text;
        }
    }
}

} // namespace
