#pragma once
// An owning handle on one of the writer's malloc'd DER blocks, so that a
// structure reads as nested calls (seq(alg, bit_string(...))) instead of
// ladders of frees. Every length header still comes from prepend_der_header. The
// block is zeroed before it is freed: some of them hold key material.

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "der/der_buffer.h"
#include "der/der_tags.h"

class der_builder {
  public:
    der_builder();
    explicit der_builder(std::span<const std::uint8_t> bytes);
    der_builder(const der_builder&) = delete;
    der_builder& operator=(const der_builder&) = delete;
    der_builder(der_builder&& other) noexcept;
    der_builder& operator=(der_builder&& other) noexcept;
    ~der_builder();

    der_builder& append(std::span<const std::uint8_t> bytes);
    der_builder& append(const der_builder& other) { return append(other.bytes()); }
    der_builder& prepend(std::span<const std::uint8_t> bytes);
    der_builder& prepend(const der_builder& other) { return prepend(other.bytes()); }
    // The content so far becomes one element with this tag.
    der_builder& wrap(std::uint8_t tag);

    std::span<const std::uint8_t> bytes() const { return {data_, length_}; }
    std::uint64_t size() const { return length_; }
    std::vector<std::uint8_t> to_vector() const { return {data_, data_ + length_}; }
    // Hands the block over; the caller frees it with free().
    der_buffer release();

  private:
    std::uint8_t* data_;
    std::uint64_t length_ = 0;
};

inline std::span<const std::uint8_t> text_span(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// One element with the given tag around the parts, in order.
template <typename... Parts> der_builder der_element(std::uint8_t tag, const Parts&... parts) {
    der_builder out;
    (out.append(parts), ...);
    out.wrap(tag);
    return out;
}

template <typename... Parts> der_builder der_seq(const Parts&... parts) {
    return der_element(der::kSequence, parts...);
}

// An OBJECT IDENTIFIER from its content bytes, and NULL.
der_builder der_oid(std::span<const std::uint8_t> content);
der_builder der_null();

// A BIT STRING with no unused bits around the bytes.
der_builder der_bit_string(std::span<const std::uint8_t> bytes);
inline der_builder der_bit_string(const der_builder& content) {
    return der_bit_string(content.bytes());
}

// A non-negative INTEGER from a little-endian byte string of `count` bytes:
// its significant bytes most significant first, with one 00 in front exactly
// when the first of them has its top bit set (minimal DER). Zero is 02 01 00.
der_builder der_unsigned_integer_le(const std::uint8_t* little_endian, std::uint64_t count);
