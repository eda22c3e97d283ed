#include "x509/write/sign_alg.h"

#include "x509/der/oids.h"

namespace {

constexpr std::uint8_t kSaltLength32[] = {der::kInteger, 0x01, 0x20};
constexpr std::uint8_t kTrailerField1[] = {der::kInteger, 0x01, 0x01};

der_builder pkcs1_identifier() {
    return der_seq(der_oid(oid::kSha256WithRsa), der_null());
}

// Every parameter is written, defaults included, as verifiers that check
// the parameters expect to see them.
der_builder pss_identifier() {
    const der_builder sha256 = der_seq(der_oid(oid::kSha256), der_null());
    const der_builder params =
        der_seq(der_element(der::context_constructed(0), sha256),
                der_element(der::context_constructed(1), der_seq(der_oid(oid::kMgf1), sha256)),
                der_element(der::context_constructed(2), kSaltLength32),
                der_element(der::context_constructed(3), kTrailerField1));
    return der_seq(der_oid(oid::kRsassaPss), params);
}

} // namespace

bool signature_algorithm(x509::SignScheme scheme, der_builder* out) {
    switch (scheme) {
    case x509::SignScheme::pkcs1:
        *out = pkcs1_identifier();
        return true;
    case x509::SignScheme::pss:
        *out = pss_identifier();
        return true;
    }
    return false;
}
