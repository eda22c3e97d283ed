// AES without tables: the S-box is computed, the inverse in GF(2^8) as
// x^254 by multiplications and squarings on eight bytes at once in a 64-bit
// word (SWAR), followed by the affine map. Every step is the same sequence
// of shifts, subtractions, masks and XORs whatever the data (no integer
// multiplication of secret values either, which is not constant-time on
// every processor), so neither time nor memory accesses depend on keys or
// plaintext.
//
// The entry points mirror the AES-NI instructions (aesenc, aesdec with the
// equivalent inverse cipher, aesimc), so both paths share one schedule.

#include "cipher/aes_engine.h"

#include "base/wipe.h"

#include <array>
#include <cstring>

namespace certivane::cipher_detail {

namespace {

using u64 = std::uint64_t;
using u32 = std::uint32_t;

constexpr u64 kOnes = 0x0101010101010101ULL;
constexpr u64 kLow7 = 0x7f7f7f7f7f7f7f7fULL;

// bits holds 0 or 1 in each byte lane; the result is 0x00 or 0xff there.
// As whole numbers, (b << 8) - b is b * 0xff lane by lane, without carries
// between lanes (the top lane's wraps around modulo 2^64 to the same bytes).
inline u64 lane_masks(u64 bits) {
    return (bits << 8) - bits;
}

// Multiplication by x in each byte lane, reduced by the AES polynomial.
inline u64 xtime(u64 a) {
    return ((a & kLow7) << 1) ^ (lane_masks((a >> 7) & kOnes) & (0x1b * kOnes));
}

// Lane-wise product in GF(2^8).
inline u64 gf_mul(u64 a, u64 b) {
    u64 r = 0;
    for (int i = 0; i < 8; ++i) {
        r ^= a & lane_masks((b >> i) & kOnes);
        a = xtime(a);
    }
    return r;
}

// A GF(2)-linear map of bytes by its images of the eight bits, each
// repeated in all eight lanes; applied to each lane the same way as the
// multiplication above.
using ByteMap = std::array<u64, 8>;

inline u64 apply(u64 x, const ByteMap& map) {
    u64 r = 0;
    for (int i = 0; i < 8; ++i) {
        r ^= lane_masks((x >> i) & kOnes) & map[static_cast<std::size_t>(i)];
    }
    return r;
}

constexpr std::uint8_t gf_mul_byte(std::uint8_t a, std::uint8_t b) {
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if ((b >> i) & 1) {
            r = static_cast<std::uint8_t>(r ^ a);
        }
        a = static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) != 0 ? 0x1b : 0));
    }
    return r;
}

constexpr std::uint8_t rotl8(std::uint8_t b, int n) {
    return static_cast<std::uint8_t>((b << n) | (b >> (8 - n)));
}

// x -> x^(2^k): squaring is linear in characteristic 2.
constexpr ByteMap power_of_two_map(int k) {
    ByteMap m{};
    for (int i = 0; i < 8; ++i) {
        std::uint8_t v = static_cast<std::uint8_t>(1U << i);
        for (int j = 0; j < k; ++j) {
            v = gf_mul_byte(v, v);
        }
        m[static_cast<std::size_t>(i)] = v * kOnes;
    }
    return m;
}

// The linear part of the S-box's affine map and of its inverse.
constexpr ByteMap affine_map(bool inverse) {
    ByteMap m{};
    for (int i = 0; i < 8; ++i) {
        const auto b = static_cast<std::uint8_t>(1U << i);
        const auto image = inverse
                               ? static_cast<std::uint8_t>(rotl8(b, 1) ^ rotl8(b, 3) ^ rotl8(b, 6))
                               : static_cast<std::uint8_t>(b ^ rotl8(b, 1) ^ rotl8(b, 2) ^
                                                           rotl8(b, 3) ^ rotl8(b, 4));
        m[static_cast<std::size_t>(i)] = image * kOnes;
    }
    return m;
}

constexpr ByteMap kSquare = power_of_two_map(1);
constexpr ByteMap kFourth = power_of_two_map(2);
constexpr ByteMap kSixteenth = power_of_two_map(4);
constexpr ByteMap kAffine = affine_map(false);
constexpr ByteMap kAffineInverse = affine_map(true);

// x^254, the multiplicative inverse (0 for 0), in four multiplications.
inline u64 gf_inverse(u64 x) {
    const u64 x2 = apply(x, kSquare);
    const u64 x3 = gf_mul(x2, x);
    const u64 x12 = apply(x3, kFourth);
    const u64 x15 = gf_mul(x12, x3);
    const u64 x240 = apply(x15, kSixteenth);
    const u64 x252 = gf_mul(x240, x12);
    return gf_mul(x252, x2);
}

inline u64 sub_bytes(u64 x) {
    return apply(gf_inverse(x), kAffine) ^ (0x63 * kOnes);
}

inline u64 inv_sub_bytes(u64 x) {
    return gf_inverse(apply(x, kAffineInverse) ^ (0x05 * kOnes));
}

// The state: columns 0 and 1 in lo, 2 and 3 in hi; row r of a column is
// byte r of its 32-bit half (the order of the bytes in memory).
struct State {
    u64 lo, hi;
};

inline u64 load_le64(const std::uint8_t* p) {
    u64 v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return v;
}

inline void store_le64(std::uint8_t* p, u64 v) {
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

inline State load(const std::uint8_t* p) {
    return {load_le64(p), load_le64(p + 8)};
}

inline void store(std::uint8_t* p, const State& s) {
    store_le64(p, s.lo);
    store_le64(p + 8, s.hi);
}

inline State operator^(const State& a, const State& b) {
    return {a.lo ^ b.lo, a.hi ^ b.hi};
}

// Row r moves left by r columns (inverse: right). Fixed masks only.
inline State shift_rows(const State& s, bool inverse) {
    const u32 c[4] = {static_cast<u32>(s.lo), static_cast<u32>(s.lo >> 32), static_cast<u32>(s.hi),
                      static_cast<u32>(s.hi >> 32)};
    u32 n[4];
    for (int col = 0; col < 4; ++col) {
        const int row1 = inverse ? col + 3 : col + 1;
        const int row3 = inverse ? col + 1 : col + 3;
        n[col] = (c[col] & 0x000000ffU) | (c[row1 & 3] & 0x0000ff00U) |
                 (c[(col + 2) & 3] & 0x00ff0000U) | (c[row3 & 3] & 0xff000000U);
    }
    return {n[0] | (u64{n[1]} << 32), n[2] | (u64{n[3]} << 32)};
}

// Each 32-bit column rotated so that row r holds what row r + 1 held.
inline u64 next_row(u64 a) {
    return ((a >> 8) & 0x00ffffff00ffffffULL) | ((a << 24) & 0xff000000ff000000ULL);
}

// b_r = 2 a_r + 3 a_(r+1) + a_(r+2) + a_(r+3), two columns at a time.
inline u64 mix_columns(u64 a) {
    const u64 a1 = next_row(a);
    const u64 a2 = next_row(a1);
    return xtime(a ^ a1) ^ a1 ^ a2 ^ next_row(a2);
}

// InvMixColumns is MixColumns after a_r += 4 (a_r + a_(r+2)).
inline u64 inv_mix_columns(u64 a) {
    const u64 t = xtime(xtime(a ^ next_row(next_row(a))));
    return mix_columns(a ^ t);
}

inline State sub_shift(const State& s) {
    const State t = shift_rows(s, false);
    return {sub_bytes(t.lo), sub_bytes(t.hi)};
}

inline State inv_sub_shift(const State& s) {
    const State t = shift_rows(s, true);
    return {inv_sub_bytes(t.lo), inv_sub_bytes(t.hi)};
}

State encrypt_block(const AesSchedule& ks, State s) {
    s = s ^ load(ks.encrypt[0]);
    for (std::uint32_t r = 1; r < ks.rounds; ++r) {
        const State t = sub_shift(s);
        s = State{mix_columns(t.lo), mix_columns(t.hi)} ^ load(ks.encrypt[r]);
    }
    return sub_shift(s) ^ load(ks.encrypt[ks.rounds]);
}

State decrypt_block(const AesSchedule& ks, State s) {
    s = s ^ load(ks.decrypt[0]);
    for (std::uint32_t r = 1; r < ks.rounds; ++r) {
        const State t = inv_sub_shift(s);
        s = State{inv_mix_columns(t.lo), inv_mix_columns(t.hi)} ^ load(ks.decrypt[r]);
    }
    return inv_sub_shift(s) ^ load(ks.decrypt[ks.rounds]);
}

inline u32 sub_word(u32 w) {
    return static_cast<u32>(sub_bytes(w));
}

void encrypt_ecb(const AesSchedule& ks, const std::uint8_t* in, std::uint8_t* out,
                 std::size_t blocks) {
    for (; blocks != 0; --blocks, in += kAesBlock, out += kAesBlock) {
        store(out, encrypt_block(ks, load(in)));
    }
}

void decrypt_ecb(const AesSchedule& ks, const std::uint8_t* in, std::uint8_t* out,
                 std::size_t blocks) {
    for (; blocks != 0; --blocks, in += kAesBlock, out += kAesBlock) {
        store(out, decrypt_block(ks, load(in)));
    }
}

void encrypt_cbc(const AesSchedule& ks, std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
                 std::size_t blocks) {
    State chain = load(iv);
    for (; blocks != 0; --blocks, in += kAesBlock, out += kAesBlock) {
        chain = encrypt_block(ks, load(in) ^ chain);
        store(out, chain);
    }
    store(iv, chain);
}

void decrypt_cbc(const AesSchedule& ks, std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out,
                 std::size_t blocks) {
    State chain = load(iv);
    for (; blocks != 0; --blocks, in += kAesBlock, out += kAesBlock) {
        const State c = load(in);
        store(out, decrypt_block(ks, c) ^ chain);
        chain = c;
    }
    store(iv, chain);
}

} // namespace

void aes_expand_portable(const std::uint8_t* key, std::size_t key_bytes, AesSchedule* schedule) {
    const std::size_t nk = key_bytes / 4;
    const std::size_t rounds = nk + 6;
    const std::size_t total = 4 * (rounds + 1);
    u32 w[60];
    for (std::size_t i = 0; i < nk; ++i) {
        w[i] = u32{key[4 * i]} | (u32{key[4 * i + 1]} << 8) | (u32{key[4 * i + 2]} << 16) |
               (u32{key[4 * i + 3]} << 24);
    }
    u32 rcon = 1;
    for (std::size_t i = nk; i < total; ++i) {
        u32 t = w[i - 1];
        if (i % nk == 0) {
            t = sub_word((t >> 8) | (t << 24)) ^ rcon;
            rcon = (rcon << 1) ^ ((rcon >> 7) * 0x11b);
        } else if (nk > 6 && i % nk == 4) {
            t = sub_word(t);
        }
        w[i] = w[i - nk] ^ t;
    }
    schedule->rounds = static_cast<std::uint32_t>(rounds);
    for (std::size_t i = 0; i < total; ++i) {
        for (std::size_t b = 0; b < 4; ++b) {
            schedule->encrypt[i / 4][4 * (i % 4) + b] = static_cast<std::uint8_t>(w[i] >> (8 * b));
        }
    }
    wipe(w, sizeof w);
    std::memcpy(schedule->decrypt[0], schedule->encrypt[rounds], kAesBlock);
    for (std::size_t r = 1; r < rounds; ++r) {
        const State k = load(schedule->encrypt[rounds - r]);
        store(schedule->decrypt[r], State{inv_mix_columns(k.lo), inv_mix_columns(k.hi)});
    }
    std::memcpy(schedule->decrypt[rounds], schedule->encrypt[0], kAesBlock);
}

const AesEngine kAesPortable = {"portable",   &aes_expand_portable, &encrypt_ecb,
                                &decrypt_ecb, &encrypt_cbc,         &decrypt_cbc};

} // namespace certivane::cipher_detail
