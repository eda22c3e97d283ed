/*
 * Derives PKCS#12 keys, IVs and MAC keys from a password already in big-endian UTF-16 form, and
 * computes or checks an HMAC over data under such a MAC key. PKCS12_PasswordFromUtf8 produces that
 * password form from UTF-8. PKCS12_DeriveKey, PKCS12_Mac and PKCS12_VerifyMac first run
 * check_derive_arguments, then derive, which picks SHA-256 or SHA-1 on the compressions from
 * sha256_compress_best or sha1_compress_best and hands them to pkcs12_derive. The repeated hashing
 * of one digest runs on the compression directly, over a block whose padding is written once.
 */
#include "cipher/pkcs12_kdf.h"

#include "base/wipe.h"
#include "cipher/kdf_hash.h"
#include "codec/utf8.h"
#include "hash/hmac.h"

#include <cstring>
#include <string_view>

namespace certivane::cipher_detail {

namespace {

// Writes the low 16 bits of unit, high byte first; callers pass values below 0x10000.
void put16(std::uint8_t* out, std::uint32_t unit) {
    out[0] = static_cast<std::uint8_t>(unit >> 8);
    out[1] = static_cast<std::uint8_t>(unit);
}

// I = S || P, each repeated to whole 64-byte blocks, lives here.
constexpr std::size_t kMaxI = 2 * (kKdfMaxInput + 64);

// Fills out by cycling through in, e.g. an 8-byte salt repeated eight times into 64 bytes.
// in_length must be non-zero; callers only call when the rounded length is non-zero.
void repeat_into(std::uint8_t* out, std::size_t out_length, const std::uint8_t* in,
                 std::size_t in_length) {
    for (std::size_t i = 0; i < out_length; ++i) {
        out[i] = in[i % in_length];
    }
}

template <typename Hash>
void pkcs12_derive(const Hash& hash, std::int32_t purpose, const std::uint8_t* password,
                   std::uint32_t password_length, const std::uint8_t* salt,
                   std::uint32_t salt_length, std::uint32_t iterations, std::uint8_t* out,
                   std::uint32_t out_length) {
    constexpr std::size_t u = Hash::digest_bytes;
    constexpr std::size_t v = Hash::block_bytes;
    // Rounds up to whole blocks, with 0 staying 0: a 20-byte salt gives 64, a 130-byte password
    // 192. At the kKdfMaxInput limit each is 1024, so i_len stays within kMaxI.
    const std::size_t s_len = v * ((salt_length + v - 1) / v);
    const std::size_t p_len = v * ((password_length + v - 1) / v);
    const std::size_t i_len = s_len + p_len;

    std::uint8_t i_bytes[kMaxI];
    const WipeOnExit<std::uint8_t[kMaxI]> wipe_i(i_bytes);
    if (s_len != 0) {
        repeat_into(i_bytes, s_len, salt, salt_length);
    }
    if (p_len != 0) {
        repeat_into(i_bytes + s_len, p_len, password, password_length);
    }
    std::uint8_t d[v];
    // D is v copies of the purpose byte.
    std::memset(d, purpose, v);

    std::uint8_t block[v];
    std::uint32_t state[Hash::words];
    const WipeOnExit<std::uint8_t[v]> wipe_block(block);
    const WipeOnExit<std::uint32_t[Hash::words]> wipe_state(state);
    // The later rounds hash a message exactly one digest long, so the count is 8 * d bits, 256 or
    // 160. Later writes touch only the first u bytes, so this is set once.
    pad_digest_block<Hash>(block, 0);

    for (std::size_t done = 0; done < out_length;) {
        // A = H^r(D || I): one hash of the whole string, then r - 1 of one
        // digest each, on the padded block directly.
        {
            // The first hash covers D || I, that is 64 + i_len bytes, and leaves its digest in
            // block.
            typename Hash::Stream s = hash.stream();
            const WipeOnExit<typename Hash::Stream> wipe_s(s);
            s.update(d, v);
            s.update(i_bytes, i_len);
            s.finish(block);
        }
        // Each further round restarts from the initial state and compresses the one padded block;
        // one iteration skips this.
        for (std::uint32_t r = 1; r < iterations; ++r) {
            std::memcpy(state, hash.initial, sizeof state);
            hash.compress(state, block, 1, hash.k);
            store_be_words(block, state, Hash::words);
        }
        const std::size_t take = out_length - done < u ? out_length - done : u;
        std::memcpy(out + done, block, take);
        done += take;
        if (done == out_length) {
            break;
        }
        // Each 64-byte block of I becomes I_j + B + 1 mod 2^512, where B is
        // A repeated to 64 bytes.
        for (std::size_t j = 0; j < i_len; j += v) {
            // Starting carry 1 is the "+ 1". Bytes go from last (least significant) to first.
            // block[k % u] repeats A, so under SHA-1 B is A, A, A and A's first 4 bytes. The carry
            // is at most 1 + 255 + 255 = 511, and what leaves byte 0 is dropped, which is the mod
            // 2^512.
            std::uint32_t carry = 1;
            for (std::size_t k = v; k-- != 0;) {
                carry += std::uint32_t{i_bytes[j + k]} + block[k % u];
                i_bytes[j + k] = static_cast<std::uint8_t>(carry);
                carry >>= 8;
            }
        }
    }
}

// Checks in order: selector, purpose, null pointers, input lengths, iteration count. The first
// failure is returned.
std::int32_t check_derive_arguments(std::int32_t selector, std::int32_t purpose,
                                    const std::uint8_t* password, std::uint32_t password_length,
                                    const std::uint8_t* salt, std::uint32_t salt_length,
                                    std::uint32_t iterations) {
    if (selector != 256 && selector != 160) {
        return kCipherBadDigest;
    }
    if (purpose != kPkcs12Key && purpose != kPkcs12Iv && purpose != kPkcs12MacKey) {
        return kCipherBadPurpose;
    }
    if ((password == nullptr && password_length != 0) || (salt == nullptr && salt_length != 0)) {
        return kCipherNullPointer;
    }
    if (password_length > kKdfMaxInput || salt_length > kKdfMaxInput) {
        return kCipherInputTooLong;
    }
    if (iterations == 0 || iterations > kKdfMaxIterations) {
        return kCipherBadIterationCount;
    }
    return kCipherOk;
}

// Arguments are already checked; any selector other than 256 means SHA-1.
void derive(std::int32_t selector, std::int32_t purpose, const std::uint8_t* password,
            std::uint32_t password_length, const std::uint8_t* salt, std::uint32_t salt_length,
            std::uint32_t iterations, std::uint8_t* out, std::uint32_t out_length) {
    if (selector == 256) {
        pkcs12_derive(sha256_kdf(hash_detail::sha256_compress_best()), purpose, password,
                      password_length, salt, salt_length, iterations, out, out_length);
    } else {
        pkcs12_derive(sha1_kdf(hash_detail::sha1_compress_best()), purpose, password,
                      password_length, salt, salt_length, iterations, out, out_length);
    }
}

} // namespace

void pkcs12_derive_sha256(hash_detail::Sha256Compress compress, std::int32_t purpose,
                          const std::uint8_t* password, std::uint32_t password_length,
                          const std::uint8_t* salt, std::uint32_t salt_length,
                          std::uint32_t iterations, std::uint8_t* out, std::uint32_t out_length) {
    pkcs12_derive(sha256_kdf(compress), purpose, password, password_length, salt, salt_length,
                  iterations, out, out_length);
}

} // namespace certivane::cipher_detail

using namespace certivane::cipher_detail;

// The output is big-endian UTF-16 plus a 2-byte zero terminator, counted in out_length. Empty
// input gives 00 00; "A" gives 00 41 00 00. needed is 64-bit, so the count cannot overflow before
// the capacity check.
std::int32_t PKCS12_PasswordFromUtf8(const std::uint8_t* utf8, std::uint32_t length,
                                     std::uint8_t* out, std::uint32_t capacity,
                                     std::uint32_t* out_length) {
    if ((utf8 == nullptr && length != 0) || out == nullptr || out_length == nullptr) {
        return kCipherNullPointer;
    }
    const std::string_view text(reinterpret_cast<const char*>(utf8), length);
    // Validate and count first, so that nothing is written on failure.
    std::uint64_t needed = 2;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        if (!utf8_next(text, &i, &cp)) {
            return kCipherPasswordNotUtf8;
        }
        needed += cp >= 0x10000 ? 4 : 2;
    }
    if (needed > capacity) {
        return kCipherOutputTooSmall;
    }
    std::uint32_t o = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        // This text passed validation in the first loop, so the result is not checked again.
        utf8_next(text, &i, &cp);
        if (cp >= 0x10000) {
            // A code point above 0xFFFF becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
            // giving 0xD83D and 0xDC00 | 0x200 = 0xDE00.
            put16(out + o, 0xd800 | ((cp - 0x10000) >> 10));
            put16(out + o + 2, 0xdc00 | (cp & 0x3ff));
            o += 4;
        } else {
            put16(out + o, cp);
            o += 2;
        }
    }
    put16(out + o, 0);
    *out_length = o + 2;
    return kCipherOk;
}

std::int32_t PKCS12_DeriveKey(std::int32_t selector, std::int32_t purpose,
                              const std::uint8_t* password, std::uint32_t password_length,
                              const std::uint8_t* salt, std::uint32_t salt_length,
                              std::uint32_t iterations, std::uint8_t* out,
                              std::uint32_t out_length) {
    const std::int32_t rc = check_derive_arguments(selector, purpose, password, password_length,
                                                   salt, salt_length, iterations);
    if (rc != kCipherOk) {
        return rc;
    }
    // The output pointer and length are checked only after the shared checks pass.
    if (out == nullptr) {
        return kCipherNullPointer;
    }
    if (out_length == 0 || out_length > kKdfMaxOutput) {
        return kCipherBadDerivedLength;
    }
    derive(selector, purpose, password, password_length, salt, salt_length, iterations, out,
           out_length);
    return kCipherOk;
}

std::int32_t PKCS12_Mac(std::int32_t selector, const std::uint8_t* password,
                        std::uint32_t password_length, const std::uint8_t* salt,
                        std::uint32_t salt_length, std::uint32_t iterations,
                        const std::uint8_t* data, std::uint32_t data_length, std::uint8_t* mac) {
    const std::int32_t rc = check_derive_arguments(selector, kPkcs12MacKey, password,
                                                   password_length, salt, salt_length, iterations);
    if (rc != kCipherOk) {
        return rc;
    }
    if ((data == nullptr && data_length != 0) || mac == nullptr) {
        return kCipherNullPointer;
    }
    // selector / 8 gives 32 bytes under SHA-256 or 20 under SHA-1, so the 32-byte buffer holds
    // either; mac must hold that many bytes. The HMAC call's result is returned as it is.
    const auto key_length = static_cast<std::uint32_t>(selector / 8);
    std::uint8_t key[32];
    const WipeOnExit<std::uint8_t[32]> wipe_key(key);
    derive(selector, kPkcs12MacKey, password, password_length, salt, salt_length, iterations, key,
           key_length);
    return selector == 256 ? SHA2_HMAC(data, data_length, key, key_length, 256, mac)
                           : SHA1_HMAC(data, data_length, key, key_length, mac);
}

// Any error from PKCS12_Mac is returned unchanged. An expected length other than selector / 8 is
// reported as a mismatch.
std::int32_t PKCS12_VerifyMac(std::int32_t selector, const std::uint8_t* password,
                              std::uint32_t password_length, const std::uint8_t* salt,
                              std::uint32_t salt_length, std::uint32_t iterations,
                              const std::uint8_t* data, std::uint32_t data_length,
                              const std::uint8_t* expected, std::uint32_t expected_length) {
    std::uint8_t mac[32];
    const std::int32_t rc = PKCS12_Mac(selector, password, password_length, salt, salt_length,
                                       iterations, data, data_length, mac);
    if (rc != kCipherOk) {
        return rc;
    }
    if (expected == nullptr) {
        return kCipherNullPointer;
    }
    const auto mac_length = static_cast<std::uint32_t>(selector / 8);
    if (expected_length != mac_length) {
        return kCipherMacMismatch;
    }
    // Every byte difference is ORed in and the loop always runs the full length, wherever the
    // first difference is.
    std::uint8_t diff = 0;
    for (std::uint32_t i = 0; i < mac_length; ++i) {
        diff = static_cast<std::uint8_t>(diff | (mac[i] ^ expected[i]));
    }
    return diff == 0 ? kCipherOk : kCipherMacMismatch;
}
