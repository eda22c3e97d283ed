#pragma once
// Result codes of the RSA routines. Codes of the routines they call (random
// source, arithmetic, hashes) pass through unchanged.

#include <cstdint>

#include "base/result_text.h"

inline constexpr std::int32_t kRsaBadKeySize = -300;
inline constexpr std::int32_t kRsaNullPointer = -301;
inline constexpr std::int32_t kRsaNoMemory = -302;
// A message or signature representative not less than the modulus; a
// message too long for encryption.
inline constexpr std::int32_t kRsaOutOfRange = -311;
inline constexpr std::int32_t kRsaBadEncoding = -314;
inline constexpr std::int32_t kRsaEncodingTooShort = -315;
inline constexpr std::int32_t kRsaVerifyFailed = -316;

// The text of each code above.
inline constexpr ResultText kRsaResultTexts[] = {
    {kRsaBadKeySize, "unsupported RSA key size"},
    {kRsaNullPointer, "a required buffer of an RSA routine is missing"},
    {kRsaNoMemory, "out of memory for random bytes"},
    {kRsaOutOfRange, "value not less than the RSA modulus"},
    {kRsaBadEncoding, "not a valid RSA encoding"},
    {kRsaEncodingTooShort, "RSA key too short for this encoding"},
    {kRsaVerifyFailed, "signature verification failed"},
};
inline const bool kRsaResultTextsRegistered = register_result_texts("rsa", kRsaResultTexts);
