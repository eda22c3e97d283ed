#pragma once
// Checks of what the user typed, all made before a key is generated, so that
// a refused command leaves nothing behind and wastes no key generation.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct InputError {
    std::string subject; // the option or the file named in the message
    std::string reason;
};

using InputCheck = std::optional<InputError>;

// 2048, 3072 or 4096, into *bits.
InputCheck check_key_bits(const std::string& text, std::int32_t* bits);

// A validity of at least one day whose end still has a four-digit year,
// into *days.
InputCheck check_days(const std::string& text, std::chrono::system_clock::time_point now,
                      std::int32_t* days);

// Two ASCII letters.
InputCheck check_country(const std::string& country);

// Valid UTF-8 without control characters, at most max_characters long;
// empty only when not required.
InputCheck check_text(const std::string& option, const std::string& text,
                      std::size_t max_characters, bool required);

// Each name printable ASCII, at most kMaxAltName long; at most kMaxAltNames
// of them.
InputCheck check_alt_names(const std::vector<std::string>& names);

// Output files: each must be creatable (its folder exists and is writable,
// it is not a folder or a device), and no two may be the same file. Pairs of
// (option, path).
InputCheck check_output_paths(const std::vector<std::pair<std::string, std::string>>& outputs);

// Upper bounds of RFC 5280 for the subject attributes, and ours for the
// alternative names; together they keep every certificate under the size
// the signature routines accept.
inline constexpr std::size_t kMaxCommonName = 64;
inline constexpr std::size_t kMaxOrganization = 64;
inline constexpr std::size_t kMaxUnit = 64;
inline constexpr std::size_t kMaxLocality = 128;
inline constexpr std::size_t kMaxState = 128;
inline constexpr std::size_t kMaxAltName = 253;
inline constexpr std::size_t kMaxAltNames = 20;
