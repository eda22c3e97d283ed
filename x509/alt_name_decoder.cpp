#include "x509/alt_name_decoder.h"

#include <string>

#include "x509/cert_cursor.h"
#include "x509/der_element.h"

namespace {

constexpr std::uint8_t kExtensions = 0xA3;
constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kOid = 0x06;
constexpr std::uint8_t kBoolean = 0x01;
constexpr std::uint8_t kOctetString = 0x04;
constexpr std::uint8_t kDnsName = 0x82;
constexpr std::uint8_t kSubjectAltName[3] = {0x55, 0x1D, 0x11};

// The DNS names of the GeneralNames at pos, up to the first name of another
// kind.
std::string dns_names(CertView cert, std::uint64_t pos) {
    std::string text;
    DerElement names;
    if (!der_expect(cert, pos, kSequence, &names))
        return text;
    const CertView inside = cert_prefix(cert, names.end());
    DerElement name;
    for (std::uint64_t p = names.content;
         der_expect(inside, p, kDnsName, &name) && der_fits(inside, name); p = name.end()) {
        if (name.length == 0)
            continue;
        text += cert_text(inside, name.content, name.length);
        text += "; ";
    }
    return text;
}

} // namespace

void alt_name_parsef(Field& edit, CertView cert, std::uint64_t* pos) {
    edit.setText("");
    DerElement wrapper;
    DerElement extensions;
    if (!der_expect(cert, *pos, kExtensions, &wrapper) ||
        !der_expect(cert_prefix(cert, wrapper.end()), wrapper.content, kSequence, &extensions)) {
        return;
    }
    const CertView inside = cert_prefix(cert_prefix(cert, wrapper.end()), extensions.end());
    std::uint64_t p = extensions.content;
    DerElement extension;
    while (der_expect(inside, p, kSequence, &extension)) {
        const CertView body = cert_prefix(inside, extension.end());
        DerElement oid;
        if (!der_expect(body, extension.content, kOid, &oid) || !der_fits(body, oid))
            break;
        if (oid.length == 3 && mystrcmp(cert.data + oid.content, kSubjectAltName, 3) == 1) {
            DerElement value;
            if (!der_element_at(body, oid.end(), &value))
                break;
            if (value.tag == kBoolean && !der_element_at(body, value.end(), &value))
                break; // the critical flag
            if (value.tag != kOctetString)
                break;
            *pos = value.content;
            edit.setText(dns_names(cert_prefix(body, value.end()), value.content));
            return;
        }
        p = extension.end();
    }
    *pos = p;
}
