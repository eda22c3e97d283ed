#pragma once
// Strict DER reading on the shared element reader: every element read
// through a Reader has a definite length in its shortest form and lies wholly
// inside its parent, and a parent is read to its last byte. What goes wrong
// is told as a fault class, so that callers can name it.

#include <cstdint>
#include <span>

namespace der {

// One element: offsets into the bytes the reader was made on.
struct Tlv {
    std::uint8_t tag = 0;
    std::uint32_t start = 0;   // the tag
    std::uint32_t content = 0; // the first content byte
    std::uint32_t length = 0;  // content length
    std::uint32_t end() const { return content + length; }
    std::uint32_t size() const { return end() - start; }
};

enum class Fault : std::uint8_t {
    none,
    truncated,  // the element runs past its parent or the bytes
    bad_length, // indefinite, or not in its shortest form
    bad_tag,    // a tag in the multi-byte form, which nothing here uses
    wrong_tag,  // not the tag the structure has at this place
    trailing,   // bytes left after the last field
};

class Reader {
  public:
    // Reads the elements from begin up to end (both offsets into bytes,
    // begin <= end <= bytes.size(), bytes.size() below 2^32).
    Reader(std::span<const std::uint8_t> bytes, std::uint32_t begin, std::uint32_t end);
    explicit Reader(std::span<const std::uint8_t> bytes);

    bool empty() const { return pos_ >= end_; }
    // True when another element follows and its tag is `tag`.
    bool next_is(std::uint8_t tag) const { return !empty() && bytes_[pos_] == tag; }
    Fault read(Tlv* out);
    Fault read(std::uint8_t tag, Tlv* out);
    // Fault::trailing unless every byte has been read.
    Fault finish() const { return empty() ? Fault::none : Fault::trailing; }

    // A reader over the content of an element read from this one.
    Reader inside(const Tlv& element) const {
        return Reader(bytes_, element.content, element.end());
    }
    std::span<const std::uint8_t> content(const Tlv& element) const {
        return bytes_.subspan(element.content, element.length);
    }
    std::span<const std::uint8_t> whole(const Tlv& element) const {
        return bytes_.subspan(element.start, element.size());
    }
    std::uint32_t position() const { return pos_; }
    // All the bytes the reader was made on, and a reader over a range of them.
    std::span<const std::uint8_t> bytes() const { return bytes_; }
    Reader range(std::uint32_t begin, std::uint32_t end) const {
        return Reader(bytes_, begin, end);
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::uint32_t pos_;
    std::uint32_t end_;
};

// An INTEGER content in minimal two's complement: at least one byte, and no
// leading 00 before a byte below 80 nor FF before one from 80 on.
bool minimal_integer(std::span<const std::uint8_t> content);

// A minimal INTEGER content that is not negative and fits 32 bits.
bool small_unsigned(std::span<const std::uint8_t> content, std::uint32_t* value);

// An OBJECT IDENTIFIER content: at least one byte, every sub-identifier in
// its shortest form and the last one complete.
bool valid_oid(std::span<const std::uint8_t> content);

} // namespace der
