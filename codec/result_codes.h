#pragma once
// Result codes of the text codecs.

#include <cstdint>

#include "base/result_text.h"

inline constexpr std::int32_t kCodecOk = 0;
// A required pointer is null (with something to read or write).
inline constexpr std::int32_t kCodecNullPointer = -1;
// A temporary buffer cannot be allocated; nothing is written then.
inline constexpr std::int32_t kCodecNoMemory = -2;

// The text of each code above.
inline constexpr ResultText kCodecResultTexts[] = {
    {kCodecNullPointer, "a required buffer of a text codec is missing"},
    {kCodecNoMemory, "out of memory in a text codec"},
};
inline const bool kCodecResultTextsRegistered = register_result_texts("codec", kCodecResultTexts);
