#pragma once
// Result codes of the hash routines. 0 is success; the negative values are
// shared by the buffer, HMAC and file digests so that callers can pass them
// up unchanged.

#include <cstdint>

inline constexpr std::int32_t kSha2Ok = 0;
inline constexpr std::int32_t kSha2NullPointer = -101;
inline constexpr std::int32_t kSha2NoMemory = -102;
inline constexpr std::int32_t kSha2FileError = -103;
inline constexpr std::int32_t kSha2BadSelector = -104;
inline constexpr std::int32_t kSha2TagMismatch = -106;
