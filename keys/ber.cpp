#include "keys/ber.h"

#include <cstddef>

#include "base/wipe.h"

namespace keys {

namespace {

constexpr int kMaxDepth = 32;
constexpr std::uint8_t kConstructed = 0x20;
constexpr std::uint8_t kOctetString = 0x04;
constexpr std::uint8_t kConstructedOctetString = kOctetString | kConstructed;

void append_header(std::uint8_t tag, std::size_t length, std::vector<std::uint8_t>* out) {
    out->push_back(tag);
    if (length < 0x80) {
        out->push_back(static_cast<std::uint8_t>(length));
        return;
    }
    std::uint8_t count = 0;
    for (std::size_t rest = length; rest != 0; rest >>= 8)
        ++count;
    out->push_back(static_cast<std::uint8_t>(0x80 | count));
    for (std::uint8_t i = count; i > 0; --i)
        out->push_back(static_cast<std::uint8_t>(length >> (8 * (i - 1))));
}

class Converter {
  public:
    explicit Converter(std::span<const std::uint8_t> in) : in_(in) {}

    // Reads the element at pos (within [pos, end)) and appends its DER to
    // *out; with `content_only`, only its content (for the pieces of a
    // constructed OCTET STRING). *pos moves past the element.
    bool element(std::size_t* pos, std::size_t end, int depth, bool content_only,
                 std::vector<std::uint8_t>* out) {
        if (depth > kMaxDepth || *pos >= end)
            return false;
        const std::uint8_t tag = in_[(*pos)++];
        if ((tag & 0x1F) == 0x1F || tag == 0x00)
            return false; // multi-byte tags, and an end-of-contents out of place
        if (*pos >= end)
            return false;
        const std::uint8_t first = in_[(*pos)++];
        const bool constructed = (tag & kConstructed) != 0;
        bool indefinite = false;
        std::size_t length = 0;
        if (first == 0x80) {
            if (!constructed)
                return false;
            indefinite = true;
        } else if ((first & 0x80) != 0) {
            const std::size_t count = first & 0x7F;
            if (count > 4 || end - *pos < count)
                return false;
            for (std::size_t i = 0; i < count; ++i)
                length = (length << 8) | in_[(*pos)++];
        } else {
            length = first;
        }
        if (!indefinite && end - *pos < length)
            return false;
        const std::size_t limit = indefinite ? end : *pos + length;
        if (content_only && (tag & ~kConstructed) != kOctetString)
            return false; // a piece of an OCTET STRING is an OCTET STRING
        if (!constructed) {
            if (!content_only)
                append_header(tag, length, out);
            out->insert(out->end(), in_.begin() + static_cast<std::ptrdiff_t>(*pos),
                        in_.begin() + static_cast<std::ptrdiff_t>(limit));
            *pos = limit;
            return true;
        }
        // Sized once (the content is never longer than its BER) and wiped:
        // a decrypted safe holds key material.
        std::vector<std::uint8_t> content;
        content.reserve(limit - *pos);
        const bool flatten = content_only || tag == kConstructedOctetString;
        while (true) {
            if (indefinite) {
                if (end - *pos < 2)
                    return false;
                if (in_[*pos] == 0x00 && in_[*pos + 1] == 0x00) {
                    *pos += 2;
                    break;
                }
            } else if (*pos == limit) {
                break;
            }
            if (!element(pos, limit, depth + 1, flatten, &content)) {
                wipe(content.data(), content.size());
                return false;
            }
        }
        if (!content_only)
            append_header(flatten ? kOctetString : tag, content.size(), out);
        out->insert(out->end(), content.begin(), content.end());
        wipe(content.data(), content.size());
        return true;
    }

  private:
    std::span<const std::uint8_t> in_;
};

} // namespace

bool ber_to_der(std::span<const std::uint8_t> ber, std::vector<std::uint8_t>* der) {
    // DER is never longer than its BER but for the headers of flattened
    // strings and lengths written long where BER had them short: room for
    // those too, so that the buffer never moves (and leaves no copy behind).
    der->clear();
    der->reserve(ber.size() + ber.size() / 2 + 16);
    std::size_t pos = 0;
    Converter converter(ber);
    if (!converter.element(&pos, ber.size(), 0, false, der) || pos != ber.size()) {
        wipe(der->data(), der->size());
        der->clear();
        return false;
    }
    return true;
}

} // namespace keys
