/*
 * Runs both generator jobs through one sequence. prepare applies check_generate_inputs and draws
 * the key. The job then builds the DER body from writer_input, and publish encodes the key file
 * and places it together with the output. The cancel flag is checked again after the draw and
 * after the key is encoded, so a cancelled job stops before publish_files writes anything. crt_of
 * and writer_input hold raw pointers into the key owned by the job's unique_ptr, which stays alive
 * until the job function returns.
 */
#include "jobs/generate.h"

#include <memory>

#include "jobs/generate_inputs.h"
#include "keys/key_encoding.h"
#include "keys/private_key.h"
#include "rsa/crt_key.h"
#include "x509/write/cert_request.h"
#include "x509/write/pem_writer.h"
#include "x509/write/result_codes.h"
#include "x509/write/self_signed.h"

namespace {

// A null flag never cancels.
bool cancelled(const generate_params& params) {
    return params.cancel != nullptr && params.cancel->load();
}

// Key generation. Returns done when it went well.
generate_outcome make_key(const generate_params& params, keys::PrivateKey* key) {
    // An ECDSA scheme draws a key on that scheme's curve; any other scheme draws an RSA key of
    // key_bits, which check_generate_inputs has already checked.
    const std::int32_t rc =
        x509::is_ecdsa(params.sign_scheme)
            ? keys::generate_ec_key(scheme_curve(params.sign_scheme), key)
            : keys::generate_rsa_key(static_cast<std::uint32_t>(params.key_bits), key);
    if (rc != 0)
        return {generate_stage::key_generation, rc};
    // This check comes after the draw, so a slow key generation can still be abandoned before any
    // file is written.
    if (cancelled(params))
        return {generate_stage::cancelled, kGenerateCancelled, generate_field::cancel};
    return {};
}

// The key file and the output, put in place together: both or neither.
// The key file is PKCS#1 or SEC 1 in the clear, PKCS#8 under a passphrase.
generate_outcome publish(const generate_params& params, const keys::PrivateKey& key,
                         const der_builder& output, std::uint64_t kind) {
    keys::SecretBytes key_pem;
    // Without a passphrase the key is written in the traditional format; with one it is encrypted
    // PKCS#8.
    if (const std::int32_t rc = keys::private_key_pem(key,
                                                      params.key_passphrase == nullptr
                                                          ? keys::KeyFileFormat::traditional
                                                          : keys::KeyFileFormat::pkcs8_encrypted,
                                                      params.key_passphrase, &key_pem);
        rc != 0)
        return {generate_stage::key_file, rc};
    if (cancelled(params))
        return {generate_stage::cancelled, kGenerateCancelled, generate_field::cancel};
    const std::string output_pem = pem_text(output.bytes(), kind);
    // The key file is created with mode 0600, while the output takes publish_file's default mode.
    const publish_file files[] = {{params.key_path, key_pem.bytes(), 0600},
                                  {params.output_path, text_bytes(output_pem)}};
    // placed.index tells which file failed: 0 is the key file, anything else the output.
    const publish_result placed = publish_files(files, publish_mode::replace);
    if (!placed.ok())
        return {placed.index == 0 ? generate_stage::key_file : generate_stage::output_file,
                write_code(placed)};
    return {};
}

// The steps both jobs share: the input rules, the key and its file.
generate_outcome prepare(const generate_params& params, generate_kind kind,
                         std::unique_ptr<keys::PrivateKey>* key) {
    // A refusal caused by the cancel flag becomes the cancelled stage; any other refused field
    // becomes invalid_input.
    if (const input_problem refused = check_generate_inputs(params, kind)) {
        const generate_stage stage = refused.field == generate_field::cancel
                                         ? generate_stage::cancelled
                                         : generate_stage::invalid_input;
        return {stage, refused.code, refused.field, refused.index};
    }
    *key = std::make_unique<keys::PrivateKey>();
    return make_key(params, key->get());
}

// The key as the signing routines take it on its primes; it points into the
// key, which must outlive it.
rsa_crt_key crt_of(const keys::PrivateKey& key) {
    const keys::RsaKey& k = key.rsa;
    // Aggregate initialisation: the order must follow rsa_crt_key's members, from bits through
    // qinv.
    return {k.bits,     k.n.data(),  k.e.data(),  k.p.data(),
            k.q.data(), k.dp.data(), k.dq.data(), k.qinv.data()};
}

// The writer's record of the parameters and the key just made. crt is the
// same key with its primes (crt_of), which must outlive the record.
cert_input writer_input(const generate_params& params, const keys::PrivateKey& key,
                        const rsa_crt_key& crt) {
    cert_input input;
    input.subject = params.subject;
    input.alt_names = params.alt_names;
    input.modulus = key.rsa.n.data();
    input.private_exponent = key.rsa.d.data();
    input.public_exponent = key.rsa.e.data();
    input.crt_key = &crt;
    input.key = &key;
    input.key_bits = params.key_bits;
    input.sign_scheme = params.sign_scheme;
    input.is_ca = params.is_ca ? 1 : 0;
    // An absent validity becomes 0 in the writer's record.
    input.validity_days = params.validity_days.value_or(0);
    return input;
}

} // namespace

// Returns the first outcome that is not done. crt lives on this frame, so it outlives both
// build_self_signed_der and publish.
generate_outcome generate_self_signed(const generate_params& params) {
    std::unique_ptr<keys::PrivateKey> key;
    if (const generate_outcome ready = prepare(params, generate_kind::self_signed, &key);
        ready.stage != generate_stage::done)
        return ready;
    const rsa_crt_key crt = crt_of(*key);
    der_builder certificate;
    if (const std::int32_t rc =
            build_self_signed_der(writer_input(params, *key, crt), &certificate);
        rc != 0)
        return {generate_stage::signature, rc};
    return publish(params, *key, certificate, kPemCertificate);
}

// Same sequence as generate_self_signed, except that the body is a certificate request with its
// own PEM label.
generate_outcome generate_request(const generate_params& params) {
    std::unique_ptr<keys::PrivateKey> key;
    if (const generate_outcome ready = prepare(params, generate_kind::request, &key);
        ready.stage != generate_stage::done)
        return ready;
    const rsa_crt_key crt = crt_of(*key);
    der_builder request;
    if (const std::int32_t rc =
            build_certificate_request_der(writer_input(params, *key, crt), &request);
        rc != 0)
        return {generate_stage::signature, rc};
    return publish(params, *key, request, kPemCertificateRequest);
}

// Forwards to keys::rsa_key_draws.
std::uint64_t generator_key_draws() {
    return keys::rsa_key_draws();
}
