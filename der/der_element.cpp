/*
 * Reads one tag and a definite length from a view, checking each header byte against the view
 * before reading it, and records the inside view clipped to the element's end.
 */
#include "der/der_element.h"

bool der_element_at(CertView view, std::uint64_t pos, DerElement* out) {
    if (!cert_has(view, pos, 2))
        return false;
    const std::uint8_t first = view.data[pos + 1];
    std::uint64_t length = first;
    std::uint64_t header = 2;
    if (first >= 0x80) {
        const std::uint64_t count = first & 0x7Fu;
        // A count of 0 is the indefinite form.
        if (count == 0 || count > 4 || !cert_has(view, pos + 2, count))
            return false;
        length = 0;
        for (std::uint64_t i = 0; i < count; ++i)
            length = (length << 8) | view.data[pos + 2 + i];
        header += count;
    }
    out->tag = view.data[pos];
    out->start = pos;
    out->content = pos + header;
    out->length = length;
    out->inside = cert_prefix(view, out->end());
    return true;
}
