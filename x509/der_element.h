#pragma once
// Tag and length of one DER element, so that the walk steps over elements by
// their encoded lengths instead of by the byte counts of one usual layout.

#include <cstdint>

#include "x509/cert_view.h"

struct DerElement {
    std::uint8_t tag = 0;
    std::uint64_t start = 0;   // offset of the tag
    std::uint64_t content = 0; // offset of the first content byte
    std::uint64_t length = 0;  // content length as encoded
    std::uint64_t end() const { return content + length; }
};

// Reads the element whose tag is at pos. Fails when the tag or length bytes
// are not all inside the view or the length is not a definite one of at most
// four length bytes. The content itself may still run past the view (a
// truncated certificate): see der_fits.
bool der_element_at(CertView view, std::uint64_t pos, DerElement* out);

// The element's content lies wholly inside the view.
inline bool der_fits(CertView view, const DerElement& element) {
    return cert_has(view, element.content, element.length);
}

// der_element_at that also asks for the given tag.
inline bool der_expect(CertView view, std::uint64_t pos, std::uint8_t tag, DerElement* out) {
    return der_element_at(view, pos, out) && out->tag == tag;
}
