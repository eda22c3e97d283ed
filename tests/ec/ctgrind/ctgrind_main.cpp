// Key generation and signing under valgrind's memcheck with every secret
// marked undefined (the random source's output inside the room, the private
// scalar here): memcheck then reports each conditional jump, conditional
// move or memory index that depends on a secret, and the test fails on the
// first one. Only values public by design are released inside the room: the
// public point, r and s, and the verdicts of range checks.
//
// With --canary the program also computes k*G with the table walk meant for
// public scalars, on a secret k: that must be reported, which shows that the
// harness sees secret-dependent indexes at all.

#include "ec/comb.h"
#include "ec/ecdsa.h"

#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int run(ec::Curve curve) {
    const std::size_t size = ec::scalar_size(curve);
    std::vector<std::uint8_t> priv(size), pub(ec::point_size(curve));
    if (ec::ecdsa_generate(curve, priv, pub) != 0) {
        std::puts("key generation failed");
        return 2;
    }
    for (std::size_t digest_size : {32u, 48u, 64u}) {
        std::vector<std::uint8_t> digest(digest_size);
        for (std::size_t i = 0; i < digest_size; ++i) {
            digest[i] = static_cast<std::uint8_t>(i * 7 + digest_size);
        }
        VALGRIND_MAKE_MEM_UNDEFINED(priv.data(), priv.size());
        std::uint8_t sig[ec::kMaxSignatureDer];
        std::size_t length = 0;
        if (ec::ecdsa_sign(curve, priv, digest, sig, length) != 0 ||
            ec::ecdsa_verify(curve, pub, digest, std::span<const std::uint8_t>(sig, length)) != 0) {
            std::puts("signing failed");
            return 2;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (run(ec::Curve::p256) != 0 || run(ec::Curve::p384) != 0) {
        return 2;
    }
    if (argc > 1 && std::strcmp(argv[1], "--canary") == 0) {
        ec::detail::Limbs<4> k{{0x1234, 0x5678, 0x9abc, 0x0def}};
        VALGRIND_MAKE_MEM_UNDEFINED(&k, sizeof k);
        ec::detail::CurveOps<ec::detail::P256>::Point r;
        ec::detail::Comb<ec::detail::P256>::mul_base_public(r, k);
        VALGRIND_MAKE_MEM_DEFINED(&r, sizeof r);
    }
    std::puts("done");
    return 0;
}
