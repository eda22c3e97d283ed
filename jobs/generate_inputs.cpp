/*
 * Applies the generator's input rules and maps between ECDSA schemes and curves.
 * check_generate_inputs walks the inputs in a fixed order and returns the first refusal as an
 * input_problem with its field, alternative-name index and code. It combines the rules from
 * input_rules.h with two local ones for the country and for a certificate's alternative names.
 * Requests and certificates differ only in how alternative names are read and in the validity
 * check.
 */
#include "jobs/generate_inputs.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "codec/utf8.h"
#include "der/der_time.h"
#include "rsa/result_codes.h"
#include "x509/write/cert_extensions.h"
#include "x509/write/result_codes.h"
#include "x509/write/typed_names.h"

namespace fs = std::filesystem;

namespace {

// Empty, or two letters: a PrintableString of exactly two characters.
std::int32_t country_rule(std::string_view country) {
    // Accepts ASCII letters only, in either case: "de" is accepted, while "D1" and "DEU" are
    // refused.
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
    // Allows only bytes 0x21 to 0x7E. Space, controls and DEL fail, and so does every non-ASCII
    // UTF-8 byte, since it is not below 0x7F.
    if (!std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; }))
        return kAltNameInvalid;
    // Length is checked after the characters, so an overlong name that also contains a space is
    // reported as kAltNameInvalid.
    if (name.size() > kMaxAltName)
        return kInputTooLong;
    // Encoding into a throwaway builder checks that the writer can actually encode the name.
    der_builder encoded;
    return general_name(name, &encoded) ? 0 : kAltNameInvalid;
}

} // namespace

x509::SignScheme ecdsa_scheme(keys::EcCurve curve) {
    // Every curve other than P-384 maps to the P-256 scheme.
    return curve == keys::EcCurve::p384 ? x509::SignScheme::ecdsa_p384
                                        : x509::SignScheme::ecdsa_p256;
}

keys::EcCurve scheme_curve(x509::SignScheme scheme) {
    return scheme == x509::SignScheme::ecdsa_p384 ? keys::EcCurve::p384 : keys::EcCurve::p256;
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
    // Cancel is tested first, so a cancelled job is reported as cancelled even when other inputs
    // are also bad.
    if (params.cancel != nullptr && params.cancel->load())
        return {F::cancel, 0, kGenerateCancelled};

    const x509::Subject& s = params.subject;
    if (const std::int32_t rc = country_rule(s.country); rc != 0)
        return {F::country, 0, rc};
    // The entries hold references to the subject's strings; only the common name is required to be
    // non-empty.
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
        // The days rule runs only when a validity was given.
        if (params.validity_days)
            if (const std::int32_t rc = days_rule(*params.validity_days); rc != 0)
                return {F::days, 0, rc};
    }

    if (!x509::is_known(params.sign_scheme))
        return {F::scheme, 0, kSignSchemeUnknown};
    // A key size that does not suit the scheme's key kind is attributed to the key_bits field.
    if (const std::int32_t rc = key_kind_rule(x509::is_ecdsa(params.sign_scheme), params.key_bits);
        rc != 0)
        return {F::key_bits, 0, rc};

    if (const std::int32_t rc = path_rule(params.key_path); rc != 0)
        return {F::key_path, 0, rc};
    if (const std::int32_t rc = path_rule(params.output_path); rc != 0)
        return {F::output_path, 0, rc};
    // Runs only after both paths passed path_rule on their own.
    if (same_file(params.key_path, params.output_path))
        return {F::same_file, 0, kKeyAndOutputSameFile};
    if (params.key_passphrase != nullptr)
        if (const std::int32_t rc = keys::check_passphrase(*params.key_passphrase, false); rc != 0)
            return {F::key_passphrase, 0, rc};
    return {};
}
