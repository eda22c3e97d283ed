#include "cipher/aes_cbc.h"

#include "base/wipe.h"

#include <cstring>

namespace certivane::cipher_detail {

namespace {

bool valid_key_length(std::uint32_t key_length) {
    return key_length == 16 || key_length == 24 || key_length == 32;
}

// 1 when the padding of the last plaintext block is well formed: its last
// byte n is 1..16 and the n bytes before the end all equal n. Every byte is
// looked at with the same masks and no branch, so the time says nothing about
// which byte was wrong.
std::uint32_t padding_ok(const std::uint8_t* last) {
    const std::uint32_t pad = last[kAesBlock - 1];
    std::uint32_t bad = ((pad - 1U) >> 31) | ((16U - pad) >> 31); // 0, or above 16
    for (std::uint32_t i = 0; i < kAesBlock; ++i) {
        const std::uint32_t in_pad = 1U ^ ((i + pad - 16U) >> 31); // i >= 16 - pad
        const std::uint32_t differs = (0U - (last[i] ^ pad)) >> 31;
        bad |= in_pad & differs;
    }
    return bad ^ 1U;
}

} // namespace

std::int32_t cbc_encrypt_padded(const AesEngine& engine, const std::uint8_t* key,
                                std::uint32_t key_length, const std::uint8_t* iv,
                                const std::uint8_t* plaintext, std::uint32_t length,
                                std::uint8_t* out, std::uint32_t out_capacity,
                                std::uint32_t* out_length) {
    if (key == nullptr || iv == nullptr || out == nullptr || out_length == nullptr ||
        (plaintext == nullptr && length != 0)) {
        return kCipherNullPointer;
    }
    if (!valid_key_length(key_length)) {
        return kCipherBadKeyLength;
    }
    const std::uint64_t whole = length / kAesBlock;
    const std::uint64_t padded = (whole + 1) * kAesBlock;
    if (padded > UINT32_MAX) {
        return kCipherInputTooLong;
    }
    if (padded > out_capacity) {
        return kCipherOutputTooSmall;
    }
    AesSchedule schedule;
    const WipeOnExit<AesSchedule> wipe_schedule(schedule);
    engine.expand(key, key_length, &schedule);

    std::uint8_t chain[kAesBlock];
    std::memcpy(chain, iv, kAesBlock);
    // The tail is read before the whole blocks are encrypted over it, for
    // callers that encrypt in place.
    std::uint8_t last[kAesBlock];
    const WipeOnExit<std::uint8_t[kAesBlock]> wipe_last(last);
    const std::size_t tail = length % kAesBlock;
    if (tail != 0) {
        std::memcpy(last, plaintext + whole * kAesBlock, tail);
    }
    std::memset(last + tail, static_cast<int>(kAesBlock - tail), kAesBlock - tail);
    if (whole != 0) {
        engine.encrypt_cbc(schedule, chain, plaintext, out, whole);
    }
    engine.encrypt_cbc(schedule, chain, last, out + whole * kAesBlock, 1);
    *out_length = static_cast<std::uint32_t>(padded);
    return kCipherOk;
}

std::int32_t cbc_decrypt_padded(const AesEngine& engine, const std::uint8_t* key,
                                std::uint32_t key_length, const std::uint8_t* iv,
                                const std::uint8_t* ciphertext, std::uint32_t length,
                                std::uint8_t* out, std::uint32_t out_capacity,
                                std::uint32_t* out_length) {
    if (key == nullptr || iv == nullptr || ciphertext == nullptr || out == nullptr ||
        out_length == nullptr) {
        return kCipherNullPointer;
    }
    if (!valid_key_length(key_length)) {
        return kCipherBadKeyLength;
    }
    if (length == 0 || length % kAesBlock != 0) {
        return kCipherBadInputLength;
    }
    if (out_capacity < length - 1) {
        return kCipherOutputTooSmall;
    }
    AesSchedule schedule;
    const WipeOnExit<AesSchedule> wipe_schedule(schedule);
    engine.expand(key, key_length, &schedule);

    // The last block first, into a buffer of its own: its padding decides
    // whether anything is written, and its chaining value is still intact
    // when out is the ciphertext buffer.
    const std::size_t whole = length / kAesBlock - 1;
    const std::uint8_t* last_in = ciphertext + whole * kAesBlock;
    std::uint8_t chain[kAesBlock];
    std::memcpy(chain, whole == 0 ? iv : last_in - kAesBlock, kAesBlock);
    std::uint8_t last[kAesBlock];
    const WipeOnExit<std::uint8_t[kAesBlock]> wipe_last(last);
    engine.decrypt_cbc(schedule, chain, last_in, last, 1);
    if (padding_ok(last) == 0) {
        return kCipherBadPadding;
    }
    const std::size_t pad = last[kAesBlock - 1];

    if (whole != 0) {
        std::memcpy(chain, iv, kAesBlock);
        engine.decrypt_cbc(schedule, chain, ciphertext, out, whole);
    }
    std::memcpy(out + whole * kAesBlock, last, kAesBlock - pad);
    *out_length = static_cast<std::uint32_t>(length - pad);
    return kCipherOk;
}

} // namespace certivane::cipher_detail

std::int32_t AES_CBCEncrypt(const std::uint8_t* key, std::uint32_t key_length,
                            const std::uint8_t* iv, const std::uint8_t* plaintext,
                            std::uint32_t length, std::uint8_t* out, std::uint32_t out_capacity,
                            std::uint32_t* out_length) {
    using namespace certivane::cipher_detail;
    return cbc_encrypt_padded(aes_engine_best(), key, key_length, iv, plaintext, length, out,
                              out_capacity, out_length);
}

std::int32_t AES_CBCDecrypt(const std::uint8_t* key, std::uint32_t key_length,
                            const std::uint8_t* iv, const std::uint8_t* ciphertext,
                            std::uint32_t length, std::uint8_t* out, std::uint32_t out_capacity,
                            std::uint32_t* out_length) {
    using namespace certivane::cipher_detail;
    return cbc_decrypt_padded(aes_engine_best(), key, key_length, iv, ciphertext, length, out,
                              out_capacity, out_length);
}
