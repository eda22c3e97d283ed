/*
 * Encodes a subject as a Name. build_name_der walks x509::name_order, skips empty texts and
 * refuses text that is not UTF-8. Each remaining text becomes its own single-attribute RDN SET,
 * tagged PrintableString when is_printable_string allows and UTF8String otherwise.
 */
#include "x509/write/name_builder.h"

#include "der/oids.h"
#include "x509/write/result_codes.h"

namespace {

// The attribute types in Name order (x509::name_order).
constexpr std::array<oid::Bytes<3>, 6> kAttributeTypes = {
    oid::kCountryName,      oid::kStateOrProvinceName,    oid::kLocalityName,
    oid::kOrganizationName, oid::kOrganizationalUnitName, oid::kCommonName};

bool printable_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view(" '()+,-./:=?").find(c) != std::string_view::npos;
}

der_builder attribute_rdn(std::span<const std::uint8_t> type, std::string_view text) {
    const std::uint8_t tag = is_printable_string(text) ? der::kPrintableString : der::kUtf8String;
    return der_element(der::kSet, der_seq(der_oid(type), der_element(tag, text_span(text))));
}

} // namespace

bool is_printable_string(std::string_view text) {
    for (char c : text)
        if (!printable_char(c))
            return false;
    return true;
}

std::int32_t build_name_der(const x509::Subject& subject, der_builder* out) {
    const auto texts = x509::name_order(subject);
    der_builder rdns;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // An empty attribute is left out entirely rather than written as an empty string.
        if (texts[i].empty())
            continue;
        if (!is_utf8(texts[i]))
            return kNameNotUtf8;
        rdns.append(attribute_rdn(kAttributeTypes[i], texts[i]));
    }
    *out = std::move(rdns.wrap(der::kSequence));
    return 0;
}
