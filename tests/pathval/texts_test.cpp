// What the user types (host names, times) and the texts of a path.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pathval/describe.h"
#include "pathval/host_name.h"
#include "pathval/result_codes.h"

namespace {

// Parses a host either into a lower-cased DNS name with its trailing dot dropped, or into address
// bytes: four for IPv4, and sixteen for IPv6 with or without brackets. The same HostName is
// reused, so each case checks is_ip afresh.
TEST(PathTexts, HostNamesAndAddresses) {
    pathval::HostName h;
    ASSERT_EQ(pathval::parse_host("WWW.Example.TEST.", &h), 0);
    EXPECT_FALSE(h.is_ip);
    EXPECT_EQ(h.dns, "www.example.test");
    ASSERT_EQ(pathval::parse_host("192.0.2.1", &h), 0);
    EXPECT_TRUE(h.is_ip);
    EXPECT_EQ(h.address, (std::vector<std::uint8_t>{192, 0, 2, 1}));
    ASSERT_EQ(pathval::parse_host("[2001:db8::1]", &h), 0);
    EXPECT_TRUE(h.is_ip);
    EXPECT_EQ(h.address.size(), 16u);
    ASSERT_EQ(pathval::parse_host("::1", &h), 0);
    EXPECT_TRUE(h.is_ip);
    // Every rejected input returns kPathBadHost. The list covers an empty name and empty labels,
    // spaces, wildcards and slashes, a short dotted quad and one out of range, IPv4 in brackets,
    // non-ASCII bytes, and a first label of 64 characters.
    for (const std::string_view bad :
         {"", ".", "a..b", ".example.test", "exa mple.test", "*.example.test", "host/path", "1.2.3",
          "300.1.1.1", "[192.0.2.1]", "caf\xc3\xa9.test",
          "a123456789012345678901234567890123456789012345678901234567890123.test"})
        EXPECT_EQ(pathval::parse_host(bad, &h), kPathBadHost) << bad;
}

TEST(PathTexts, DnsPatterns) {
    struct Case {
        std::string_view pattern;
        std::string_view host;
        bool match;
    };
    // Matching ignores case and a trailing dot in the pattern. A wildcard counts only as the whole
    // leftmost label and stands for exactly one label, so it misses both the bare parent and a
    // deeper name. Partial-label wildcards, inner wildcards, two wildcards, a lone "*" and an
    // empty pattern never match, and neither does "*.test" over a name of two labels.
    const Case cases[] = {
        {"www.example.test", "www.example.test", true},
        {"WWW.EXAMPLE.TEST", "www.example.test", true},
        {"www.example.test.", "www.example.test", true},
        {"*.example.test", "www.example.test", true},
        {"*.Example.Test", "mail.example.test", true},
        {"*.example.test", "example.test", false},
        {"*.example.test", "a.b.example.test", false},
        {"*.test", "example.test", false},
        {"w*.example.test", "www.example.test", false},
        {"*w.example.test", "www.example.test", false},
        {"www.*.test", "www.example.test", false},
        {"*.*.example.test", "a.b.example.test", false},
        {"*", "localhost", false},
        {"", "www.example.test", false},
        {"www.example.test", "example.test", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathval::dns_pattern_matches(c.pattern, c.host), c.match)
            << c.pattern << " / " << c.host;
}

TEST(PathTexts, Rfc3339Times) {
    struct Case {
        std::string_view text;
        std::int64_t seconds;
    };
    // Offsets are subtracted to reach UTC, so 02:00+02:00 and 23:00-01:00 on the day before both
    // give midnight UTC, 1798761600. The .999 fraction is dropped rather than rounded. The leap
    // second 23:59:60 gives the same count as 23:59:59, and 1950 gives a negative count.
    const Case good[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2027-01-01T00:00:00Z", 1798761600},
        {"2027-01-01t00:00:00z", 1798761600},
        {"2027-01-01 00:00:00Z", 1798761600},
        {"2027-01-01T02:00:00+02:00", 1798761600},
        {"2026-12-31T23:00:00.999-01:00", 1798761600},
        {"2024-02-29T12:00:00Z", 1709208000},
        {"1950-01-01T00:00:00Z", -631152000},
        {"2016-12-31T23:59:60Z", 1483228799},
    };
    for (const Case& c : good) {
        // Starting at 1 rather than 0 makes a parse that leaves t unwritten fail against the epoch
        // case.
        std::int64_t t = 1;
        EXPECT_TRUE(pathval::parse_time(c.text, &t)) << c.text;
        EXPECT_EQ(t, c.seconds) << c.text;
    }
    // Rejected inputs: no time, no zone, a one-digit month, 29 February in a common year, an
    // out-of-range month, hour or minute, trailing text, a dot with no digits, an offset without a
    // colon, year 0000 and plain words.
    for (const std::string_view bad :
         {"", "2027-01-01", "2027-01-01T00:00:00", "2027-1-01T00:00:00Z", "2027-02-29T00:00:00Z",
          "2027-13-01T00:00:00Z", "2027-01-01T24:00:00Z", "2027-01-01T00:60:00Z",
          "2027-01-01T00:00:00Zjunk", "2027-01-01T00:00:00.Z", "2027-01-01T00:00:00+0200",
          "0000-01-01T00:00:00Z", "tomorrow"}) {
        std::int64_t t = 0;
        EXPECT_FALSE(pathval::parse_time(bad, &t)) << bad;
    }
    EXPECT_EQ(pathval::time_text(1798761600), "2027-01-01T00:00:00Z");
    EXPECT_EQ(pathval::time_text(-631152000), "1950-01-01T00:00:00Z");
    // Formatting clamps at the last second of year 9999, so INT64_MAX gives the same text.
    EXPECT_EQ(pathval::time_text(253402300799), "9999-12-31T23:59:59Z");
    EXPECT_EQ(pathval::time_text(INT64_MAX), "9999-12-31T23:59:59Z");
}

TEST(PathTexts, ObjectIdentifiers) {
    // The expected texts follow DER. The first byte 0x55 = 85 = 40*2+5 gives "2.5", and each later
    // byte carries seven bits, so 0x83 0xB2 0x03 is 3*16384 + 50*128 + 3 = 55555.
    EXPECT_EQ(pathval::oid_text(std::vector<std::uint8_t>{0x55, 0x1D, 0x13}), "2.5.29.19");
    EXPECT_EQ(pathval::oid_text(
                  std::vector<std::uint8_t>{0x2B, 0x06, 0x01, 0x04, 0x01, 0x83, 0xB2, 0x03, 0x01}),
              "1.3.6.1.4.1.55555.1");
    // Under a first arc of 2 the second arc may exceed 39: 0x88 0x37 is 8*128+55 = 1079, and
    // 1079-80 = 999.
    EXPECT_EQ(pathval::oid_text(std::vector<std::uint8_t>{0x88, 0x37}), "2.999");
    // "?" stands for an empty value, a subidentifier that starts with a 0x80 padding byte, and a
    // last byte whose continuation bit is still set.
    EXPECT_EQ(pathval::oid_text(std::vector<std::uint8_t>{}), "?");
    EXPECT_EQ(pathval::oid_text(std::vector<std::uint8_t>{0x55, 0x80, 0x01}), "?");
    EXPECT_EQ(pathval::oid_text(std::vector<std::uint8_t>{0x55, 0x9D}), "?");
}

} // namespace
