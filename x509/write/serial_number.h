#pragma once
// The 12-byte serial number: the local date and time, a random number and
// three check bytes. The bytes are an identifier, not a record anything
// decodes.

#include <cstdint>

// The local date and time read once for a serial number.
struct serial_time {
    std::int32_t year = 2000;
    std::int32_t month = 1; // 1-12
    std::int32_t day = 1;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t millisecond = 0;
};

// Hamming(7,4) codeword of d0..d3 in bits 0-6, even parity in bit 7.
std::int32_t hamming_code(const bool bits[4]);

// A draw r is kept when its low byte is 01..7F: the serial's first byte is
// then non-zero and below 0x80, so the INTEGER is positive and minimal.
bool serial_draw_usable(std::uint32_t r);

// The serial's 12 bytes from the time fields and a usable draw r.
void serial_from_fields(const serial_time& at, std::uint32_t r, std::uint8_t out[12]);

// The serial for now and a fresh random draw. 0, or -12 when the random
// source fails.
std::int32_t new_serial_number(std::uint8_t out[12]);

// Names kept for compatibility (see the README).
inline std::int32_t HammingCode(const bool bits[4]) {
    return hamming_code(bits);
}
inline std::int32_t GenerateUniqueIdentifier(std::uint8_t out[12]) {
    return new_serial_number(out);
}
