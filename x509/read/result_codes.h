#pragma once
// Result codes of the certificate reader.

#include <cstdint>

#include "base/result_text.h"

inline constexpr std::int32_t kCertFileCannotOpen = -1203;
// The file is too short or its armour lines are wrong.
inline constexpr std::int32_t kCertFileBadFormat = -1212;
inline constexpr std::int32_t kCertNotVersion3 = -1219;

// The text of each code above.
inline constexpr ResultText kReaderResultTexts[] = {
    {kCertFileCannotOpen, "the certificate file cannot be opened"},
    {kCertFileBadFormat, "the certificate file is too short or its armour lines are wrong"},
    {kCertNotVersion3, "the certificate is not version 3"},
};
