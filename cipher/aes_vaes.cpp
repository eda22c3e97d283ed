// CBC decryption on the VAES instructions: two blocks per YMM register or
// four per ZMM register go through each round instruction, sixteen or
// thirty-two blocks in flight per batch. Everything else (key expansion,
// encryption, the blocks left after the last whole batch) is AES-NI's.

#include "cipher/aes_engine.h"

#if defined(__x86_64__) || defined(__i386__)

#include "cipher/aes_ni_inline.h"

#define CV_VAES256_TARGET __attribute__((target("vaes,aes,avx2,sse4.1,ssse3")))
#define CV_VAES512_TARGET __attribute__((target("vaes,aes,avx512f,avx512vl,avx2,sse4.1,ssse3")))

namespace certivane::cipher_detail {

namespace {

CV_VAES256_TARGET inline __m256i load256(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

CV_VAES256_TARGET inline void store256(std::uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

CV_VAES512_TARGET inline __m512i load512(const std::uint8_t* p) {
    return _mm512_loadu_si512(p);
}

CV_VAES512_TARGET inline void store512(std::uint8_t* p, __m512i v) {
    _mm512_storeu_si512(p, v);
}

// The all-lanes forms of these two take an undefined source vector that
// GCC 12 reports as maybe uninitialised; the zero-masked forms with every
// lane selected are the same instructions.
CV_VAES512_TARGET inline __m512i broadcast4(__m128i v) {
    return _mm512_maskz_broadcast_i32x4(0xffff, v);
}

// Blocks 3, 4, 5, 6 of the pair (low, high): the IV and three blocks after it.
CV_VAES512_TARGET inline __m512i after_last_block(__m512i low, __m512i high) {
    return _mm512_maskz_alignr_epi64(0xff, high, low, 6);
}

// Sixteen blocks per batch in eight YMM registers. Register j holds blocks
// 2j and 2j + 1, whose chaining values are the ciphertext blocks 2j - 1 and
// 2j: one unaligned load, except for the first register, which takes the IV.
// Every load of a batch comes before its stores, so in and out may be one
// buffer.
template <std::size_t Rounds>
CV_VAES256_TARGET void decrypt_cbc_256(const AesSchedule& s, std::uint8_t* iv,
                                       const std::uint8_t* in, std::uint8_t* out,
                                       std::size_t blocks) {
    constexpr std::size_t kRegs = 8;
    constexpr std::size_t kBatch = 2 * kRegs;
    if (blocks >= kBatch) {
        __m256i k[Rounds + 1];
        for (std::size_t r = 0; r <= Rounds; ++r) {
            k[r] = _mm256_broadcastsi128_si256(load128(s.decrypt[r]));
        }
        __m128i chain = load128(iv);
        for (; blocks >= kBatch;
             blocks -= kBatch, in += kBatch * kAesBlock, out += kBatch * kAesBlock) {
            __m256i x[kRegs];
            for (std::size_t j = 0; j < kRegs; ++j) {
                x[j] = _mm256_xor_si256(load256(in + 32 * j), k[0]);
            }
            for (std::size_t r = 1; r < Rounds; ++r) {
                for (std::size_t j = 0; j < kRegs; ++j) {
                    x[j] = _mm256_aesdec_epi128(x[j], k[r]);
                }
            }
            const __m256i first =
                _mm256_inserti128_si256(_mm256_castsi128_si256(chain), load128(in), 1);
            x[0] = _mm256_aesdeclast_epi128(x[0], _mm256_xor_si256(k[Rounds], first));
            for (std::size_t j = 1; j < kRegs; ++j) {
                x[j] = _mm256_aesdeclast_epi128(
                    x[j], _mm256_xor_si256(k[Rounds], load256(in + 32 * j - 16)));
            }
            chain = load128(in + (kBatch - 1) * kAesBlock);
            for (std::size_t j = 0; j < kRegs; ++j) {
                store256(out + 32 * j, x[j]);
            }
        }
        store128(iv, chain);
        wipe(k, sizeof k);
    }
    aes_ni_decrypt_cbc(s, iv, in, out, blocks);
}

// The same with four blocks per ZMM register, thirty-two per batch; the
// first register's chaining values are the IV and ciphertext blocks 0 to 2.
template <std::size_t Rounds>
CV_VAES512_TARGET void decrypt_cbc_512(const AesSchedule& s, std::uint8_t* iv,
                                       const std::uint8_t* in, std::uint8_t* out,
                                       std::size_t blocks) {
    constexpr std::size_t kRegs = 8;
    constexpr std::size_t kBatch = 4 * kRegs;
    if (blocks >= kBatch) {
        __m512i k[Rounds + 1];
        for (std::size_t r = 0; r <= Rounds; ++r) {
            k[r] = broadcast4(load128(s.decrypt[r]));
        }
        __m128i chain = load128(iv);
        for (; blocks >= kBatch;
             blocks -= kBatch, in += kBatch * kAesBlock, out += kBatch * kAesBlock) {
            __m512i x[kRegs];
            for (std::size_t j = 0; j < kRegs; ++j) {
                x[j] = _mm512_xor_si512(load512(in + 64 * j), k[0]);
            }
            for (std::size_t r = 1; r < Rounds; ++r) {
                for (std::size_t j = 0; j < kRegs; ++j) {
                    x[j] = _mm512_aesdec_epi128(x[j], k[r]);
                }
            }
            const __m512i first = after_last_block(broadcast4(chain), load512(in));
            x[0] = _mm512_aesdeclast_epi128(x[0], _mm512_xor_si512(k[Rounds], first));
            for (std::size_t j = 1; j < kRegs; ++j) {
                x[j] = _mm512_aesdeclast_epi128(
                    x[j], _mm512_xor_si512(k[Rounds], load512(in + 64 * j - 16)));
            }
            chain = load128(in + (kBatch - 1) * kAesBlock);
            for (std::size_t j = 0; j < kRegs; ++j) {
                store512(out + 64 * j, x[j]);
            }
        }
        store128(iv, chain);
        wipe(k, sizeof k);
    }
    decrypt_cbc_256<Rounds>(s, iv, in, out, blocks);
}

void decrypt_cbc_vaes256(const AesSchedule& s, std::uint8_t* iv, const std::uint8_t* in,
                         std::uint8_t* out, std::size_t blocks) {
    CV_AES_BY_ROUNDS(decrypt_cbc_256, s, iv, in, out, blocks)
}

void decrypt_cbc_vaes512(const AesSchedule& s, std::uint8_t* iv, const std::uint8_t* in,
                         std::uint8_t* out, std::size_t blocks) {
    CV_AES_BY_ROUNDS(decrypt_cbc_512, s, iv, in, out, blocks)
}

} // namespace

const AesEngine kAesVaes256 = {"vaes256",           &aes_ni_expand,      &aes_ni_encrypt_ecb,
                               &aes_ni_decrypt_ecb, &aes_ni_encrypt_cbc, &decrypt_cbc_vaes256};
const AesEngine kAesVaes512 = {"vaes512",           &aes_ni_expand,      &aes_ni_encrypt_ecb,
                               &aes_ni_decrypt_ecb, &aes_ni_encrypt_cbc, &decrypt_cbc_vaes512};

} // namespace certivane::cipher_detail

#endif
