/*
 * Checks that result_text gives each code in kAllCodes a text of its own. It also checks that zero
 * and codes outside the table get the fixed success and fallback texts. The first test loops over
 * kAllCodes, and each code's text must differ from both fixed texts and from every earlier code's
 * text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "bignum/result_codes.h"
#include "codec/result_codes.h"
#include "hash/result_codes.h"
#include "rsa/result_codes.h"
#include "x509/result_codes.h"
#include "x509/result_text.h"

namespace {

// Every code the core defines; a new code without its own text shows up here
// as "unknown error" or as a text shared with another code.
constexpr std::int32_t kAllCodes[] = {
    kCodecNullPointer,   kCodecNoMemory,     kBignumMinusOneOfZero, kBignumDivisionByZero,
    kBignumZeroModulus,  kBignumNoInverse,   kBignumBarrettRange,   kBignumRandomSourceFailed,
    kSha2NullPointer,    kSha2NoMemory,      kSha2FileError,        kSha2BadSelector,
    kSha2TagMismatch,    kRsaBadKeySize,     kRsaNullPointer,       kRsaNoMemory,
    kRsaOutOfRange,      kRsaBadEncoding,    kRsaEncodingTooShort,  kRsaVerifyFailed,
    kCertFileCannotOpen, kCertFileBadFormat, kCertNotVersion3,
};

TEST(ResultText, EveryCodeHasItsOwnText) {
    std::set<std::string> seen;
    for (const std::int32_t code : kAllCodes) {
        const std::string text(result_text(code));
        EXPECT_NE(text, "unknown error") << code;
        EXPECT_NE(text, "success") << code;
        // A failed insert means an earlier code already produced this text; the message names the
        // later code and the shared text.
        EXPECT_TRUE(seen.insert(text).second) << code << " shares its text: " << text;
    }
}

TEST(ResultText, SuccessAndUnknownCodes) {
    EXPECT_EQ(result_text(0), "success");
    // These are codes result_text must map to the fallback text: several negatives, a positive
    // value and the int32 minimum.
    for (const std::int32_t code : {-3, -100, -1204, 1, INT32_MIN}) {
        EXPECT_EQ(result_text(code), "unknown error") << code;
    }
}

} // namespace
