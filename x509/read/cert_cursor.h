#pragma once
// The cursor routines every decoder walks the certificate bytes with.

#include <cstdint>

#include "der/cert_view.h"

// Reads the DER length whose first byte is at the cursor, moves the cursor
// over the length bytes and one byte more, and returns the length. Short form
// and the 0x81 / 0x82 long forms are understood; any other first byte is
// returned as it is with the cursor left in place. A length that runs past
// the bytes returns 0 and leaves the cursor at the end.
std::uint64_t step_over_length(CertView cert, std::uint64_t* pos);

// Copies count bytes from start on into dest; only bytes inside the view are
// copied, the rest of dest is zero-filled. Returns the number of bytes copied
// from the certificate.
std::uint64_t copy_within(std::uint8_t* dest, CertView cert, std::uint64_t count,
                          std::uint64_t start);

// 1 when the first count bytes are equal (also for count 0), 0 otherwise.
int bytes_equal(const std::uint8_t* a, const std::uint8_t* b, std::uint64_t count);

// Names kept for compatibility (see the README).
inline std::uint64_t pos_update(CertView cert, std::uint64_t* pos) {
    return step_over_length(cert, pos);
}
inline std::uint64_t copy_pos(std::uint8_t* dest, CertView cert, std::uint64_t count,
                              std::uint64_t start) {
    return copy_within(dest, cert, count, start);
}
inline int mystrcmp(const std::uint8_t* a, const std::uint8_t* b, std::uint64_t count) {
    return bytes_equal(a, b, count);
}
