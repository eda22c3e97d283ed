#include "x509/jobs/generate.h"

#include <memory>
#include <vector>

#include "base/wipe.h"
#include "rsa/keygen.h"
#include "x509/jobs/generate_inputs.h"
#include "x509/write/cert_request.h"
#include "x509/write/key_file.h"
#include "x509/write/result_codes.h"
#include "x509/write/self_signed.h"

namespace {

std::atomic<std::uint64_t> key_draws{0};

// About two keys in five come out one bit short; a key of the size asked
// for needs only a few draws, so this many misses means something is wrong.
constexpr int kMaxKeyDraws = 24;

// The eight key values in buffers of the generator's field sizes, wiped when
// the job ends.
struct key_material {
    explicit key_material(std::uint32_t key_bits)
        : bits(key_bits), n(key_bits / 8), e(32), d(key_bits / 8), p(key_bits / 16),
          q(key_bits / 16), dp(key_bits / 16), dq(key_bits / 16), qinv(key_bits / 16) {}
    key_material(const key_material&) = delete;
    key_material& operator=(const key_material&) = delete;
    ~key_material() {
        for (std::vector<std::uint8_t>* v : {&n, &e, &d, &p, &q, &dp, &dq, &qinv})
            wipe(v->data(), v->size());
    }

    std::int32_t generate() {
        key_draws.fetch_add(1);
        return RSA_GenerateKeysX509(bits, n.data(), e.data(), d.data(), p.data(), q.data(),
                                    dp.data(), dq.data(), qinv.data());
    }
    // The modulus has the full key size: its top bit is set.
    bool full_length() const { return !n.empty() && n.back() >= 0x80; }

    std::int32_t write_file(const std::string& path) const {
        return write_key_file(rsa_private_key{bits, n.data(), e.data(), d.data(), p.data(),
                                              q.data(), dp.data(), dq.data(), qinv.data()},
                              path.c_str());
    }

    // The key as the signing routines take it on its primes.
    rsa_crt_key crt() const {
        return {bits, n.data(), e.data(), p.data(), q.data(), dp.data(), dq.data(), qinv.data()};
    }

    std::uint32_t bits;
    std::vector<std::uint8_t> n, e, d, p, q, dp, dq, qinv;
};

bool cancelled(const generate_params& params) {
    return params.cancel != nullptr && params.cancel->load();
}

// Key generation, then the key file. Returns done when both went well.
generate_outcome make_key(const generate_params& params, key_material* key) {
    std::int32_t rc = kKeyModulusShort;
    for (int draw = 0; draw < kMaxKeyDraws; ++draw) {
        rc = key->generate();
        // A short modulus is not the key size asked for, and the PSS
        // encoding sized for the full length does not fit below it.
        if (rc != 0 || key->full_length())
            break;
        rc = kKeyModulusShort;
    }
    if (rc != 0)
        return {generate_stage::key_generation, rc};
    if (cancelled(params))
        return {generate_stage::cancelled, kGenerateCancelled, generate_field::cancel};
    rc = key->write_file(params.key_path);
    if (rc != 0)
        return {generate_stage::key_file, rc};
    if (cancelled(params))
        return {generate_stage::cancelled, kGenerateCancelled, generate_field::cancel};
    return {};
}

bool is_write_failure(std::int32_t rc) {
    return rc == kWriteCannotCreate || rc == kWriteFailed || rc == kWriteCannotReplace;
}

generate_outcome output_outcome(std::int32_t rc) {
    if (rc == 0)
        return {};
    return {is_write_failure(rc) ? generate_stage::output_file : generate_stage::signature, rc};
}

// The steps both jobs share: the input rules, the key and its file.
generate_outcome prepare(const generate_params& params, generate_kind kind,
                         std::unique_ptr<key_material>* key) {
    if (const input_problem refused = check_generate_inputs(params, kind)) {
        const generate_stage stage = refused.field == generate_field::cancel
                                         ? generate_stage::cancelled
                                         : generate_stage::invalid_input;
        return {stage, refused.code, refused.field, refused.index};
    }
    *key = std::make_unique<key_material>(static_cast<std::uint32_t>(params.key_bits));
    return make_key(params, key->get());
}

// The writer's record of the parameters and the key just made.
// crt is the same key with its primes (see key_material::crt), which must
// outlive the record.
cert_input writer_input(const generate_params& params, const key_material& key,
                        const rsa_crt_key& crt) {
    cert_input input;
    input.subject = params.subject;
    input.alt_names = params.alt_names;
    input.modulus = key.n.data();
    input.private_exponent = key.d.data();
    input.public_exponent = key.e.data();
    input.crt_key = &crt;
    input.key_bits = params.key_bits;
    input.sign_scheme = params.sign_scheme;
    input.is_ca = params.is_ca ? 1 : 0;
    input.validity_days = params.validity_days.value_or(0);
    return input;
}

} // namespace

generate_outcome generate_self_signed(const generate_params& params) {
    std::unique_ptr<key_material> key;
    if (const generate_outcome ready = prepare(params, generate_kind::self_signed, &key);
        ready.stage != generate_stage::done)
        return ready;
    const rsa_crt_key crt = key->crt();
    return output_outcome(
        write_self_signed_certificate(writer_input(params, *key, crt), params.output_path.c_str()));
}

generate_outcome generate_request(const generate_params& params) {
    std::unique_ptr<key_material> key;
    if (const generate_outcome ready = prepare(params, generate_kind::request, &key);
        ready.stage != generate_stage::done)
        return ready;
    const rsa_crt_key crt = key->crt();
    return output_outcome(
        write_certificate_request(writer_input(params, *key, crt), params.output_path.c_str()));
}

std::uint64_t generator_key_draws() {
    return key_draws.load();
}
