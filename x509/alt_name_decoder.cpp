/*
 * Finds the subjectAltName among a certificate's extensions and shows its DNS names.
 * alt_name_parsef walks the extension SEQUENCEs one by one, comparing each extension's OID, and
 * hands the first matching OCTET STRING to dns_names, which joins the names with "; ". The cursor
 * ends at the OCTET STRING's content on a match, otherwise where the search stopped.
 */
#include "x509/alt_name_decoder.h"

#include <span>
#include <string>

#include "x509/der_element.h"
#include "x509/der_tags.h"
#include "x509/oids.h"

namespace {

// The DNS names of the GeneralNames at pos, up to the first name of another
// kind.
std::string dns_names(CertView cert, std::uint64_t pos) {
    std::string text;
    DerElement names;
    if (!der_expect(cert, pos, der::kSequence, &names))
        return text;
    DerElement name;
    // der_get asks for the DNS-name tag, so the first GeneralName of any other kind ends the loop,
    // and later DNS names are not shown.
    for (std::uint64_t p = names.content; der_get(names.inside, p, der::kDnsName, &name);
         p = name.end()) {
        if (name.length == 0)
            continue;
        text += cert_text(names.inside, name.content, name.length);
        text += "; ";
    }
    return text;
}

} // namespace

void alt_name_parsef(Field& edit, CertView cert, std::uint64_t* pos) {
    edit.setText("");
    DerElement wrapper;
    DerElement extensions;
    if (!der_expect(cert, *pos, der::kExtensionsWrapper, &wrapper) ||
        !der_first(wrapper, der::kSequence, &extensions)) {
        return;
    }
    std::uint64_t p = extensions.content;
    DerElement extension;
    while (der_expect(extensions.inside, p, der::kSequence, &extension)) {
        DerElement type;
        if (!der_get(extension.inside, extension.content, der::kOid, &type))
            break;
        if (oid::equals({cert.data + type.content, type.length}, oid::kSubjectAltName)) {
            DerElement value;
            if (!der_next(extension, type, &value))
                break;
            // The BOOLEAN between the OID and the value is optional, so it is stepped over only
            // when present.
            if (value.tag == der::kBoolean && !der_next(extension, value, &value))
                break; // the critical flag
            if (value.tag != der::kOctetString)
                break;
            *pos = value.content;
            edit.setText(dns_names(value.inside, value.content));
            return;
        }
        // A non-matching extension is skipped whole by its encoded length.
        p = extension.end();
    }
    *pos = p;
}
