#pragma once
// The one set of rules for what the generator jobs accept. Both front ends
// and the jobs themselves apply it before any key is drawn; each front end
// then names the refused input its own way (the command line by option, the
// window by the row of its edit box).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "jobs/generate.h"
#include "keys/private_key.h"
#include "x509/write/input_rules.h"

// A refused input: which one, which alternative name, and why (a code of
// jobs/result_codes.h, x509/write/result_codes.h or rsa/result_codes.h,
// with its text in result_text()).
struct input_problem {
    generate_field field = generate_field::none;
    std::size_t index = 0; // the alternative name's position, for alt_name
    std::int32_t code = 0; // 0: every input can be used
    explicit operator bool() const { return code != 0; }
};

// A certificate takes at most this many alternative names, each at most
// kMaxAltName characters; with the upper bounds of the subject texts they
// keep every certificate within the size the signature routines accept.
inline constexpr std::size_t kMaxAltNames = 20;
inline constexpr std::size_t kMaxAltName = 253;

// The upper bound in characters of a text field: RFC 5280's for the subject
// attributes (common name, organization and unit 64, locality and state
// 128, country exactly 2), kMaxAltName for an alternative name; 0 for a
// field that is not a text.
std::size_t max_characters(generate_field field);

// Checks, in this order: the cancel flag; the subject (country two letters,
// the other texts UTF-8 without control characters within their bounds, the
// common name not empty); for a request the alternative names (at most
// kMaxAltNames, each a DNS name, an IP or an e-mail address as typed_names.h
// reads them); for a certificate the alternative names (at most
// kMaxAltNames, each printable ASCII without spaces that the writer can
// encode) and the validity (at least one day, ending by the year 9999); the
// scheme and the key size (key_kind_rule: none for an ECDSA scheme); each file path (not empty, not
// a folder nor a device, its folder existing and writable); that the two paths name two files; and
// a key passphrase, when given (not empty, UTF-8, at most keys::kMaxPassphraseBytes). The first
// refusal is returned; nothing is written.
input_problem check_generate_inputs(const generate_params& params, generate_kind kind);

// The generator's scheme of an elliptic-curve key.
x509::SignScheme ecdsa_scheme(keys::EcCurve curve);
// The curve of an ECDSA scheme (P-256 for any other).
keys::EcCurve scheme_curve(x509::SignScheme scheme);
