/*
 * Formats raw bytes and times as text for the inspect views: uppercase colon-separated and
 * lowercase plain hex, decimal strings for DER INTEGER contents of any length, small INTEGERs as
 * int64, dotted OIDs, and UTC, RFC 3339 and local times. The time functions share one path:
 * broken_down fills a std::tm through gmtime_r or localtime_r, and date_time lays it out with
 * zero-padded fields; when that conversion fails, each of them falls back to the raw seconds
 * count. expiry_text builds on the same helpers to describe a validity window relative to a given
 * moment.
 */
#include "inspect/format.h"

#include "inspect/text.h"

#include <ctime>
#include <vector>

namespace inspect {

namespace {

// Indexed by a nibble 0 to 15.
constexpr char kUpper[] = "0123456789ABCDEF";
constexpr char kLower[] = "0123456789abcdef";

std::string with_digits(std::span<const std::uint8_t> bytes, const char* digits, bool colons) {
    std::string out;
    // Three characters per byte covers two digits plus a colon.
    out.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (colons && i != 0)
            out.push_back(':');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

// Keeps only the last two decimal digits of n, so 7 gives "07" and 123 gives "23"; callers pass
// values from 0 to 99.
std::string two(int n) {
    std::string out(2, '0');
    out[0] = static_cast<char>('0' + n / 10 % 10);
    out[1] = static_cast<char>('0' + n % 10);
    return out;
}

// Years outside 0 to 9999 come back unpadded from std::to_string; 2024 becomes two(20) + two(24),
// which gives "2024".
std::string four(std::int64_t n) {
    if (n < 0 || n > 9999)
        return std::to_string(n);
    const int v = static_cast<int>(n);
    return two(v / 100) + two(v % 100);
}

bool broken_down(std::int64_t seconds, bool local, std::tm* out) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    // Uses the reentrant POSIX conversions; a null result means the time could not be broken down.
    return (local ? localtime_r(&t, out) : gmtime_r(&t, out)) != nullptr;
}

std::string date_time(const std::tm& tm, char between) {
    // tm_year counts from 1900 and tm_mon from 0, hence the two adjustments.
    std::string out = four(std::int64_t{tm.tm_year} + 1900);
    out += '-';
    out += two(tm.tm_mon + 1);
    out += '-';
    out += two(tm.tm_mday);
    out += between;
    out += two(tm.tm_hour);
    out += ':';
    out += two(tm.tm_min);
    out += ':';
    out += two(tm.tm_sec);
    return out;
}

std::string days_text(std::int64_t days) {
    // Only exactly 1 takes the singular.
    return cat({std::to_string(days), days == 1 ? " day" : " days"});
}

} // namespace

std::string colon_hex(std::span<const std::uint8_t> bytes) {
    return with_digits(bytes, kUpper, true);
}

std::string plain_hex(std::span<const std::uint8_t> bytes) {
    return with_digits(bytes, kLower, false);
}

namespace {

// Turns big-endian bytes into decimal by repeated division by 10. A negative value is first made
// positive by two's complement: {0xFF, 0x38} inverts to {0x00, 0xC7}, adding one gives {0x00,
// 0xC8}, which is 200, so the result is "-200".
std::string decimal(std::vector<std::uint8_t> magnitude, bool negative) {
    if (negative) {
        // Two's complement: invert and add one.
        for (std::uint8_t& b : magnitude)
            b = static_cast<std::uint8_t>(~b);
        for (std::size_t i = magnitude.size(); i-- > 0;)
            if (++magnitude[i] != 0)
                break;
    }
    std::string digits;
    std::size_t first = 0;
    // Empty input is treated as zero and prints "0".
    if (magnitude.empty())
        magnitude.push_back(0);
    // Each pass divides the remaining bytes by 10 and emits the remainder as the next lowest
    // digit, then skips the leading zero bytes it left behind.
    while (first < magnitude.size()) {
        unsigned remainder = 0;
        for (std::size_t i = first; i < magnitude.size(); ++i) {
            const unsigned current = (remainder << 8) | magnitude[i];
            magnitude[i] = static_cast<std::uint8_t>(current / 10);
            remainder = current % 10;
        }
        digits.push_back(static_cast<char>('0' + remainder));
        while (first < magnitude.size() && magnitude[first] == 0)
            ++first;
    }
    // Digits were collected lowest first, so the minus sign pushed last ends up in front after
    // reversing.
    if (negative)
        digits.push_back('-');
    return {digits.rbegin(), digits.rend()};
}

} // namespace

std::string integer_decimal(std::span<const std::uint8_t> content) {
    // The sign comes from the top bit of the first content byte, as in DER INTEGER encoding.
    return decimal({content.begin(), content.end()}, !content.empty() && (content[0] & 0x80) != 0);
}

std::string magnitude_decimal(std::span<const std::uint8_t> magnitude) {
    return decimal({magnitude.begin(), magnitude.end()}, false);
}

bool magnitude_small(std::span<const std::uint8_t> magnitude, std::int64_t* value) {
    std::size_t first = 0;
    while (first < magnitude.size() && magnitude[first] == 0)
        ++first;
    // Fits when at most 8 significant bytes remain and, at exactly 8, the top bit is clear, so the
    // value stays a non-negative int64.
    if (magnitude.size() - first > 8 || (magnitude.size() - first == 8 && magnitude[first] >= 0x80))
        return false;
    std::uint64_t v = 0;
    for (std::size_t i = first; i < magnitude.size(); ++i)
        v = (v << 8) | magnitude[i];
    *value = static_cast<std::int64_t>(v);
    return true;
}

bool integer_small(std::span<const std::uint8_t> content, std::int64_t* value) {
    // Empty content and negative INTEGERs are refused; the rest is checked the same way as in
    // magnitude_small.
    if (content.empty() || (content[0] & 0x80) != 0)
        return false;
    std::size_t first = 0;
    while (first < content.size() && content[first] == 0)
        ++first;
    if (content.size() - first > 8 || (content.size() - first == 8 && content[first] >= 0x80))
        return false;
    std::uint64_t v = 0;
    for (std::size_t i = first; i < content.size(); ++i)
        v = (v << 8) | content[i];
    *value = static_cast<std::int64_t>(v);
    return true;
}

std::string oid_dotted(std::span<const std::uint8_t> content) {
    // Empty content, or content whose last byte still has the continuation bit set, cannot end in
    // a complete arc.
    if (content.empty() || (content.back() & 0x80) != 0)
        return "invalid";
    std::string out;
    std::vector<std::uint64_t> arcs;
    std::uint64_t current = 0;
    bool fresh = true;
    for (std::uint8_t b : content) {
        if (fresh && b == 0x80)
            return "invalid"; // not the shortest form
        // Rejects an arc before the next 7-bit shift could overflow 64 bits.
        if (current > (UINT64_MAX >> 7))
            return "invalid"; // no arc here needs more than 64 bits
        current = (current << 7) | (b & 0x7Fu);
        fresh = (b & 0x80) == 0;
        if (fresh) {
            arcs.push_back(current);
            current = 0;
        }
    }
    // The first encoded arc packs two arcs: below 40 starts with 0, below 80 with 1, and anything
    // else with 2. Content {0x2A, 0x03} gives arcs 42 and 3, shown as "1.2.3".
    const std::uint64_t first = arcs[0] < 40 ? 0 : arcs[0] < 80 ? 1 : 2;
    out = cat({std::to_string(first), ".", std::to_string(arcs[0] - first * 40)});
    for (std::size_t i = 1; i < arcs.size(); ++i)
        out += cat({".", std::to_string(arcs[i])});
    return out;
}

std::string time_rfc3339(std::int64_t seconds) {
    std::tm tm{};
    if (!broken_down(seconds, false, &tm))
        return std::to_string(seconds);
    // Produces "YYYY-MM-DDTHH:MM:SSZ", the 20-character form that sct_list relies on.
    return date_time(tm, 'T') + "Z";
}

std::string time_utc_text(std::int64_t seconds) {
    std::tm tm{};
    if (!broken_down(seconds, false, &tm))
        return std::to_string(seconds);
    return date_time(tm, ' ') + " UTC";
}

std::string time_local_text(std::int64_t seconds) {
    std::tm tm{};
    if (!broken_down(seconds, true, &tm))
        return std::to_string(seconds);
    // tm_gmtoff is in seconds east of UTC; in minutes, -330 prints as " -0530".
    const long offset = tm.tm_gmtoff / 60;
    const long magnitude = offset < 0 ? -offset : offset;
    std::string out = date_time(tm, ' ');
    out += offset < 0 ? " -" : " +";
    out += two(static_cast<int>(magnitude / 60));
    out += two(static_cast<int>(magnitude % 60));
    return out;
}

std::int64_t whole_days(std::int64_t from, std::int64_t to) {
    // Integer division truncates toward zero, so 1.9 days counts as 1.
    return (to - from) / 86400;
}

std::string expiry_text(std::int64_t not_before, std::int64_t not_after, std::int64_t now) {
    if (now < not_before)
        return cat({"not valid before ", time_utc_text(not_before), " (in ",
                    days_text(whole_days(now, not_before)), ")"});
    if (now > not_after) {
        const std::int64_t days = whole_days(not_after, now);
        return days == 0 ? "expired today" : cat({"expired ", days_text(days), " ago"});
    }
    const std::int64_t days = whole_days(now, not_after);
    return days == 0 ? "expires today" : cat({"expires in ", days_text(days)});
}

} // namespace inspect
