/*
 * Adds strict DER rules on top of der_element_at. Reader::read lets the shared reader parse the
 * header and looks at the raw length byte again only to classify a failure. It then rejects
 * multi-byte tags, incomplete content and any length header that is not the shortest. A successful
 * read moves the position past the element, and inside and range make readers over the same bytes,
 * so offsets stay absolute.
 */
#include "der/der_reader.h"

#include "der/der_element.h"

namespace der {

namespace {

std::uint64_t shortest_header(std::uint64_t length) {
    if (length < 0x80)
        return 2;
    std::uint64_t bytes = 0;
    for (std::uint64_t rest = length; rest != 0; rest >>= 8)
        ++bytes;
    return 2 + bytes;
}

} // namespace

Reader::Reader(std::span<const std::uint8_t> bytes, std::uint32_t begin, std::uint32_t end)
    : bytes_(bytes), pos_(begin), end_(end) {}

Reader::Reader(std::span<const std::uint8_t> bytes)
    : bytes_(bytes), pos_(0), end_(static_cast<std::uint32_t>(bytes.size())) {}

Fault Reader::read(Tlv* out) {
    const CertView view{bytes_.data(), end_};
    DerElement element;
    // The failure is classified afterwards: fewer than two bytes is truncation, 0x80 or more than
    // four length bytes is a bad length, and anything else means the length bytes ran past end_.
    if (!der_element_at(view, pos_, &element)) {
        if (!cert_has(view, pos_, 2))
            return Fault::truncated;
        const std::uint8_t first = bytes_[pos_ + 1];
        // Indefinite, or more length bytes than any length here can need.
        if (first == 0x80 || (first & 0x7Fu) > 4)
            return Fault::bad_length;
        return Fault::truncated;
    }
    if ((element.tag & 0x1Fu) == 0x1Fu)
        return Fault::bad_tag;
    if (!element.whole())
        return Fault::truncated;
    // A length of 5 written as 81 05 makes a three-byte header where two would do, so it is
    // refused.
    if (element.content - element.start != shortest_header(element.length))
        return Fault::bad_length;
    out->tag = element.tag;
    out->start = pos_;
    out->content = static_cast<std::uint32_t>(element.content);
    out->length = static_cast<std::uint32_t>(element.length);
    pos_ = out->end();
    return Fault::none;
}

Fault Reader::read(std::uint8_t tag, Tlv* out) {
    if (empty())
        return Fault::truncated;
    if (bytes_[pos_] != tag)
        return Fault::wrong_tag;
    return read(out);
}

bool minimal_integer(std::span<const std::uint8_t> content) {
    if (content.empty())
        return false;
    if (content.size() == 1)
        return true;
    const bool zero_pad = content[0] == 0x00 && content[1] < 0x80;
    const bool ones_pad = content[0] == 0xFF && content[1] >= 0x80;
    return !zero_pad && !ones_pad;
}

bool small_unsigned(std::span<const std::uint8_t> content, std::uint32_t* value) {
    if (!minimal_integer(content) || content[0] >= 0x80)
        return false;
    // After minimal_integer, a leading 00 can only pad a byte from 80 on, so it is skipped; 00 FF
    // FF FF FF still fits.
    std::size_t first = content[0] == 0 ? 1 : 0;
    if (content.size() - first > 4)
        return false;
    std::uint32_t v = 0;
    for (std::size_t i = first; i < content.size(); ++i)
        v = (v << 8) | content[i];
    *value = v;
    return true;
}

bool valid_oid(std::span<const std::uint8_t> content) {
    if (content.empty() || content.back() >= 0x80)
        return false;
    bool starts = true; // at the first byte of a sub-identifier
    for (std::uint8_t byte : content) {
        if (starts && byte == 0x80)
            return false;
        starts = byte < 0x80;
    }
    return true;
}

} // namespace der
