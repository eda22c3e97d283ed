/*
 * Turns the core's refusal codes into the command line's error lines. option_for maps each field
 * to the option it was typed with, and the reason helpers build the wording. describe_refusal
 * picks the subject and reason for one refused input, quoting what the user typed from
 * GenerateOptions. path_refusal and check_output_paths serve file paths on the core's path_rule,
 * and decimal parses numbers before the rules see them.
 */
#include "cli/input_rules.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <string>

#include "base/result_text.h"
#include "ca/result_codes.h"
#include "x509/write/input_rules.h"
#include "x509/write/result_codes.h"

namespace {

std::string quoted(std::string_view text) {
    std::string out(1, '\'');
    out += text;
    out += '\'';
    return out;
}

} // namespace

// Joins the sizes with ", " and puts " or " before the last. With three sizes, i = 1 adds ", " and
// i = 2 adds " or ", as in "2048, 3072 or 4096"; one size gives just that number.
std::string key_size_list() {
    std::string list;
    const std::size_t count = std::size(kGeneratedKeySizes);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            list += i + 1 == count ? " or " : ", ";
        list += std::to_string(kGeneratedKeySizes[i]);
    }
    return list;
}

// A path that cannot be used is named by the path itself, with the system's
// words where there are some.
InputError path_refusal(std::int32_t code, std::string_view option, const std::string& path) {
    // The folder and file codes map to errno words so the text reads as the system's own; any
    // other code falls back to result_text.
    switch (code) {
    case kInputEmpty:
        return {std::string(option), "must not be empty"};
    case kPathIsFolder:
        return {path, std::string(errno_text(EISDIR))};
    case kPathFolderMissing:
        return {path, std::string(errno_text(ENOENT))};
    case kPathFolderNotFolder:
        return {path, std::string(errno_text(ENOTDIR))};
    case kPathNotRegularFile:
        return {path, "not a regular file"};
    default:
        return {path, std::string(result_text(code))};
    }
}

std::string text_reason(std::int32_t code, generate_field field) {
    switch (code) {
    case kInputEmpty:
        return "must not be empty";
    case kInputNotText:
        return "not UTF-8 text without control characters";
    case kInputTooLong:
        return "longer than " + std::to_string(max_characters(field)) + " characters";
    default:
        return std::string(result_text(code));
    }
}

std::string_view option_for(generate_field field, GenerateKind kind) {
    switch (field) {
    case generate_field::country:
        return "--country";
    case generate_field::state:
        return "--state";
    case generate_field::locality:
        return "--locality";
    case generate_field::organization:
        return "--org";
    case generate_field::unit:
        return "--unit";
    case generate_field::common_name:
        return "--cn";
    case generate_field::alt_name:
        return "--san";
    case generate_field::key_bits:
        return "--bits";
    case generate_field::scheme:
        return "--pss";
    case generate_field::days:
        return "--days";
    case generate_field::key_path:
        return "--key-out";
    case generate_field::output_path:
        // The same output field is --cert-out for a self-signed certificate and --out for a
        // request.
        return kind == GenerateKind::self_signed ? "--cert-out" : "--out";
    case generate_field::key_passphrase:
        return "--passphrase-file";
    // Fields with no option of their own fall through to the word "input".
    case generate_field::none:
    case generate_field::same_file:
    case generate_field::cancel:
        break;
    }
    return "input";
}

std::string not_a_curve(std::string_view typed) {
    return quoted(typed) + " is not p256 or p384";
}

std::string not_a_key_size(std::string_view typed) {
    return quoted(typed) + " is not " + key_size_list();
}

std::string not_a_number_of_days(std::string_view typed) {
    return quoted(typed) + " is not a whole number of days from 1 on";
}

InputError describe_refusal(const input_problem& refused, GenerateKind kind,
                            const GenerateOptions& o, const generate_params& params) {
    const generate_field field = refused.field;
    const std::string option(option_for(field, kind));
    switch (field) {
    case generate_field::country:
        return {option, quoted(o.subject.country) + " is not a two-letter country code"};
    case generate_field::alt_name:
        if (refused.code == kTooManyAltNames)
            return {option, "more than " + std::to_string(kMaxAltNames) + " names"};
        // The index is compared with the typed list before it is used, so a code pointing past the
        // list falls through to the generic reason.
        if (refused.code == kAltNameInvalid && refused.index < o.alt_names.size())
            return {option,
                    quoted(o.alt_names[refused.index]) + " is not printable ASCII without spaces"};
        // A request's names are read by their type (typed_names.h).
        if (refused.code != kInputEmpty && refused.code != kInputTooLong &&
            refused.index < o.alt_names.size())
            return {option, quoted(o.alt_names[refused.index]) + ": " +
                                std::string(result_text(refused.code))};
        return {option, text_reason(refused.code, field)};
    case generate_field::key_bits:
        if (refused.code == kKeyBitsWithCurve)
            return {option, "a key length is for RSA keys; an ECDSA key's size is its curve's "
                            "(--curve p256 or p384)"};
        return {option, not_a_key_size(o.key_bits)};
    case generate_field::days:
        // A value that did not parse or was below 1 leaves validity_days empty or under 1;
        // anything else refused here reaches too far.
        if (params.validity_days.value_or(0) < 1)
            return {option, not_a_number_of_days(o.days)};
        return {option, o.days + " days end after the year 9999"};
    case generate_field::key_path:
        return path_refusal(refused.code, option, o.key_out);
    case generate_field::output_path:
        return path_refusal(refused.code, option, o.output);
    // A clash between the two files is reported against the output path, naming the key option
    // first.
    case generate_field::same_file:
        return {o.output, "same file for " +
                              std::string(option_for(generate_field::key_path, kind)) + " and " +
                              std::string(option_for(generate_field::output_path, kind))};
    case generate_field::state:
    case generate_field::locality:
    case generate_field::organization:
    case generate_field::unit:
    case generate_field::common_name:
        return {option, text_reason(refused.code, field)};
    case generate_field::scheme:
    case generate_field::key_passphrase:
    case generate_field::cancel:
    case generate_field::none:
        break;
    }
    return {option, std::string(result_text(refused.code))};
}

// The 64-bit value is clamped, so "5000000000" becomes 2147483647, which the rules refuse as too
// large rather than wrapping to another number; past 64 bits from_chars reports out of range and
// the result is nullopt.
std::optional<std::int32_t> decimal(const std::string& text) {
    std::int64_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (begin == end || stop != end)
        return std::nullopt;
    if (error != std::errc())
        return std::nullopt;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

std::optional<InputError>
check_output_paths(const std::vector<std::pair<std::string, std::string>>& outputs) {
    // Each path goes through path_rule and is then compared only with earlier paths, so a bad path
    // is reported before a clash with a later one, and the earlier option is named first.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const auto& [option, path] = outputs[i];
        if (const std::int32_t rc = path_rule(path); rc != 0)
            return path_refusal(rc, option, path);
        for (std::size_t j = 0; j < i; ++j) {
            if (same_file(outputs[j].second, path))
                return InputError{path, "same file for " + outputs[j].first + " and " + option};
        }
    }
    return std::nullopt;
}
