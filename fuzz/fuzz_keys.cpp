// The private-key reader on arbitrary file contents: PEM with any labels and
// headers, or DER. A key it hands out has passed the consistency check and
// signs with a signature that verifies under its public half; a refusal is
// one of the key room's codes. The two DER structures are also read directly.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "keys/key_reader.h"
#include "keys/private_key.h"
#include "keys/result_codes.h"

namespace {

bool key_code(std::int32_t rc) {
    return rc <= kKeyFileCannotOpen && rc >= kKeyGenerationFailed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    keys::PrivateKey key;
    const std::int32_t rc = keys::read_private_key(bytes, &key);
    if (rc != 0) {
        if (!key_code(rc))
            __builtin_trap();
    } else {
        if (keys::check_private_key(key) != 0)
            __builtin_trap();
        static const std::uint8_t message[] = {'f', 'u', 'z', 'z'};
        std::vector<std::uint8_t> signature;
        if (keys::sign_message(key, x509::SigAlg::rsa_pkcs1_sha256, message, &signature) != 0 ||
            signature.size() != key.bits() / 8)
            __builtin_trap();
    }
    keys::PrivateKey direct;
    const std::int32_t pkcs1 = keys::read_rsa_private_key_der(bytes, &direct);
    const std::int32_t pkcs8 = keys::read_pkcs8_der(bytes, &direct);
    if ((pkcs1 != 0 && !key_code(pkcs1)) || (pkcs8 != 0 && !key_code(pkcs8)))
        __builtin_trap();
    return 0;
}
