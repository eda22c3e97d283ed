#pragma once
// The texts of the inspector's values: bytes as hex, numbers in decimal,
// object identifiers, times and the fingerprints browsers show. Each takes
// the bytes the record points at; none reads anything else.

#include <cstdint>
#include <span>
#include <string>

namespace inspect {

// "AB:CD:EF": upper case, colon between bytes (fingerprints, key ids).
std::string colon_hex(std::span<const std::uint8_t> bytes);
// "abcdef": lower case, nothing between bytes (for scripts).
std::string plain_hex(std::span<const std::uint8_t> bytes);

// An INTEGER's content (two's complement, as encoded) in decimal, with a
// leading '-' when negative; "0" for no bytes.
std::string integer_decimal(std::span<const std::uint8_t> content);
// The same value when it is not negative and fits 63 bits.
bool integer_small(std::span<const std::uint8_t> content, std::int64_t* value);

// An unsigned magnitude (a key's modulus or exponent as the record keeps
// them) in decimal, and the same when it fits 63 bits.
std::string magnitude_decimal(std::span<const std::uint8_t> magnitude);
bool magnitude_small(std::span<const std::uint8_t> magnitude, std::int64_t* value);

// An OBJECT IDENTIFIER's content as dotted decimal ("2.5.29.19"); the text
// "invalid" for content that is not a valid identifier.
std::string oid_dotted(std::span<const std::uint8_t> content);

// Seconds since 1970 in UTC: RFC 3339 ("2026-01-02T03:04:05Z"), and for
// people ("2026-01-02 03:04:05 UTC").
std::string time_rfc3339(std::int64_t seconds);
std::string time_utc_text(std::int64_t seconds);
// The same moment in the machine's time zone ("2026-01-02 04:04:05 +0100").
std::string time_local_text(std::int64_t seconds);

// Whole days from `from` to `to`, rounded towards zero.
std::int64_t whole_days(std::int64_t from, std::int64_t to);

// "expires in 30 days", "expires today", "expired 3 days ago", "not valid
// before 2026-01-02 03:04:05 UTC (in 4 days)" for a validity seen at `now`.
std::string expiry_text(std::int64_t not_before, std::int64_t not_after, std::int64_t now);

} // namespace inspect
