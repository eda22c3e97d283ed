/*
 * Shows six attributes of an X.501 Name, as used for the issuer and the subject. The walk starts
 * at pos and reads one RDN SET after another. It takes the first attribute of each and matches its
 * three-byte OID against a table whose rows line up with the six fields. Attributes of other types
 * are stepped over, and the cursor ends at the byte where the walk stopped.
 */
#include "x509/name_decoder.h"

#include <array>

#include "x509/cert_cursor.h"
#include "x509/der_element.h"

namespace {

constexpr std::uint8_t kSet = 0x31;
constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kOid = 0x06;

} // namespace

void information_parsef(Field& country, Field& state, Field& locality, Field& organization,
                        Field& unit, Field& common_name, CertView cert, std::uint64_t* pos) {
    const std::array<Field*, 6> fields = {&country,      &state, &locality,
                                          &organization, &unit,  &common_name};
    // Row i is the OID for fields[i], so the two arrays must stay in the same order.
    static constexpr std::uint8_t kAttributeOids[6][3] = {
        {0x55, 0x04, 0x06}, {0x55, 0x04, 0x08}, {0x55, 0x04, 0x07},
        {0x55, 0x04, 0x0A}, {0x55, 0x04, 0x0B}, {0x55, 0x04, 0x03},
    };
    for (Field* field : fields)
        field->setText("");

    std::uint64_t d = *pos;
    // The walk goes on only while the next byte is a SET tag.
    while (cert_has(cert, d, 1) && cert.data[d] == kSet) {
        DerElement rdn;
        DerElement attribute;
        DerElement oid;
        DerElement value;
        // A malformed RDN, or an OID or value running past the view, ends the walk; fields already
        // set keep their text.
        if (!der_element_at(cert, d, &rdn) ||
            !der_expect(cert, rdn.content, kSequence, &attribute) ||
            !der_expect(cert, attribute.content, kOid, &oid) || !der_fits(cert, oid) ||
            !der_element_at(cert, oid.end(), &value) || !der_fits(cert, value)) {
            break;
        }
        if (oid.length == 3) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (mystrcmp(kAttributeOids[i], cert.data + oid.content, 3) == 1) {
                    // An empty value leaves the field as it is. A later attribute of the same type
                    // replaces an earlier one.
                    if (value.length != 0)
                        fields[i]->setText(cert_text(cert, value.content, value.length));
                    break;
                }
            }
        }
        // Past this attribute only: in a multi-valued RDN the next byte is the
        // tag of its second attribute, which ends the name.
        d = attribute.end();
    }
    *pos = d;
}
