#include "jobs/generate_inputs.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "codec/utf8.h"
#include "der/der_time.h"
#include "jobs/result_codes.h"
#include "jobs/same_file.h"
#include "rsa/result_codes.h"
#include "x509/write/cert_extensions.h"
#include "x509/write/result_codes.h"
#include "x509/write/typed_names.h"

namespace fs = std::filesystem;

namespace {

// C0 and C1 controls and DEL: a Name shows them as they are, so that a text
// holding them could pass for another.
bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Empty, or two letters: a PrintableString of exactly two characters.
std::int32_t country_rule(std::string_view country) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (country.empty() || (country.size() == 2 && letter(country[0]) && letter(country[1])))
        return 0;
    return kCountryNotTwoLetters;
}

// DNS names, IP addresses and e-mail addresses are written as ASCII, and
// none of them holds a space.
std::int32_t alt_name_rule(std::string_view name) {
    if (name.empty())
        return kInputEmpty;
    if (!std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; }))
        return kAltNameInvalid;
    if (name.size() > kMaxAltName)
        return kInputTooLong;
    der_builder encoded;
    return general_name(name, &encoded) ? 0 : kAltNameInvalid;
}

} // namespace

std::int32_t text_rule(std::string_view text, std::size_t bound, bool required) {
    if (text.empty())
        return required ? kInputEmpty : 0;
    std::size_t pos = 0, characters = 0;
    char32_t c = 0;
    while (pos < text.size()) {
        if (!utf8_next(text, &pos, &c) || is_control(c))
            return kInputNotText;
        ++characters;
    }
    return characters > bound ? kInputTooLong : 0;
}

std::int32_t days_rule(std::int32_t days) {
    utc_instant end;
    if (days < 1 || !validity_end(utc_instant_from(std::time(nullptr)), days, &end))
        return kValidityOutOfRange;
    return 0;
}

std::int32_t key_bits_rule(std::int32_t bits) {
    return std::find(std::begin(kGeneratedKeySizes), std::end(kGeneratedKeySizes), bits) !=
                   std::end(kGeneratedKeySizes)
               ? 0
               : kRsaBadKeySize;
}

std::int32_t key_kind_rule(bool elliptic, std::int32_t bits) {
    if (elliptic)
        return bits == 0 ? 0 : kKeyBitsWithCurve;
    return key_bits_rule(bits);
}

std::int32_t curve_rule(std::string_view name, keys::EcCurve* out) {
    std::string lower;
    for (char c : name)
        lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == "p256" || lower == "p-256" || lower == "secp256r1" || lower == "prime256v1") {
        *out = keys::EcCurve::p256;
        return 0;
    }
    if (lower == "p384" || lower == "p-384" || lower == "secp384r1") {
        *out = keys::EcCurve::p384;
        return 0;
    }
    return kCurveUnknown;
}

x509::SignScheme ecdsa_scheme(keys::EcCurve curve) {
    return curve == keys::EcCurve::p384 ? x509::SignScheme::ecdsa_p384
                                        : x509::SignScheme::ecdsa_p256;
}

keys::EcCurve scheme_curve(x509::SignScheme scheme) {
    return scheme == x509::SignScheme::ecdsa_p384 ? keys::EcCurve::p384 : keys::EcCurve::p256;
}

// A file the job may create or replace through a rename beside it.
std::int32_t path_rule(const std::string& path) {
    if (path.empty())
        return kInputEmpty;
    std::error_code ec;
    if (fs::is_directory(fs::status(path, ec)))
        return kPathIsFolder;
    // The rename would put the file in place of a device or a pipe rather
    // than write into it.
    const fs::file_status own = fs::symlink_status(path, ec);
    if (fs::exists(own) && !fs::is_regular_file(own) && !fs::is_symlink(own))
        return kPathNotRegularFile;
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty())
        folder = ".";
    const fs::file_status folder_status = fs::status(folder, ec);
    if (ec == std::errc::not_a_directory)
        return kPathFolderNotFolder;
    if (!fs::exists(folder_status))
        return kPathFolderMissing;
    if (!fs::is_directory(folder_status))
        return kPathFolderNotFolder;
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return kPathFolderNotWritable;
    return 0;
}

std::size_t max_characters(generate_field field) {
    switch (field) {
    case generate_field::country:
        return 2;
    case generate_field::state:
    case generate_field::locality:
        return 128;
    case generate_field::organization:
    case generate_field::unit:
    case generate_field::common_name:
        return 64;
    case generate_field::alt_name:
        return kMaxAltName;
    default:
        return 0;
    }
}

input_problem check_generate_inputs(const generate_params& params, generate_kind kind) {
    using F = generate_field;
    if (params.cancel != nullptr && params.cancel->load())
        return {F::cancel, 0, kGenerateCancelled};

    const x509::Subject& s = params.subject;
    if (const std::int32_t rc = country_rule(s.country); rc != 0)
        return {F::country, 0, rc};
    const struct {
        F field;
        const std::string& text;
    } texts[] = {{F::state, s.state},
                 {F::locality, s.locality},
                 {F::organization, s.organization},
                 {F::unit, s.unit},
                 {F::common_name, s.common_name}};
    for (const auto& t : texts) {
        const bool required = t.field == F::common_name;
        if (const std::int32_t rc = text_rule(t.text, max_characters(t.field), required); rc != 0)
            return {t.field, 0, rc};
    }

    if (kind == generate_kind::request) {
        // A request's names are read as the local CA reads names: a DNS
        // name, an IP or an e-mail address, by the text alone.
        if (params.alt_names.size() > kMaxAltNames)
            return {F::alt_name, kMaxAltNames, kTooManyAltNames};
        for (std::size_t i = 0; i < params.alt_names.size(); ++i) {
            TypedName name;
            if (const std::int32_t rc = parse_typed_name(params.alt_names[i], &name); rc != 0)
                return {F::alt_name, i, rc};
        }
    }
    if (kind == generate_kind::self_signed) {
        if (params.alt_names.size() > kMaxAltNames)
            return {F::alt_name, kMaxAltNames, kTooManyAltNames};
        for (std::size_t i = 0; i < params.alt_names.size(); ++i)
            if (const std::int32_t rc = alt_name_rule(params.alt_names[i]); rc != 0)
                return {F::alt_name, i, rc};
        if (params.validity_days)
            if (const std::int32_t rc = days_rule(*params.validity_days); rc != 0)
                return {F::days, 0, rc};
    }

    if (!x509::is_known(params.sign_scheme))
        return {F::scheme, 0, kSignSchemeUnknown};
    if (const std::int32_t rc = key_kind_rule(x509::is_ecdsa(params.sign_scheme), params.key_bits);
        rc != 0)
        return {F::key_bits, 0, rc};

    if (const std::int32_t rc = path_rule(params.key_path); rc != 0)
        return {F::key_path, 0, rc};
    if (const std::int32_t rc = path_rule(params.output_path); rc != 0)
        return {F::output_path, 0, rc};
    if (same_file(params.key_path, params.output_path))
        return {F::same_file, 0, kKeyAndOutputSameFile};
    if (params.key_passphrase != nullptr)
        if (const std::int32_t rc = keys::check_passphrase(*params.key_passphrase, false); rc != 0)
            return {F::key_passphrase, 0, rc};
    return {};
}
