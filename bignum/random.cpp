/*
 * Fills byte buffers and number records from base::system_random, asking the source anew on every
 * call. random_number draws into a stack scratch buffer sized for the record's full capacity,
 * converts the drawn bytes into the record and wipes the scratch on both paths. random_31bits
 * builds one non-negative value from four bytes. The public wrappers report a failed draw as -12.
 */
#include "bignum/random.h"

#include <cstring>

#include "base/random_source.h"
#include "base/wipe.h"
#include "bignum/detail/basic_impl.h"
#include "bignum/detail/convert_impl.h"
#include "bignum/result_codes.h"

namespace bignum::detail {

namespace {

template <typename R> std::int32_t random_number(R& x, std::uint32_t n) {
    // x is set to length n before the draw, so a failed draw still leaves it initialised as the
    // header describes.
    init(x, n);
    constexpr std::size_t K = sizeof(limb_of<R>);
    // An n above the capacity is clamped. For example, intbase32 with n=300 draws 272*4=1088
    // bytes.
    const std::size_t count = std::min<std::size_t>(n, cap<R>) * K;
    std::uint8_t scratch[cap<R> * K];
    std::int32_t rc = 0;
    if (base::system_random(scratch, count))
        bytes_to_number(scratch, x, static_cast<std::uint32_t>(count));
    else
        rc = kBignumRandomSourceFailed;
    // The whole scratch is wiped, whether the draw succeeded or not.
    wipe(scratch, sizeof(scratch));
    return rc;
}

std::int64_t random_31bits() {
    std::uint8_t r[4];
    if (!base::system_random(r, sizeof(r)))
        return kBignumRandomSourceFailed;
    // Masking the top bit of the first byte keeps the value within 0..2^31-1, so it can never be
    // mistaken for the negative failure code.
    const std::int64_t v = (std::int64_t(r[0] & 0x7F) << 24) | (std::int64_t(r[1]) << 16) |
                           (std::int64_t(r[2]) << 8) | std::int64_t(r[3]);
    wipe(r, sizeof(r));
    return v;
}

} // namespace
} // namespace bignum::detail

namespace detail = bignum::detail;

std::int32_t RandomBuffer(std::int32_t length, std::uint8_t* buffer) {
    if (length < 0)
        return kBignumRandomSourceFailed;
    if (length > 0 && buffer == nullptr)
        return kBignumRandomSourceFailed;
    // Length 0 with a null buffer is allowed through to the source.
    return base::system_random(buffer, static_cast<std::size_t>(length)) ? 0 : -12;
}

std::uint32_t RandomUBuffer(std::int32_t length, std::uint8_t* buffer) {
    return static_cast<std::uint32_t>(RandomBuffer(length, buffer));
}

std::int32_t Rand_intbase32(intbase32* x, std::uint32_t n) {
    return detail::random_number(*x, n);
}
std::int32_t Rand_intbase16(intbase16* x, std::uint32_t n) {
    return detail::random_number(*x, n);
}

std::int32_t RandomInt() {
    return static_cast<std::int32_t>(detail::random_31bits());
}
std::uint32_t RandomUInt() {
    // The cast turns a failure's -12 into 0xFFFFFFF4.
    return static_cast<std::uint32_t>(detail::random_31bits());
}
