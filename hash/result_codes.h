#pragma once
// Result codes of the hash routines. 0 is success; the negative values are
// shared by the buffer, HMAC and file digests so that callers can pass them
// up unchanged.

#include <cstdint>

#include "base/result_text.h"

inline constexpr std::int32_t kSha2Ok = 0;
inline constexpr std::int32_t kSha2NullPointer = -101;
inline constexpr std::int32_t kSha2NoMemory = -102;
inline constexpr std::int32_t kSha2FileError = -103;
inline constexpr std::int32_t kSha2BadSelector = -104;
inline constexpr std::int32_t kSha2TagMismatch = -106;

// The text of each code above.
inline constexpr ResultText kHashResultTexts[] = {
    {kSha2NullPointer, "a required buffer of a hash routine is missing"},
    {kSha2NoMemory, "out of memory while hashing"},
    {kSha2FileError, "the file to hash cannot be read"},
    {kSha2BadSelector, "unsupported hash size"},
    {kSha2TagMismatch, "the authentication tags differ"},
};
inline const bool kHashResultTextsRegistered = register_result_texts("hash", kHashResultTexts);
