#pragma once
// The one DER element reader. An element is read from a view; the view of its
// inside is bounded when the element is made (never past the element's end
// nor past the view it came from), and its children are read only from that
// view, so a nested length can never lead a read outside its parent.
// Positions stay those of the whole certificate, shared with the positional
// walk of the decoders.

#include <cstdint>

#include "der/cert_view.h"

struct DerElement {
    std::uint8_t tag = 0;
    std::uint64_t start = 0;   // offset of the tag
    std::uint64_t content = 0; // offset of the first content byte
    std::uint64_t length = 0;  // content length as encoded
    CertView inside;           // the bytes up to the element's end, clipped to its view
    std::uint64_t end() const { return content + length; }
    // The content lies wholly inside the view it was read from.
    bool whole() const { return cert_has(inside, content, length); }
};

// Reads the element whose tag is at pos. Fails when the tag or length bytes
// are not all inside the view or the length is not a definite one of at most
// four length bytes. The content itself may still run past the view (a
// truncated certificate): see whole().
bool der_element_at(CertView view, std::uint64_t pos, DerElement* out);

// der_element_at that also asks for the given tag.
inline bool der_expect(CertView view, std::uint64_t pos, std::uint8_t tag, DerElement* out) {
    return der_element_at(view, pos, out) && out->tag == tag;
}

// The element at pos when its tag, length and whole content lie inside the
// view: the getter of a structure that must be complete to mean anything.
inline bool der_get(CertView view, std::uint64_t pos, DerElement* out) {
    return der_element_at(view, pos, out) && out->whole();
}
inline bool der_get(CertView view, std::uint64_t pos, std::uint8_t tag, DerElement* out) {
    return der_get(view, pos, out) && out->tag == tag;
}

// The first child of a constructed element, read inside it.
inline bool der_first(const DerElement& parent, DerElement* child) {
    return der_element_at(parent.inside, parent.content, child);
}
inline bool der_first(const DerElement& parent, std::uint8_t tag, DerElement* child) {
    return der_expect(parent.inside, parent.content, tag, child);
}

// The element after sibling, read inside parent.
inline bool der_next(const DerElement& parent, const DerElement& sibling, DerElement* next) {
    return der_element_at(parent.inside, sibling.end(), next);
}
inline bool der_next(const DerElement& parent, const DerElement& sibling, std::uint8_t tag,
                     DerElement* next) {
    return der_expect(parent.inside, sibling.end(), tag, next);
}

// The element's content lies wholly inside the view.
inline bool der_fits(CertView view, const DerElement& element) {
    return cert_has(view, element.content, element.length);
}
