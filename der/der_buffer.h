#pragma once
// The writer's byte buffers and DER primitives. An element's content is
// built first and prepend_der_header then puts its tag and length in front,
// in place; it is the only code that writes a length header. Buffers are
// malloc'd blocks sized exactly; a failed allocation ends the process.

#include <cstdint>

#include "base/wipe.h"

// A filled buffer handed to a caller, who frees data with free().
struct der_buffer {
    std::uint8_t* data = nullptr;
    std::uint64_t length = 0;
};

// Ends the process with status 1 when p is null.
void malloc_failure(void* p);

// Resizes *buf to used + n bytes and copies src after the first used bytes.
// Returns used + n.
std::uint64_t append_bytes(std::uint8_t** buf, std::uint64_t used, const std::uint8_t* src,
                           std::uint64_t n);

// Replaces the content of *buf by the n bytes of src.
void replace_bytes(std::uint8_t** buf, const std::uint8_t* src, std::uint64_t n);

// Bytes of the header that prepend_der_header puts in front of len content
// bytes: the tag, then the short form below 128, else 0x80 + k and k length
// bytes.
std::uint64_t der_header_size(std::uint64_t len);

// Writes the header of an element of len content bytes (der_header_size
// bytes) to out: for writers that lay out large structures in one buffer.
void write_der_header(std::uint8_t tag, std::uint64_t len, std::uint8_t* out);

// Turns the first len bytes of *buf into a complete element with the given
// tag and returns its total length.
std::uint64_t prepend_der_header(std::int32_t tag, std::uint8_t** buf, std::uint64_t len);

// Names kept for compatibility (see the README).
inline std::uint64_t concatenate(std::uint8_t** buf, std::uint64_t used, const std::uint8_t* src,
                                 std::uint64_t n) {
    return append_bytes(buf, used, src, n);
}
inline void mycopy(std::uint8_t** buf, const std::uint8_t* src, std::uint64_t n) {
    replace_bytes(buf, src, n);
}
inline void mymemset(std::uint8_t* buf, std::uint64_t n) {
    wipe(buf, static_cast<std::size_t>(n));
}
inline std::uint64_t asn1_concat(std::int32_t tag, std::uint8_t** buf, std::uint64_t len) {
    return prepend_der_header(tag, buf, len);
}
