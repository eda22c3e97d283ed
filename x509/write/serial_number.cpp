/*
 * Makes the 12-byte serial from one random 32-bit draw and the local time. Bytes 0, 4 and 8 hold
 * draw bytes, time fields are packed into the others, and bytes 3, 7 and 11 are Hamming check
 * bytes over bit 0 of chosen bytes. new_serial_number reads the clock once, redraws until the low
 * byte is usable, then calls serial_from_fields.
 */
#include "x509/write/serial_number.h"

#include <chrono>
#include <ctime>

#include "bignum/random.h"

namespace {

std::uint8_t low_byte(std::int64_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

bool bit0(std::int64_t value) {
    return (value & 1) != 0;
}

std::uint8_t check_byte(bool d0, bool d1, bool d2, bool d3) {
    const bool bits[4] = {d0, d1, d2, d3};
    return static_cast<std::uint8_t>(hamming_code(bits));
}

} // namespace

std::int32_t hamming_code(const bool bits[4]) {
    const int d0 = bits[0] ? 1 : 0, d1 = bits[1] ? 1 : 0, d2 = bits[2] ? 1 : 0,
              d3 = bits[3] ? 1 : 0;
    // Codeword layout: bits 0, 1 and 3 are parities, and bits 2, 4, 5 and 6 are d0 to d3. For d0
    // alone, c is 1,1,1,0,0,0,0, so out is 0x07; three ones give parity 1, so the result is 0x87.
    const int c[7] = {d0 ^ d1 ^ d3, d0 ^ d2 ^ d3, d0, d1 ^ d2 ^ d3, d1, d2, d3};
    int out = 0, parity = 0;
    for (int i = 0; i < 7; ++i) {
        out |= c[i] << i;
        parity ^= c[i];
    }
    return out | (parity << 7);
}

bool serial_draw_usable(std::uint32_t r) {
    const std::uint32_t low = r & 0xFF;
    // This keeps out[0] in 01..7F, which is the first content byte of the INTEGER.
    return low != 0 && low < 0x80;
}

void serial_from_fields(const serial_time& at, std::uint32_t r, std::uint8_t out[12]) {
    const std::int64_t month = at.month, minute = at.minute, second = at.second;
    const std::int64_t hour = at.hour, ms = at.millisecond;
    out[0] = low_byte(r);
    out[1] = low_byte(at.year - 2000);
    // Month 1-12 goes in the high nibble. minute>>2 is 0-14 and fits the low nibble.
    out[2] = low_byte((month << 4) | (minute >> 2));
    out[3] = check_byte(bit0(out[0]), bit0(out[1]), bit0(out[2]), bit0(month));
    out[4] = low_byte(r >> 8);
    // day<<3 is at most 248, and second>>3 is at most 7, so neither spills.
    out[5] = low_byte((static_cast<std::int64_t>(at.day) << 3) | (second >> 3));
    out[6] = low_byte((hour << 3) | (second & 7));
    out[7] = check_byte(bit0(out[4]), bit0(out[5]), bit0(second), bit0(hour));
    out[8] = low_byte(r >> 16);
    out[9] = low_byte((ms >> 4) | (minute & 3));
    out[10] = low_byte((ms & 15) | (r >> 28));
    // The fourth data bit is bit 2 of out[9], not bit 0.
    out[11] = check_byte(bit0(out[8]), bit0(out[9]), bit0(out[10]), (out[9] & 4) != 0);
}

std::int32_t new_serial_number(std::uint8_t out[12]) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    std::tm local{};
    // The local time zone is used, not UTC.
    localtime_r(&seconds, &local);
    const serial_time at{local.tm_year + 1900,
                         local.tm_mon + 1,
                         local.tm_mday,
                         local.tm_hour,
                         local.tm_min,
                         local.tm_sec,
                         static_cast<std::int32_t>(ms.count() % 1000)};
    // A failing source is reported rather than drawn from again forever.
    std::int32_t r = 0;
    // A negative draw is the random source's error code and is returned at once. Only draws with
    // an unusable low byte are repeated.
    do {
        r = RandomInt();
        if (r < 0)
            return r;
    } while (!serial_draw_usable(static_cast<std::uint32_t>(r)));
    serial_from_fields(at, static_cast<std::uint32_t>(r), out);
    return 0;
}
