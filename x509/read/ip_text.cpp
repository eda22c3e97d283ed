/*
 * ip_address_text chooses by length. ipv6_text packs the sixteen bytes into eight 16-bit groups
 * and writes an IPv4-mapped address in its dotted form. Otherwise it compresses one zero run and
 * writes each group in lower-case hex without leading zeros.
 */
#include "x509/read/ip_text.h"

#include <array>
#include <cstddef>

namespace {

std::string dotted(std::span<const std::uint8_t> four) {
    std::string text;
    for (std::size_t i = 0; i < four.size(); ++i) {
        if (i > 0)
            text += '.';
        text += std::to_string(four[i]);
    }
    return text;
}

std::string ipv6_text(std::span<const std::uint8_t> sixteen) {
    std::array<unsigned, 8> groups{};
    for (std::size_t i = 0; i < groups.size(); ++i)
        groups[i] = (unsigned{sixteen[2 * i]} << 8) | sixteen[2 * i + 1];

    // ::ffff:a.b.c.d keeps the IPv4 part readable.
    bool mapped = groups[5] == 0xFFFF;
    for (std::size_t i = 0; i < 5; ++i)
        mapped = mapped && groups[i] == 0;
    if (mapped)
        return "::ffff:" + dotted(sixteen.subspan(12));

    // The first longest run of at least two zero groups.
    std::size_t best_start = groups.size(), best_length = 1;
    for (std::size_t i = 0; i < groups.size();) {
        std::size_t j = i;
        while (j < groups.size() && groups[j] == 0)
            ++j;
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        // Jumps past a zero run, or moves on by one group.
        i = j == i ? i + 1 : j;
    }

    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i == best_start) {
            text += "::";
            // Skips the rest of the run; the next group adds no ':' because the text already ends
            // in one.
            i += best_length - 1;
            continue;
        }
        if (!text.empty() && text.back() != ':')
            text += ':';
        bool leading = true;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (groups[i] >> shift) & 0xFu;
            // Leading zero digits are dropped except the last, so 0x00ab gives "ab" and zero gives
            // "0".
            if (leading && digit == 0 && shift > 0)
                continue;
            leading = false;
            text += kHex[digit];
        }
    }
    return text;
}

} // namespace

std::string ip_address_text(std::span<const std::uint8_t> address) {
    if (address.size() == 4)
        return dotted(address);
    if (address.size() == 16)
        return ipv6_text(address);
    return {};
}
