#pragma once
// Result codes of the hash routines. 0 is success; the negative values are
// shared by the buffer, HMAC and file digests so that callers can pass them
// up unchanged.

#include <cstdint>

inline constexpr std::int32_t SHA2_OK = 0;
inline constexpr std::int32_t SHA2_ERR_NULL_POINTER = -101;
inline constexpr std::int32_t SHA2_ERR_NO_MEMORY = -102;
inline constexpr std::int32_t SHA2_ERR_FILE = -103;
inline constexpr std::int32_t SHA2_ERR_SELECTOR = -104;
inline constexpr std::int32_t SHA2_ERR_TAG_MISMATCH = -106;
