/*
 * Builds the self-signed Certificate: the body from build_tbs_der is signed either with the
 * record's keys::PrivateKey or with its raw RSA buffers. build_self_signed_der first gets the
 * serial and validity from stamp_now. write_self_signed_certificate then PEM-writes the result, so
 * no file is touched until every build step has succeeded.
 */
#include "x509/write/self_signed.h"

#include "x509/write/pem_writer.h"
#include "x509/write/sign_alg.h"
#include "x509/write/signed_structure.h"

std::int32_t build_certificate_der(const cert_input& input, const std::uint8_t serial[12],
                                   const cert_validity& validity, der_builder* out) {
    der_builder tbs;
    if (const std::int32_t rc = build_tbs_der(input, serial, validity, &tbs); rc != 0)
        return rc;
    // A key object takes precedence; the raw RSA fields are used only when key is null. The scheme
    // number is mapped to the table's algorithm row here.
    if (input.key != nullptr)
        return build_signed_der(tbs, *input.key, sig_alg_of(input.sign_scheme), out);
    // key_bits is narrowed to 32 bits. crt_key may be null, in which case the signer uses the
    // modulus and exponent alone.
    const rsa_signing_key key{input.modulus, input.private_exponent,
                              static_cast<std::uint32_t>(input.key_bits), input.crt_key};
    return build_signed_der(tbs, key, input.sign_scheme, out);
}

std::int32_t build_self_signed_der(const cert_input& input, der_builder* out) {
    cert_stamp stamp;
    if (const std::int32_t rc = stamp_now(input, &stamp); rc != 0)
        return rc;
    return build_certificate_der(input, stamp.serial, stamp.validity, out);
}

std::int32_t write_self_signed_certificate(const cert_input& input, const char* cert_path) {
    der_builder certificate;
    if (const std::int32_t rc = build_self_signed_der(input, &certificate); rc != 0)
        return rc;
    return write_pem_file(certificate.bytes().data(), certificate.size(), cert_path,
                          kPemCertificate);
}
