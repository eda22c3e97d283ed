#pragma once
// Small AES-NI helpers shared by the AES-NI and VAES kernels. Include only
// from files whose functions carry the matching target attributes.

#include "base/wipe.h"
#include "cipher/aes_engine.h"

#include <immintrin.h>

#define CV_AES_TARGET __attribute__((target("aes,sse4.1,ssse3")))

namespace certivane::cipher_detail {

CV_AES_TARGET inline __m128i load128(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

CV_AES_TARGET inline void store128(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Lane i becomes the XOR of lanes 0..i: the running XOR of the key schedule.
CV_AES_TARGET inline __m128i prefix_xor(__m128i k) {
    k = _mm_xor_si128(k, _mm_slli_si128(k, 4));
    return _mm_xor_si128(k, _mm_slli_si128(k, 8));
}

// One direction's round keys, loaded once per call and cleared after it.
template <std::size_t Rounds> struct RoundKeys {
    __m128i k[Rounds + 1];
    CV_AES_TARGET explicit RoundKeys(const std::uint8_t (*keys)[kAesBlock]) {
        for (std::size_t r = 0; r <= Rounds; ++r) {
            k[r] = load128(keys[r]);
        }
    }
    ~RoundKeys() { wipe(k, sizeof k); }
    RoundKeys(const RoundKeys&) = delete;
    RoundKeys& operator=(const RoundKeys&) = delete;
};

template <std::size_t Rounds>
CV_AES_TARGET inline __m128i encrypt_one(const __m128i* k, __m128i x) {
    x = _mm_xor_si128(x, k[0]);
    for (std::size_t r = 1; r < Rounds; ++r) {
        x = _mm_aesenc_si128(x, k[r]);
    }
    return _mm_aesenclast_si128(x, k[Rounds]);
}

template <std::size_t Rounds>
CV_AES_TARGET inline __m128i decrypt_one(const __m128i* k, __m128i x) {
    x = _mm_xor_si128(x, k[0]);
    for (std::size_t r = 1; r < Rounds; ++r) {
        x = _mm_aesdec_si128(x, k[r]);
    }
    return _mm_aesdeclast_si128(x, k[Rounds]);
}

// The AES-NI entry points; the VAES engines share all but CBC decryption,
// and hand it the blocks left over after their wide batches.
void aes_ni_expand(const std::uint8_t* key, std::size_t key_bytes, AesSchedule* s);
void aes_ni_encrypt_ecb(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out,
                        std::size_t blocks);
void aes_ni_decrypt_ecb(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out,
                        std::size_t blocks);
void aes_ni_encrypt_cbc(const AesSchedule& s, std::uint8_t* iv, const std::uint8_t* in,
                        std::uint8_t* out, std::size_t blocks);
void aes_ni_decrypt_cbc(const AesSchedule& s, std::uint8_t* iv, const std::uint8_t* in,
                        std::uint8_t* out, std::size_t blocks);

} // namespace certivane::cipher_detail

// Runs name<10>, name<12> or name<14> for the schedule's round count.
#define CV_AES_BY_ROUNDS(name, s, ...)                                                             \
    switch ((s).rounds) {                                                                          \
    case 10:                                                                                       \
        name<10>(s, __VA_ARGS__);                                                                  \
        break;                                                                                     \
    case 12:                                                                                       \
        name<12>(s, __VA_ARGS__);                                                                  \
        break;                                                                                     \
    default:                                                                                       \
        name<14>(s, __VA_ARGS__);                                                                  \
        break;                                                                                     \
    }
