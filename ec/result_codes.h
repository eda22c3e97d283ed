#pragma once
// Result codes of the elliptic-curve routines (ECDSA over P-256 and P-384).
// 0 is success. A failing random source gives the program's usual -12.

#include <cstdint>

#include "base/result_text.h"

inline constexpr std::int32_t kEcOk = 0;
// The same value as every other room's code for a failed random source.
inline constexpr std::int32_t kEcRandomSourceFailed = -12;
inline constexpr std::int32_t kEcUnknownCurve = -1501;
inline constexpr std::int32_t kEcBadBufferSize = -1502;
inline constexpr std::int32_t kEcBadPrivateKey = -1503;
inline constexpr std::int32_t kEcBadPointEncoding = -1504;
inline constexpr std::int32_t kEcPointNotOnCurve = -1505;
inline constexpr std::int32_t kEcBadDigest = -1506;
inline constexpr std::int32_t kEcBadSignatureEncoding = -1507;
inline constexpr std::int32_t kEcSignatureOutOfRange = -1508;
inline constexpr std::int32_t kEcVerifyFailed = -1509;
inline constexpr std::int32_t kEcRandomOutOfRange = -1510;

// The text of each code above.
inline constexpr ResultText kEcResultTexts[] = {
    {kEcUnknownCurve, "unsupported elliptic curve"},
    {kEcBadBufferSize, "a key, point or signature buffer has the wrong size for the curve"},
    {kEcBadPrivateKey, "the elliptic-curve private key is zero or not below the group order"},
    {kEcBadPointEncoding, "the public point is not an uncompressed point of the curve's size"},
    {kEcPointNotOnCurve, "the public point is not on the curve"},
    {kEcBadDigest, "the digest has a length ECDSA cannot use"},
    {kEcBadSignatureEncoding, "the ECDSA signature is not strict DER"},
    {kEcSignatureOutOfRange, "the ECDSA signature values are out of range"},
    {kEcVerifyFailed, "the ECDSA signature does not match"},
    {kEcRandomOutOfRange, "the random source kept giving numbers out of range"},
};
inline const bool kEcResultTextsRegistered = register_result_texts("ec", kEcResultTexts);
