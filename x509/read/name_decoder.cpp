/*
 * Walks consecutive RDN SETs from the cursor and reads the first attribute's OID and value from
 * each. The value is copied into whichever of six fields its OID names, and attributes with other
 * OIDs are skipped. The cursor is advanced past each attribute read.
 */
#include "x509/read/name_decoder.h"

#include <array>
#include <span>

#include "der/der_element.h"
#include "der/der_tags.h"
#include "der/oids.h"

void information_parsef(Field& country, Field& state, Field& locality, Field& organization,
                        Field& unit, Field& common_name, CertView cert, std::uint64_t* pos) {
    const std::array<Field*, 6> fields = {&country,      &state, &locality,
                                          &organization, &unit,  &common_name};
    static constexpr std::array<oid::Bytes<3>, 6> kAttributeOids = {
        oid::kCountryName,      oid::kStateOrProvinceName,    oid::kLocalityName,
        oid::kOrganizationName, oid::kOrganizationalUnitName, oid::kCommonName,
    };
    for (Field* field : fields)
        field->setText("");

    std::uint64_t d = *pos;
    while (cert_has(cert, d, 1) && cert.data[d] == der::kSet) {
        DerElement rdn;
        DerElement attribute;
        DerElement type_oid;
        DerElement value;
        // Any element that fails to parse ends the walk. The cursor is left at that RDN's tag, and
        // fields set so far are kept.
        if (!der_element_at(cert, d, &rdn) || !der_first(rdn, der::kSequence, &attribute) ||
            !der_get(attribute.inside, attribute.content, der::kOid, &type_oid) ||
            !der_get(attribute.inside, type_oid.end(), &value)) {
            break;
        }
        const std::span<const std::uint8_t> type(cert.data + type_oid.content, type_oid.length);
        // Searches the six OIDs in order; the index ties each OID to the field in the same
        // position.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (oid::equals(type, kAttributeOids[i])) {
                if (value.length != 0)
                    fields[i]->setText(cert_text(cert, value.content, value.length));
                break;
            }
        }
        // Past this attribute only: in a multi-valued RDN the next byte is the
        // tag of its second attribute, which ends the name.
        d = attribute.end();
    }
    *pos = d;
}
