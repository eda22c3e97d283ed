/*
 * Defines the SHA-2 word functions as constexpr code on single words. It holds rotate-right for
 * 32- and 64-bit words, inside hash_detail. At global scope it holds the schedule sigmas, the
 * round sigmas, and the choose and majority functions, each in a SHA-256 and a SHA-512 form. They
 * share no state, so they can run in any order or at compile time. A rotate needs n from 1 to the
 * word width minus 1, and every call here passes a fixed amount in that range.
 */
#pragma once
// The six logical functions of SHA-256 and SHA-512 on single words. The
// compression loops use the same formulas inline; these exist for callers
// and tests that want them one at a time.

#include <cstdint>

namespace certivane::hash_detail {
constexpr std::uint32_t rotr32(std::uint32_t x, unsigned n) {
    return (x >> n) | (x << (32U - n));
}
constexpr std::uint64_t rotr64(std::uint64_t x, unsigned n) {
    return (x >> n) | (x << (64U - n));
}
} // namespace certivane::hash_detail

constexpr std::uint32_t littlesigma0_sha256(std::uint32_t x) {
    using certivane::hash_detail::rotr32;
    return rotr32(x, 7) ^ rotr32(x, 18) ^ (x >> 3);
}
constexpr std::uint32_t littlesigma1_sha256(std::uint32_t x) {
    using certivane::hash_detail::rotr32;
    return rotr32(x, 17) ^ rotr32(x, 19) ^ (x >> 10);
}
constexpr std::uint32_t bigsigma0_sha256(std::uint32_t x) {
    using certivane::hash_detail::rotr32;
    return rotr32(x, 2) ^ rotr32(x, 13) ^ rotr32(x, 22);
}
constexpr std::uint32_t bigsigma1_sha256(std::uint32_t x) {
    using certivane::hash_detail::rotr32;
    return rotr32(x, 6) ^ rotr32(x, 11) ^ rotr32(x, 25);
}
constexpr std::uint32_t Ch_sha256(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    // Each result bit comes from y where x has a 1 and from z where x has a 0.
    return (x & y) | (z & ~x);
}
constexpr std::uint32_t Maj_sha256(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    // Gives the same value as (x&y)^(x&z)^(y&z): where y and z agree the bit is y, and otherwise
    // it is x.
    return (x & (y ^ z)) ^ (y & z);
}

constexpr std::uint64_t littlesigma0_sha512(std::uint64_t x) {
    using certivane::hash_detail::rotr64;
    return rotr64(x, 1) ^ rotr64(x, 8) ^ (x >> 7);
}
constexpr std::uint64_t littlesigma1_sha512(std::uint64_t x) {
    using certivane::hash_detail::rotr64;
    return rotr64(x, 19) ^ rotr64(x, 61) ^ (x >> 6);
}
constexpr std::uint64_t bigsigma0_sha512(std::uint64_t x) {
    using certivane::hash_detail::rotr64;
    return rotr64(x, 28) ^ rotr64(x, 34) ^ rotr64(x, 39);
}
constexpr std::uint64_t bigsigma1_sha512(std::uint64_t x) {
    using certivane::hash_detail::rotr64;
    return rotr64(x, 14) ^ rotr64(x, 18) ^ rotr64(x, 41);
}
constexpr std::uint64_t Ch_sha512(std::uint64_t x, std::uint64_t y, std::uint64_t z) {
    return (x & y) | (z & ~x);
}
constexpr std::uint64_t Maj_sha512(std::uint64_t x, std::uint64_t y, std::uint64_t z) {
    return (x & (y ^ z)) ^ (y & z);
}
