/*
 * Builds the DER signature-algorithm identifiers that the writer puts into certificates. One is a
 * fixed PKCS#1 SHA-256 identifier; the other is an RSASSA-PSS identifier assembled from fixed
 * pieces. sign_alg and sign_alg_b hand the bytes out as released buffers. signature_algorithm
 * chooses by scheme code and reports an unknown scheme with false, leaving out unchanged.
 */
#include "x509/sign_alg.h"

namespace {

constexpr std::uint8_t kSha256WithRsa[] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                           0xF7, 0x0D, 0x01, 0x01, 0x0B, 0x05, 0x00};

constexpr std::uint8_t kRsassaPssOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                          0xF7, 0x0D, 0x01, 0x01, 0x0A};
constexpr std::uint8_t kMgf1Oid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                     0xF7, 0x0D, 0x01, 0x01, 0x08};
constexpr std::uint8_t kSha256WithNull[] = {0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                            0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00};
constexpr std::uint8_t kSaltLength32[] = {0x02, 0x01, 0x20};
constexpr std::uint8_t kTrailerField1[] = {0x02, 0x01, 0x01};

// The parameters use context tags [0] to [3] in ascending order, each wrapping exactly one
// element. pss_parameters_supported requires exactly that order and wrapping.
der_builder pss_identifier() {
    const der_builder params = der_seq(
        der_element(0xA0, kSha256WithNull), der_element(0xA1, der_seq(kMgf1Oid, kSha256WithNull)),
        der_element(0xA2, kSaltLength32), der_element(0xA3, kTrailerField1));
    return der_seq(kRsassaPssOid, params);
}

} // namespace

void sign_alg(der_buffer* out) {
    *out = der_builder(kSha256WithRsa).release();
}

void sign_alg_b(der_buffer* out) {
    *out = pss_identifier().release();
}

// Only the two scheme constants are accepted; for any other value *out is not written.
bool signature_algorithm(std::uint64_t scheme, der_builder* out) {
    if (scheme == kSchemePkcs1)
        *out = der_builder(kSha256WithRsa);
    else if (scheme == kSchemePss)
        *out = pss_identifier();
    else
        return false;
    return true;
}
