/*
 * Packs 16-bit values into byte pairs and back in two orders: the plain functions put the high
 * byte first, the _NaCl functions the low byte first. Each order comes from one template flag, so
 * both pairs share the same loop and null checks.
 */
#include "codec/u16_pack.h"

#include "codec/result_codes.h"

#include <cstddef>

namespace {

template <bool HighFirst>
std::int32_t values_to_bytes(const std::uint16_t* values, std::uint32_t n, std::uint8_t* bytes) {
    // A zero count returns success before the pointers are checked, so null pointers are accepted
    // when there is nothing to write.
    if (n == 0) {
        return kCodecOk;
    }
    if (values == nullptr || bytes == nullptr) {
        return kCodecNullPointer;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto high = static_cast<std::uint8_t>(values[i] >> 8);
        const auto low = static_cast<std::uint8_t>(values[i] & 0xFF);
        // Example: 0x1234 becomes 0x12 0x34 with HighFirst and 0x34 0x12 without it.
        bytes[2 * i] = HighFirst ? high : low;
        bytes[2 * i + 1] = HighFirst ? low : high;
    }
    return kCodecOk;
}

template <bool HighFirst>
std::int32_t bytes_to_values(const std::uint8_t* bytes, std::uint32_t count,
                             std::uint16_t* values) {
    // Fewer than two bytes make no value, so success comes back without checking the pointers.
    if (count < 2) {
        return kCodecOk;
    }
    if (bytes == nullptr || values == nullptr) {
        return kCodecNullPointer;
    }
    // An odd last byte is not read: a count of 5 writes 2 values and leaves the fifth byte unused.
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        const std::uint8_t first = bytes[i];
        const std::uint8_t second = bytes[i + 1];
        // The same two bytes read back in the order they were written, so each pair of functions
        // round-trips a value.
        values[i / 2] = HighFirst ? static_cast<std::uint16_t>((first << 8) | second)
                                  : static_cast<std::uint16_t>((second << 8) | first);
    }
    return kCodecOk;
}

} // namespace

std::int32_t UnsignedShortToChar(const std::uint16_t* values, std::uint32_t n,
                                 std::uint8_t* bytes) {
    return values_to_bytes<true>(values, n, bytes);
}

std::int32_t CharToUnsignedShort(const std::uint8_t* bytes, std::uint32_t count,
                                 std::uint16_t* values) {
    return bytes_to_values<true>(bytes, count, values);
}

std::int32_t UnsignedShortToChar_NaCl(const std::uint16_t* values, std::uint32_t n,
                                      std::uint8_t* bytes) {
    return values_to_bytes<false>(values, n, bytes);
}

std::int32_t CharToUnsignedShort_NaCl(const std::uint8_t* bytes, std::uint32_t count,
                                      std::uint16_t* values) {
    return bytes_to_values<false>(bytes, count, values);
}
