// Chooses the AES engine at run time from what the processor reports, so
// one binary serves machines with and without AES-NI or VAES.

#include "cipher/aes_engine.h"

#include "base/cpu_features.h"

#include <initializer_list>

namespace certivane::cipher_detail {

const AesEngine* aes_engine_for(AesPath path) {
    if (path == AesPath::portable) {
        return &kAesPortable;
    }
#if defined(__x86_64__) || defined(__i386__)
    const CpuFeatures& cpu = cpu_features();
    switch (path) {
    case AesPath::aes_ni:
        return cpu.aes_ni ? &kAesNi : nullptr;
    case AesPath::vaes256:
        return cpu.vaes ? &kAesVaes256 : nullptr;
    case AesPath::vaes512:
        return cpu.vaes && cpu.avx512vl ? &kAesVaes512 : nullptr;
    default:
        return nullptr;
    }
#else
    return nullptr;
#endif
}

const AesEngine& aes_engine_best() {
    static const AesEngine* const best = [] {
        for (AesPath path : {AesPath::vaes512, AesPath::vaes256, AesPath::aes_ni}) {
            if (const AesEngine* e = aes_engine_for(path)) {
                return e;
            }
        }
        return &kAesPortable;
    }();
    return *best;
}

} // namespace certivane::cipher_detail
