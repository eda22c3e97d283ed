// Our key generation and signing against OpenSSL on this machine. The two
// sides alternate so that both see the same machine; the figures printed are
// ratios of medians of the CPU time: "ratio <name> <value>", ours / OpenSSL's,
// lower is better.

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "rsa/crt_key.h"
#include "rsa/keygen.h"
#include "rsa/pkcs1_signature.h"

namespace {

// Times are the thread's CPU time: on a shared machine a wall clock would
// also count the slices in which other processes ran.
struct CpuTime {
    double seconds;
};

CpuTime now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return {static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec)};
}

double seconds_since(CpuTime start) {
    return now().seconds - start.seconds;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

struct OurKey {
    std::vector<std::uint8_t> n, e, d, p, q, dp, dq, qinv;
    explicit OurKey(std::size_t bytes)
        : n(bytes), e(32), d(bytes), p(bytes), q(bytes), dp(bytes), dq(bytes), qinv(bytes) {}
};

bool our_keygen(std::uint32_t bits, OurKey* k) {
    std::int32_t rc;
    do // 65537 dividing p-1 or q-1 is reported, not retried, by the engine
        rc = RSA_GenerateKeysX509(bits, k->n.data(), k->e.data(), k->d.data(), k->p.data(),
                                  k->q.data(), k->dp.data(), k->dq.data(), k->qinv.data());
    while (rc == -10);
    return rc == 0;
}

bool openssl_keygen(unsigned bits) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    EVP_PKEY* key = nullptr;
    const bool ok = ctx && EVP_PKEY_keygen_init(ctx) > 0 &&
                    EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, static_cast<int>(bits)) > 0 &&
                    EVP_PKEY_keygen(ctx, &key) > 0;
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

void keygen_ratio(std::uint32_t bits, int rounds) {
    std::vector<double> ours, theirs;
    OurKey k(bits / 8);
    for (int i = 0; i < rounds; ++i) {
        auto t = now();
        if (!our_keygen(bits, &k)) {
            std::printf("our key generation failed\n");
            std::exit(1);
        }
        ours.push_back(seconds_since(t));
        t = now();
        if (!openssl_keygen(bits)) {
            std::printf("OpenSSL key generation failed\n");
            std::exit(1);
        }
        theirs.push_back(seconds_since(t));
    }
    std::printf("keygen%u ours median %.1f ms, OpenSSL median %.1f ms (%d keys each)\n", bits,
                1e3 * median(ours), 1e3 * median(theirs), rounds);
    std::printf("ratio keygen%u %.3f\n", bits, median(ours) / median(theirs));
}

// An OpenSSL key holding the same numbers as ours.
EVP_PKEY* openssl_key(const OurKey& k, std::uint32_t bits) {
    auto bn = [](const std::vector<std::uint8_t>& le, std::size_t n) {
        return BN_lebin2bn(le.data(), static_cast<int>(n), nullptr);
    };
    const std::size_t full = bits / 8, half = bits / 16;
    BIGNUM* parts[] = {bn(k.n, full), bn(k.e, 32),    bn(k.d, full),  bn(k.p, half),
                       bn(k.q, half), bn(k.dp, half), bn(k.dq, half), bn(k.qinv, half)};
    const char* names[] = {OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
                           OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
                           OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                           OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    for (std::size_t i = 0; i < 8; ++i)
        OSSL_PARAM_BLD_push_BN(build, names[i], parts[i]);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata_init(ctx) <= 0 ||
        EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_KEYPAIR, params) <= 0)
        key = nullptr;
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    for (BIGNUM* b : parts)
        BN_clear_free(b);
    return key;
}

bool openssl_sign(EVP_PKEY* key, const std::vector<std::uint8_t>& message,
                  std::vector<std::uint8_t>* sig) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    std::size_t length = sig->size();
    const bool ok = EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, key) > 0 &&
                    EVP_DigestSign(md, sig->data(), &length, message.data(), message.size()) > 0;
    EVP_MD_CTX_free(md);
    return ok && length == sig->size();
}

// PKCS#1 v1.5 with SHA-256 on the same key and message: ours on the two
// primes (and, for comparison, the full private exponent that signing used
// before) against OpenSSL's EVP signing, which also works on the primes.
void sign_ratio(std::uint32_t bits, int rounds) {
    OurKey k(bits / 8);
    if (!our_keygen(bits, &k)) {
        std::printf("our key generation failed\n");
        std::exit(1);
    }
    EVP_PKEY* key = openssl_key(k, bits);
    if (key == nullptr) {
        std::printf("OpenSSL did not take the key\n");
        std::exit(1);
    }
    // The message is a palindrome: the reversed order our routines take is
    // the same bytes.
    const std::vector<std::uint8_t> message(300, 0x42);
    const rsa_crt_key crt{bits,       k.n.data(),  k.e.data(),  k.p.data(),
                          k.q.data(), k.dp.data(), k.dq.data(), k.qinv.data()};
    std::vector<std::uint8_t> ours_sig(bits / 8), full_sig(bits / 8), theirs_sig(bits / 8);
    const auto length = static_cast<std::uint32_t>(message.size());
    std::vector<double> ours, full, theirs;
    for (int i = 0; i < rounds; ++i) {
        auto t = now();
        if (RSA_v1_5SignatureCRT(message.data(), length, ours_sig.data(), crt) != 0) {
            std::printf("our signature failed\n");
            std::exit(1);
        }
        ours.push_back(seconds_since(t));
        t = now();
        if (!openssl_sign(key, message, &theirs_sig)) {
            std::printf("OpenSSL's signature failed\n");
            std::exit(1);
        }
        theirs.push_back(seconds_since(t));
        if (i % 4 == 0) { // the old way is slow: a quarter of the rounds
            t = now();
            RSA_v1_5Signature(message.data(), length, full_sig.data(), k.n.data(), k.d.data(), bits,
                              0);
            full.push_back(seconds_since(t));
        }
    }
    EVP_PKEY_free(key);
    // Reversed, ours is OpenSSL's signature, byte for byte.
    std::reverse(ours_sig.begin(), ours_sig.end());
    std::reverse(full_sig.begin(), full_sig.end());
    if (ours_sig != theirs_sig || full_sig != theirs_sig) {
        std::printf("the signatures differ\n");
        std::exit(1);
    }
    std::printf("info sign%u ours median %.3f ms, full exponent %.3f ms, OpenSSL EVP %.3f ms "
                "(%d rounds)\n",
                bits, 1e3 * median(ours), 1e3 * median(full), 1e3 * median(theirs), rounds);
    std::printf("ratio sign%u %.3f\n", bits, median(ours) / median(theirs));
    std::printf("ratio sign%u-fullexp %.3f\n", bits, median(full) / median(theirs));
}

} // namespace

int main(int argc, char** argv) {
    // Optional counts: keys at 2048, keys at 4096, signatures at each size.
    const int keys2048 = argc > 1 ? std::atoi(argv[1]) : 31;
    const int keys4096 = argc > 2 ? std::atoi(argv[2]) : 11;
    const int signs = argc > 3 ? std::atoi(argv[3]) : 61;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf("info rsa: time ratios, ours / OpenSSL (median CPU time), lower is better\n");
    if (signs > 0) {
        sign_ratio(2048, signs);
        sign_ratio(4096, signs / 3 + 1);
    }
    if (keys2048 > 0)
        keygen_ratio(2048, keys2048);
    if (keys4096 > 0)
        keygen_ratio(4096, keys4096);
    return 0;
}
