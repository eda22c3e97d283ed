// Our key generation and signing against OpenSSL on this machine. The two
// sides alternate so that both see the same machine; the figures printed are
// ratios of medians (ours / OpenSSL's): "ratio <name> <value>".

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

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

void sign_ratio(int rounds) {
    const std::uint32_t bits = 2048;
    OurKey k(bits / 8);
    our_keygen(bits, &k);
    std::vector<std::uint8_t> message(300, 0x42), sig(bits / 8);

    // OpenSSL's raw exponentiation with the same full-size private exponent
    // on the encoded message that our signature raises.
    auto be = [](const std::vector<std::uint8_t>& le, std::size_t n) {
        std::vector<std::uint8_t> out(le.begin(), le.begin() + static_cast<long>(n));
        std::reverse(out.begin(), out.end());
        return out;
    };
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM *bn_n = BN_new(), *bn_d = BN_new(), *bn_m = BN_new(), *bn_r = BN_new();
    const auto n_be = be(k.n, bits / 8), d_be = be(k.d, bits / 8);
    BN_bin2bn(n_be.data(), static_cast<int>(n_be.size()), bn_n);
    BN_bin2bn(d_be.data(), static_cast<int>(d_be.size()), bn_d);
    BN_rand_range(bn_m, bn_n);
    BN_MONT_CTX* mont = BN_MONT_CTX_new();
    BN_MONT_CTX_set(mont, bn_n, ctx);

    std::vector<double> ours, theirs;
    for (int i = 0; i < rounds; ++i) {
        auto t = now();
        if (RSA_v1_5Signature(message.data(), static_cast<std::uint32_t>(message.size()),
                              sig.data(), k.n.data(), k.d.data(), bits, 0) != 0) {
            std::printf("our signature failed\n");
            std::exit(1);
        }
        ours.push_back(seconds_since(t));
        t = now();
        BN_mod_exp_mont(bn_r, bn_m, bn_d, bn_n, ctx, mont);
        theirs.push_back(seconds_since(t));
    }
    BN_MONT_CTX_free(mont);
    BN_free(bn_n);
    BN_free(bn_d);
    BN_free(bn_m);
    BN_free(bn_r);
    BN_CTX_free(ctx);
    std::printf("sign2048 ours median %.3f ms, OpenSSL BN_mod_exp_mont median %.3f ms (%d each)\n",
                1e3 * median(ours), 1e3 * median(theirs), rounds);
    std::printf("ratio sign2048 %.3f\n", median(ours) / median(theirs));
}

} // namespace

int main(int argc, char** argv) {
    // Optional counts: keys at 2048, keys at 4096, signatures.
    const int keys2048 = argc > 1 ? std::atoi(argv[1]) : 31;
    const int keys4096 = argc > 2 ? std::atoi(argv[2]) : 11;
    const int signs = argc > 3 ? std::atoi(argv[3]) : 51;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (signs > 0)
        sign_ratio(signs);
    if (keys2048 > 0)
        keygen_ratio(2048, keys2048);
    if (keys4096 > 0)
        keygen_ratio(4096, keys4096);
    return 0;
}
