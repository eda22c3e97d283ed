#pragma once
// The AES block cipher (FIPS 197) in several implementations behind one
// record of entry points: a portable one without secret-dependent memory
// accesses or branches, one on AES-NI, and ones that decrypt CBC on the wide
// VAES registers. All of them use the same key schedule layout, so a schedule
// made by one path serves every other. The padded CBC routines take the
// fastest path this processor runs; tests name each path in turn.

#include <cstddef>
#include <cstdint>

namespace certivane::cipher_detail {

inline constexpr std::size_t kAesBlock = 16;

// Round keys as the AES-NI instructions use them: encrypt[r] for round r;
// decrypt[] for the equivalent inverse cipher (FIPS 197 5.3.5): the encryption
// keys in reverse order, the inner ones passed through InvMixColumns.
struct AesSchedule {
    alignas(16) std::uint8_t encrypt[15][kAesBlock];
    alignas(16) std::uint8_t decrypt[15][kAesBlock];
    std::uint32_t rounds; // 10, 12 or 14
};

struct AesEngine {
    const char* name;
    // key_bytes is 16, 24 or 32 (checked by the caller).
    void (*expand)(const std::uint8_t* key, std::size_t key_bytes, AesSchedule* schedule);
    // Whole blocks; in and out are the same buffer or do not overlap.
    void (*encrypt_ecb)(const AesSchedule& schedule, const std::uint8_t* in, std::uint8_t* out,
                        std::size_t blocks);
    void (*decrypt_ecb)(const AesSchedule& schedule, const std::uint8_t* in, std::uint8_t* out,
                        std::size_t blocks);
    // CBC over whole blocks; iv (16 bytes) becomes the last ciphertext block,
    // ready for the blocks that follow.
    void (*encrypt_cbc)(const AesSchedule& schedule, std::uint8_t* iv, const std::uint8_t* in,
                        std::uint8_t* out, std::size_t blocks);
    void (*decrypt_cbc)(const AesSchedule& schedule, std::uint8_t* iv, const std::uint8_t* in,
                        std::uint8_t* out, std::size_t blocks);
};

enum class AesPath { portable, aes_ni, vaes256, vaes512 };
inline constexpr AesPath kAesPaths[] = {AesPath::portable, AesPath::aes_ni, AesPath::vaes256,
                                        AesPath::vaes512};

// The engine of the given path; nullptr when this processor lacks it.
const AesEngine* aes_engine_for(AesPath path);

// The fastest engine on this processor.
const AesEngine& aes_engine_best();

// The individual paths, for the dispatcher; the accelerated ones need the
// processor features it checks.
extern const AesEngine kAesPortable;
#if defined(__x86_64__) || defined(__i386__)
extern const AesEngine kAesNi;
extern const AesEngine kAesVaes256;
extern const AesEngine kAesVaes512;
#endif

// The portable key expansion, also used by the AES-NI path for 24-byte keys.
void aes_expand_portable(const std::uint8_t* key, std::size_t key_bytes, AesSchedule* schedule);

} // namespace certivane::cipher_detail
