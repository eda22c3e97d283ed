/*
 * Refuses bad typed input before any key is made, each check returning the first InputError or
 * nullopt. Text length is counted in UTF-8 code points by utf8_characters, and numbers go through
 * decimal. Each output path is tested by check_output_path before any pair is compared with
 * same_file.
 */
#include "cli/input_checks.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "cli/diagnostics.h"
#include "x509/jobs/same_file.h"

namespace fs = std::filesystem;

namespace {

// Number of code points when text is valid UTF-8 with no control character;
// nullopt otherwise (overlong forms and surrogates are invalid).
std::optional<std::size_t> utf8_characters(const std::string& text) {
    // The lead byte fixes how many continuation bytes follow and gives the top bits; each
    // continuation adds six. For "é" (C3 A9), extra is 1, point starts at 0x03 and ends as (0x03
    // << 6) | 0x29 = 0xE9: one character.
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            point = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            point = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            point = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            point = lead & 0x07u;
        } else {
            return std::nullopt;
        }
        // i is below size, so the subtraction cannot wrap; a sequence cut off by the end of the
        // text is refused.
        if (extra > text.size() - i - 1)
            return std::nullopt;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u)
                return std::nullopt;
            point = (point << 6) | (next & 0x3Fu);
        }
        const bool overlong = (extra == 2 && point < 0x800) || (extra == 3 && point < 0x10000);
        const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
        // Covers C0 controls, DEL and the C1 range 0x80 to 0x9F.
        const bool control = point < 0x20 || (point >= 0x7F && point < 0xA0);
        if (overlong || surrogate || control || point > 0x10FFFF)
            return std::nullopt;
        i += extra + 1;
        ++count;
    }
    return count;
}

// A decimal number with an optional sign and nothing around it; nullopt
// when it is not one or does not fit.
std::optional<std::int64_t> decimal(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const char* begin = text.data();
    // std::from_chars takes a leading minus but not a plus, so a plus is skipped here; begin ==
    // end then refuses both "" and "+".
    if (begin != end && *begin == '+')
        ++begin;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || begin == end)
        return std::nullopt;
    return value;
}

InputCheck check_output_path(const std::string& option, const std::string& path) {
    if (path.empty())
        return InputError{option, "must not be empty"};
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    // symlink_status describes a link itself while status follows it, so a link to a folder is
    // refused as a folder, and a link to anything else passes the next test.
    if (fs::is_directory(fs::status(path, ec)))
        return InputError{path, std::string(errno_text(EISDIR))};
    // The file is replaced through a rename, which would put the output in
    // place of a device or a pipe rather than write into it.
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status))
        return InputError{path, "not a regular file"};
    // A bare name such as "key.pem" has an empty parent path, so the current folder is checked.
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty())
        folder = ".";
    const fs::file_status folder_status = fs::status(folder, ec);
    if (!fs::exists(folder_status))
        return InputError{path, std::string(errno_text(ENOENT))};
    if (!fs::is_directory(folder_status))
        return InputError{path, std::string(errno_text(ENOTDIR))};
    // Creating the file needs write and search rights on the folder; errno from access supplies
    // the reason.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return InputError{path, std::string(errno_text(errno))};
    return std::nullopt;
}

} // namespace

InputCheck check_key_bits(const std::string& text, std::int32_t* bits) {
    const std::optional<std::int64_t> value = decimal(text);
    if (value && (*value == 2048 || *value == 3072 || *value == 4096)) {
        *bits = static_cast<std::int32_t>(*value);
        return std::nullopt;
    }
    return InputError{"--bits", "'" + text + "' is not 2048, 3072 or 4096"};
}

InputCheck check_days(const std::string& text, std::chrono::system_clock::time_point now,
                      std::int32_t* days) {
    using namespace std::chrono;
    const std::optional<std::int64_t> value = decimal(text);
    if (!value || *value < 1)
        return InputError{"--days", "'" + text + "' is not a whole number of days from 1 on"};
    // The limit is the whole days from today's date to the last day of year 9999, so the validity
    // ends within that year; floor drops the time of day.
    const sys_days today = floor<std::chrono::days>(now);
    const sys_days latest = sys_days(year(9999) / December / 31);
    if (*value > (latest - today).count())
        return InputError{"--days", text + " days end after the year 9999"};
    *days = static_cast<std::int32_t>(*value);
    return std::nullopt;
}

InputCheck check_country(const std::string& country) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (country.size() == 2 && letter(country[0]) && letter(country[1]))
        return std::nullopt;
    return InputError{"--country", "'" + country + "' is not a two-letter country code"};
}

InputCheck check_text(const std::string& option, const std::string& text,
                      std::size_t max_characters, bool required) {
    if (text.empty())
        return required ? InputCheck(InputError{option, "must not be empty"}) : std::nullopt;
    const std::optional<std::size_t> characters = utf8_characters(text);
    if (!characters)
        return InputError{option, "not UTF-8 text without control characters"};
    // The limit is in characters, not bytes: "Zürich" is seven bytes but six characters.
    if (*characters > max_characters)
        return InputError{option, "longer than " + std::to_string(max_characters) + " characters"};
    return std::nullopt;
}

InputCheck check_alt_names(const std::vector<std::string>& names) {
    // The count is checked before any name, so too many names is reported even if one name is also
    // bad.
    if (names.size() > kMaxAltNames)
        return InputError{"--san", "more than " + std::to_string(kMaxAltNames) + " names"};
    // Each name is tested for emptiness, then for bytes from 0x21 to 0x7E, then for length, which
    // for ASCII is the same in bytes and in characters.
    for (const std::string& name : names) {
        if (name.empty())
            return InputError{"--san", "must not be empty"};
        // DNS names, IP addresses and e-mail addresses are written as ASCII.
        const bool printable =
            std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; });
        if (!printable)
            return InputError{"--san", "'" + name + "' is not printable ASCII without spaces"};
        if (name.size() > kMaxAltName)
            return InputError{"--san",
                              "longer than " + std::to_string(kMaxAltName) + " characters"};
    }
    return std::nullopt;
}

// Every path is vetted before any pair is compared; each pair is compared once, and the message
// names the earlier option first.
InputCheck check_output_paths(const std::vector<std::pair<std::string, std::string>>& outputs) {
    for (const auto& [option, path] : outputs) {
        if (InputCheck bad = check_output_path(option, path))
            return bad;
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            if (same_file(outputs[i].second, outputs[j].second))
                return InputError{outputs[j].second,
                                  "same file for " + outputs[i].first + " and " + outputs[j].first};
        }
    }
    return std::nullopt;
}
