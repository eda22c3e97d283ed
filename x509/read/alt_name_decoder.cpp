#include "x509/read/alt_name_decoder.h"

#include <span>
#include <string>

#include "der/der_element.h"
#include "der/der_tags.h"
#include "der/oids.h"
#include "x509/read/ip_text.h"

namespace {

// The text of one GeneralName: DNS and e-mail names as they are, IP
// addresses in their usual text. False for a name of another kind, or an
// address that is neither 4 nor 16 bytes, which ends the list.
bool name_text(CertView cert, const DerElement& name, std::string* text) {
    switch (name.tag) {
    case der::kDnsName:
    case der::kRfc822Name:
        *text = cert_text(cert, name.content, name.length);
        return true;
    case der::kIpAddress:
        *text = ip_address_text({cert.data + name.content, name.length});
        return !text->empty();
    default:
        return false;
    }
}

// The names of the GeneralNames at pos, in their order, each followed by
// "; ", up to the first name of another kind. Empty names add nothing.
std::string alt_names(CertView cert, std::uint64_t pos) {
    std::string text;
    DerElement names;
    if (!der_expect(cert, pos, der::kSequence, &names))
        return text;
    DerElement name;
    std::string one;
    for (std::uint64_t p = names.content;
         der_get(names.inside, p, &name) && name_text(names.inside, name, &one); p = name.end()) {
        if (one.empty())
            continue;
        text += one;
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
            if (value.tag == der::kBoolean && !der_next(extension, value, &value))
                break; // the critical flag
            if (value.tag != der::kOctetString)
                break;
            *pos = value.content;
            edit.setText(alt_names(value.inside, value.content));
            return;
        }
        p = extension.end();
    }
    *pos = p;
}
