// IP address texts of the alternative-name box: dotted IPv4 and the
// canonical IPv6 text, checked on fixed cases and against the C library.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "x509/read/ip_text.h"

namespace {

std::vector<std::uint8_t> parsed(const std::string& text) {
    std::vector<std::uint8_t> bytes(16);
    const bool v6 = text.find(':') != std::string::npos;
    EXPECT_EQ(inet_pton(v6 ? AF_INET6 : AF_INET, text.c_str(), bytes.data()), 1) << text;
    bytes.resize(v6 ? 16 : 4);
    return bytes;
}

} // namespace

TEST(IpAddressText, CanonicalForms) {
    struct Case {
        const char* written;
        const char* shown;
    };
    const Case cases[] = {
        {"0.0.0.0", "0.0.0.0"},
        {"192.0.2.255", "192.0.2.255"},
        {"::", "::"},
        {"::1", "::1"},
        {"1::", "1::"},
        {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},   // one zero group stays
        {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},            // the longest run
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},      // the first of equal runs
        {"0abc:00d0:000e:f000:0:0:0:0", "abc:d0:e:f000::"}, // no leading zeros
        {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ip_address_text(parsed(c.written)), c.shown) << c.written;
    for (std::size_t length : {0u, 3u, 5u, 8u, 15u, 17u, 32u})
        EXPECT_EQ(ip_address_text(std::vector<std::uint8_t>(length, 1)), "") << length;
}

TEST(IpAddressText, AgreesWithTheCLibrary) {
    // Addresses with many zero groups, where the compression rule matters.
    std::mt19937 random(20261216);
    for (int round = 0; round < 5000; ++round) {
        std::array<std::uint8_t, 16> bytes{};
        for (std::size_t g = 0; g < 8; ++g) {
            if (random() % 2 == 0)
                continue;
            bytes[2 * g] = static_cast<std::uint8_t>(random() % 3 == 0 ? random() : 0);
            bytes[2 * g + 1] = static_cast<std::uint8_t>(random());
        }
        char expected[INET6_ADDRSTRLEN];
        ASSERT_NE(inet_ntop(AF_INET6, bytes.data(), expected, sizeof expected), nullptr);
        const std::string text(expected);
        if (text.find('.') != std::string::npos && text.rfind("::ffff:", 0) != 0)
            continue; // the C library's IPv4-compatible form, deprecated
        EXPECT_EQ(ip_address_text(bytes), text);
    }
}
