// Thin entry points over the limb-generic conversion templates.

#include "bignum/convert.h"

#include "bignum/detail/convert_impl.h"

namespace detail = bignum::detail;

std::int32_t ChartoIntbase32(const std::uint8_t* bytes, intbase32* x, std::uint32_t count) {
    detail::bytes_to_number(bytes, *x, count);
    return 0;
}
std::int32_t Intbase32tochar(intbase32 a, std::uint8_t* bytes) {
    detail::number_to_bytes(a, bytes);
    return 0;
}
std::int32_t Intbase8toIntbase32(intbase8 e, intbase32* x) {
    detail::digits_to_number(e, *x);
    return 0;
}
std::int32_t Intbase32toIntbase8(intbase32 a, intbase8* e) {
    detail::number_to_digits(a, *e);
    return 0;
}
std::int32_t Formatint64_intbase32(intbase32* x, std::int64_t v) {
    detail::format_scalar(*x, v);
    return 0;
}

std::int32_t Formatint32_intbase8(intbase8* e, std::uint32_t v) {
    if (v == 0)
        return 0;
    e->digit[0] = static_cast<std::uint16_t>(v & 0xFF);
    if ((v & 0xFFFF) >= 0x100)
        e->digit[1] = static_cast<std::uint16_t>((v >> 8) & 0xFF);
    if (v >= 0x10000) {
        e->digit[2] = static_cast<std::uint16_t>((v >> 16) & 0xFF);
        if ((v >> 16) >= 0x100)
            e->digit[3] = static_cast<std::uint16_t>(v >> 24);
    }
    return 0;
}

std::int32_t ChartoIntbase16(const std::uint8_t* bytes, intbase16* x, std::uint32_t count) {
    detail::bytes_to_number(bytes, *x, count);
    return 0;
}
std::int32_t Intbase16tochar(intbase16 a, std::uint8_t* bytes) {
    detail::number_to_bytes(a, bytes);
    return 0;
}
std::int32_t Intbase8toIntbase16(intbase8 e, intbase16* x) {
    detail::digits_to_number(e, *x);
    return 0;
}
std::int32_t Intbase16toIntbase8(intbase16 a, intbase8* e) {
    detail::number_to_digits(a, *e);
    return 0;
}
std::int32_t Formatint32_intbase16(intbase16* x, std::int32_t v) {
    detail::format_scalar(*x, v);
    return 0;
}
