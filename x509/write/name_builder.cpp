#include "x509/write/name_builder.h"

#include "x509/der/oids.h"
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

bool is_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t extra = 0;
        std::uint32_t value = 0, least = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, value = lead & 0x1Fu, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, value = lead & 0x0Fu, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, value = lead & 0x07u, least = 0x10000;
        } else {
            return false;
        }
        if (text.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3Fu);
        }
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::int32_t build_name_der(const x509::Subject& subject, der_builder* out) {
    const auto texts = x509::name_order(subject);
    der_builder rdns;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].empty())
            continue;
        if (!is_utf8(texts[i]))
            return kNameNotUtf8;
        rdns.append(attribute_rdn(kAttributeTypes[i], texts[i]));
    }
    *out = std::move(rdns.wrap(der::kSequence));
    return 0;
}
