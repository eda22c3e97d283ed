// AES on the AES-NI instructions, compiled for them by function attribute
// only so that the rest of the program keeps the baseline instruction set;
// the dispatcher calls it only after a processor check. CBC decryption has
// no chain between blocks, so eight of them go through the rounds together
// and the pipelined AES unit is kept busy; CBC encryption is a chain and
// goes one block at a time.

#include "cipher/aes_engine.h"

#if defined(__x86_64__) || defined(__i386__)

#include "cipher/aes_ni_inline.h"

namespace certivane::cipher_detail {

namespace {

// The next round key of a 16-byte key; Rcon must be a constant of the
// instruction.
template <int Rcon> CV_AES_TARGET inline __m128i expand128_step(__m128i k) {
    const __m128i t = _mm_shuffle_epi32(_mm_aeskeygenassist_si128(k, Rcon), 0xff);
    return _mm_xor_si128(prefix_xor(k), t);
}

// Round keys 2, 4, ... of a 32-byte key come from the two before them with
// RotWord, SubWord and Rcon; the odd ones with SubWord alone.
template <int Rcon>
CV_AES_TARGET inline __m128i expand256_even(__m128i two_back, __m128i one_back) {
    const __m128i t = _mm_shuffle_epi32(_mm_aeskeygenassist_si128(one_back, Rcon), 0xff);
    return _mm_xor_si128(prefix_xor(two_back), t);
}

CV_AES_TARGET inline __m128i expand256_odd(__m128i two_back, __m128i one_back) {
    const __m128i t = _mm_shuffle_epi32(_mm_aeskeygenassist_si128(one_back, 0), 0xaa);
    return _mm_xor_si128(prefix_xor(two_back), t);
}

} // namespace

CV_AES_TARGET void aes_ni_expand(const std::uint8_t* key, std::size_t key_bytes, AesSchedule* s) {
    __m128i k[15];
    if (key_bytes == 16) {
        k[0] = load128(key);
        k[1] = expand128_step<0x01>(k[0]);
        k[2] = expand128_step<0x02>(k[1]);
        k[3] = expand128_step<0x04>(k[2]);
        k[4] = expand128_step<0x08>(k[3]);
        k[5] = expand128_step<0x10>(k[4]);
        k[6] = expand128_step<0x20>(k[5]);
        k[7] = expand128_step<0x40>(k[6]);
        k[8] = expand128_step<0x80>(k[7]);
        k[9] = expand128_step<0x1b>(k[8]);
        k[10] = expand128_step<0x36>(k[9]);
        s->rounds = 10;
    } else if (key_bytes == 32) {
        k[0] = load128(key);
        k[1] = load128(key + 16);
        k[2] = expand256_even<0x01>(k[0], k[1]);
        k[3] = expand256_odd(k[1], k[2]);
        k[4] = expand256_even<0x02>(k[2], k[3]);
        k[5] = expand256_odd(k[3], k[4]);
        k[6] = expand256_even<0x04>(k[4], k[5]);
        k[7] = expand256_odd(k[5], k[6]);
        k[8] = expand256_even<0x08>(k[6], k[7]);
        k[9] = expand256_odd(k[7], k[8]);
        k[10] = expand256_even<0x10>(k[8], k[9]);
        k[11] = expand256_odd(k[9], k[10]);
        k[12] = expand256_even<0x20>(k[10], k[11]);
        k[13] = expand256_odd(k[11], k[12]);
        k[14] = expand256_even<0x40>(k[12], k[13]);
        s->rounds = 14;
    } else {
        // 24-byte keys are rare enough for the portable expansion (constant
        // time too); only the decryption keys are made here.
        aes_expand_portable(key, key_bytes, s);
        for (std::uint32_t r = 0; r <= s->rounds; ++r) {
            k[r] = load128(s->encrypt[r]);
        }
    }
    const std::uint32_t rounds = s->rounds;
    for (std::uint32_t r = 0; r <= rounds; ++r) {
        store128(s->encrypt[r], k[r]);
    }
    store128(s->decrypt[0], k[rounds]);
    for (std::uint32_t r = 1; r < rounds; ++r) {
        store128(s->decrypt[r], _mm_aesimc_si128(k[rounds - r]));
    }
    store128(s->decrypt[rounds], k[0]);
    wipe(k, sizeof k);
}

namespace {

template <std::size_t Rounds>
CV_AES_TARGET void encrypt_ecb_t(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out,
                                 std::size_t blocks) {
    RoundKeys<Rounds> rk(s.encrypt);
    for (; blocks != 0; --blocks, in += kAesBlock, out += kAesBlock) {
        store128(out, encrypt_one<Rounds>(rk.k, load128(in)));
    }
}

template <std::size_t Rounds>
CV_AES_TARGET void decrypt_ecb_t(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out,
                                 std::size_t blocks) {
    RoundKeys<Rounds> rk(s.decrypt);
    for (; blocks != 0; --blocks, in += kAesBlock, out += kAesBlock) {
        store128(out, decrypt_one<Rounds>(rk.k, load128(in)));
    }
}

template <std::size_t Rounds>
CV_AES_TARGET void encrypt_cbc_t(const AesSchedule& s, std::uint8_t* iv, const std::uint8_t* in,
                                 std::uint8_t* out, std::size_t blocks) {
    RoundKeys<Rounds> rk(s.encrypt);
    __m128i chain = load128(iv);
    for (; blocks != 0; --blocks, in += kAesBlock, out += kAesBlock) {
        chain = encrypt_one<Rounds>(rk.k, _mm_xor_si128(load128(in), chain));
        store128(out, chain);
    }
    store128(iv, chain);
}

// Eight blocks at a time. Every ciphertext block a batch needs is read
// before any of its plaintext is written, so in and out may be one buffer.
template <std::size_t Rounds>
CV_AES_TARGET void decrypt_cbc_t(const AesSchedule& s, std::uint8_t* iv, const std::uint8_t* in,
                                 std::uint8_t* out, std::size_t blocks) {
    RoundKeys<Rounds> rk(s.decrypt);
    __m128i chain = load128(iv);
    for (; blocks >= 8; blocks -= 8, in += 8 * kAesBlock, out += 8 * kAesBlock) {
        __m128i x[8];
        for (std::size_t j = 0; j < 8; ++j) {
            x[j] = _mm_xor_si128(load128(in + kAesBlock * j), rk.k[0]);
        }
        for (std::size_t r = 1; r < Rounds; ++r) {
            for (std::size_t j = 0; j < 8; ++j) {
                x[j] = _mm_aesdec_si128(x[j], rk.k[r]);
            }
        }
        // The last round's key XOR takes the chaining value with it.
        x[0] = _mm_aesdeclast_si128(x[0], _mm_xor_si128(rk.k[Rounds], chain));
        for (std::size_t j = 1; j < 8; ++j) {
            x[j] = _mm_aesdeclast_si128(
                x[j], _mm_xor_si128(rk.k[Rounds], load128(in + kAesBlock * (j - 1))));
        }
        chain = load128(in + 7 * kAesBlock);
        for (std::size_t j = 0; j < 8; ++j) {
            store128(out + kAesBlock * j, x[j]);
        }
    }
    for (; blocks != 0; --blocks, in += kAesBlock, out += kAesBlock) {
        const __m128i c = load128(in);
        store128(out, _mm_xor_si128(decrypt_one<Rounds>(rk.k, c), chain));
        chain = c;
    }
    store128(iv, chain);
}

} // namespace

void aes_ni_encrypt_ecb(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out,
                        std::size_t blocks) {
    CV_AES_BY_ROUNDS(encrypt_ecb_t, s, in, out, blocks)
}

void aes_ni_decrypt_ecb(const AesSchedule& s, const std::uint8_t* in, std::uint8_t* out,
                        std::size_t blocks) {
    CV_AES_BY_ROUNDS(decrypt_ecb_t, s, in, out, blocks)
}

void aes_ni_encrypt_cbc(const AesSchedule& s, std::uint8_t* iv, const std::uint8_t* in,
                        std::uint8_t* out, std::size_t blocks) {
    CV_AES_BY_ROUNDS(encrypt_cbc_t, s, iv, in, out, blocks)
}

void aes_ni_decrypt_cbc(const AesSchedule& s, std::uint8_t* iv, const std::uint8_t* in,
                        std::uint8_t* out, std::size_t blocks) {
    CV_AES_BY_ROUNDS(decrypt_cbc_t, s, iv, in, out, blocks)
}

const AesEngine kAesNi = {"aes-ni",
                          &aes_ni_expand,
                          &aes_ni_encrypt_ecb,
                          &aes_ni_decrypt_ecb,
                          &aes_ni_encrypt_cbc,
                          &aes_ni_decrypt_cbc};

} // namespace certivane::cipher_detail

#endif
